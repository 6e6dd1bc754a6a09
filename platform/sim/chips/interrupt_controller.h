#pragma once

#include <cstdint>

namespace sim {

// The master Intel 8259A programmable interrupt controller, as the BIOS leaves it: edge
// triggered, fully nested priority with IRQ 0 highest, normal (not automatic) end of interrupt.
// Ports 0x20 (command: ICW1, OCW2, OCW3; reads IRR or ISR) and 0x21 (IMR; ICW2 to ICW4 during an
// initialisation).
class InterruptController {
 public:
  static constexpr std::uint16_t command_port = 0x20;
  static constexpr std::uint16_t data_port = 0x21;
  // OCW2 with only its EOI bit: ends the highest level in service.
  static constexpr std::uint8_t non_specific_eoi = 0x20;
  static constexpr int no_line = -1;

  struct Registers {
    std::uint8_t irr = 0;  // interrupt request register: edges seen, not yet acknowledged
    std::uint8_t isr = 0;  // in-service register: acknowledged, awaiting end of interrupt
    std::uint8_t imr = 0;  // interrupt mask register: 1 = line disabled
  };

  void reset() noexcept;

  // A rising edge on IR `line` (0 to 7). A line already requested stays one request.
  void raise(int line) noexcept;

  // The line the controller would interrupt the processor for: the highest-priority unmasked
  // request above every line in service, or no_line.
  int pending_line() const noexcept;

  // The processor's interrupt acknowledge: the request moves from IRR to ISR.
  void acknowledge(int line) noexcept;

  std::uint8_t read_port(std::uint16_t port) const noexcept;
  void write_port(std::uint16_t port, std::uint8_t value) noexcept;

  Registers registers() const noexcept { return registers_; }

 private:
  enum class InitStep : std::uint8_t { none, icw2, icw3, icw4 };

  void write_command(std::uint8_t value) noexcept;
  void write_data(std::uint8_t value) noexcept;
  void end_of_interrupt_highest() noexcept;

  Registers registers_{};
  InitStep init_step_ = InitStep::none;
  bool icw4_needed_ = false;
  bool single_ = false;
  bool read_isr_ = false;  // OCW3 read register select: ISR (true) or IRR
};

}  // namespace sim

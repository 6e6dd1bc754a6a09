#pragma once

#include <cstdint>

#include "sim/chips/register_field.h"

namespace sim {

// The master Intel 8259A programmable interrupt controller, as the BIOS leaves it: edge
// triggered, fully nested priority with IRQ 0 highest, normal (not automatic) end of interrupt.
// Ports 0x20 (command: ICW1, OCW2, OCW3; reads IRR or ISR) and 0x21 (IMR; ICW2 to ICW4 during an
// initialisation).
// A byte written to the 8259A's command port (0x20): bit 4 makes it ICW1, which starts an
// initialisation; with bit 4 clear, bit 3 tells OCW3 from OCW2.
struct InterruptCommandWord {
  using Field = register_bits::Field;

  // clang-format off
  struct Icw1Fields {
    static constexpr Field ic4{0};     // IC4: an ICW4 follows
    static constexpr Field sngl{1};    // SNGL: a single controller, no ICW3
    static constexpr Field adi{2};     // ADI: call address interval (8080 mode only)
    static constexpr Field ltim{3};    // LTIM: level triggered (not modelled: edges only)
    static constexpr Field is_icw1{4};
  };
  struct Ocw2Fields {
    static constexpr Field level{0, 3};  // L2-L0: the level of a specific command
    static constexpr Field eoi{5};       // EOI: an end of interrupt
    static constexpr Field sl{6};        // SL: specific, for level L
    static constexpr Field r{7};         // R: rotate priorities (not modelled)
  };
  struct Ocw3Fields {
    static constexpr Field ris{0};       // RIS: read the ISR (set) or the IRR
    static constexpr Field rr{1};        // RR: RIS applies
    static constexpr Field p{2};         // P: poll command (not modelled)
    static constexpr Field is_ocw3{3};
    static constexpr Field smm{5};       // SMM: special mask mode (not modelled)
    static constexpr Field esmm{6};      // ESMM: SMM applies
  };
  // clang-format on

  std::uint8_t value = 0;

  bool icw1() const { return Icw1Fields::is_icw1.set_in(value); }
  bool ocw3() const { return !icw1() && Ocw3Fields::is_ocw3.set_in(value); }
  bool ocw2() const { return !icw1() && !ocw3(); }

  // ICW1.
  bool icw4_needed() const { return Icw1Fields::ic4.set_in(value); }
  bool single() const { return Icw1Fields::sngl.set_in(value); }

  // OCW2: an end of interrupt, specific (for level()) or for the highest level in service.
  bool end_of_interrupt() const { return Ocw2Fields::eoi.set_in(value); }
  bool specific() const { return Ocw2Fields::sl.set_in(value); }
  unsigned level() const { return Ocw2Fields::level.of(value); }

  // OCW3: whether it selects the register that the command port reads, and which.
  bool selects_read_register() const { return Ocw3Fields::rr.set_in(value); }
  bool reads_isr() const { return Ocw3Fields::ris.set_in(value); }
};

class InterruptController {
 public:
  static constexpr std::uint16_t command_port = 0x20;
  static constexpr std::uint16_t data_port = 0x21;
  // OCW2 with only its EOI bit: ends the highest level in service.
  static constexpr std::uint8_t non_specific_eoi = 0x20;
  static constexpr int no_line = -1;

  enum class InitStep : std::uint8_t { none, icw2, icw3, icw4 };

  // All the controller holds.
  struct State {
    std::uint8_t irr = 0;  // interrupt request register: edges seen, not yet acknowledged
    std::uint8_t isr = 0;  // in-service register: acknowledged, awaiting end of interrupt
    std::uint8_t imr = 0;  // interrupt mask register: 1 = line disabled
    InitStep init_step = InitStep::none;  // the initialisation word the data port takes next
    bool icw4_needed = false;
    bool single = false;
    bool read_isr = false;  // OCW3 read register select: ISR (true) or IRR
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

  State state() const noexcept { return state_; }

 private:
  void write_command(std::uint8_t value) noexcept;
  void write_data(std::uint8_t value) noexcept;
  void end_of_interrupt_highest() noexcept;

  State state_{};
};

}  // namespace sim

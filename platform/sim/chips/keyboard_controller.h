#pragma once

#include <cstdint>

#include "sim/core/clock.h"

namespace sim {

// The keyboard side of the PC's system board: the data port 0x60, which presents the byte the
// keyboard sent, system control port B, 0x61, whose bit 7 (keyboard clear) acknowledges it in
// the PC/XT manner: set, the byte is taken and the keyboard held; clear again, the keyboard may
// present its next byte; and the AT controller's status register at 0x64. Each byte presented is
// one rising edge on IRQ 1.
class KeyboardController {
 public:
  static constexpr std::uint16_t data_port = 0x60;
  static constexpr std::uint16_t port_b = 0x61;
  static constexpr std::uint16_t status_port = 0x64;
  static constexpr std::uint8_t keyboard_clear = 0x80;  // port B bit 7

  // The status register's bits.
  static constexpr std::uint8_t output_buffer_full = 0x01;  // a byte waits to be read at 0x60
  static constexpr std::uint8_t input_buffer_full = 0x02;   // never: writes are taken at once
  static constexpr std::uint8_t system_flag = 0x04;         // the self-test passed at power-on
  static constexpr std::uint8_t command_written = 0x08;     // the last write was to 0x64
  static constexpr std::uint8_t not_inhibited = 0x10;       // the keylock leaves the keyboard on
  // What the keyboard itself can hold while the system has not taken a byte.
  static constexpr int buffer_size = 256;

  // All the controller and the keyboard behind it hold.
  struct State {
    std::uint8_t data = 0;                  // the byte port 0x60 reads
    bool presented = false;                 // a byte is presented and not yet acknowledged
    bool output_full = false;               // status bit 0: neither read at 0x60 nor acknowledged
    bool command_last = false;              // the last write went to 0x64, not to 0x60
    std::uint8_t port_b = 0;                // the bits of port B as last written
    int waiting = 0;                        // bytes the keyboard holds back
    std::uint64_t dropped = 0;              // bytes lost because the keyboard's buffer was full
    std::uint8_t buffer[buffer_size] = {};  // the bytes held back, from `head` on, in a ring
    int head = 0;
  };

  void reset() noexcept;

  // A byte from the keyboard. False when the keyboard's buffer was full and the byte was lost.
  bool receive(std::uint8_t byte) noexcept;

  // Presents the next byte when the previous one has been acknowledged and the keyboard is not
  // held: true when a byte was presented, that is, IRQ 1 rises.
  bool present_next() noexcept;

  // Reading port 0x60 empties the output buffer (status bit 0), as on the AT, but the keyboard
  // still waits for the acknowledge on port B before it presents the next byte.
  std::uint8_t read_port(std::uint16_t port, Nanoseconds now) noexcept;
  // Writes to 0x60 and 0x64 are taken and do nothing more: no command of the keyboard or of its
  // controller is carried out.
  void write_port(std::uint16_t port, std::uint8_t value) noexcept;

  const State& state() const noexcept { return state_; }

 private:
  State state_{};
};

}  // namespace sim

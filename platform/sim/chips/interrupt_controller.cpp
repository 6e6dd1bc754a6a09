#include "sim/chips/interrupt_controller.h"

namespace sim {
namespace {

// The BIOS of a PC/AT unmasks the timer, the keyboard, the cascade and the diskette lines.
constexpr std::uint8_t bios_mask = 0xB8;

constexpr std::uint8_t bit(int line) {
  return static_cast<std::uint8_t>(1u << line);
}

}  // namespace

void InterruptController::reset() noexcept {
  registers_ = Registers{.irr = 0, .isr = 0, .imr = bios_mask};
  init_step_ = InitStep::none;
  icw4_needed_ = false;
  single_ = false;
  read_isr_ = false;
}

void InterruptController::raise(int line) noexcept {
  if (line < 0 || line > 7) {
    return;
  }
  registers_.irr = static_cast<std::uint8_t>(registers_.irr | bit(line));
}

int InterruptController::pending_line() const noexcept {
  // Fully nested mode: a line in service holds back itself and every line of lower priority.
  for (int line = 0; line < 8; ++line) {
    if ((registers_.isr & bit(line)) != 0) {
      return no_line;
    }
    if ((registers_.irr & ~registers_.imr & bit(line)) != 0) {
      return line;
    }
  }
  return no_line;
}

void InterruptController::acknowledge(int line) noexcept {
  if (line < 0 || line > 7) {
    return;
  }
  registers_.irr = static_cast<std::uint8_t>(registers_.irr & ~bit(line));
  registers_.isr = static_cast<std::uint8_t>(registers_.isr | bit(line));
}

std::uint8_t InterruptController::read_port(std::uint16_t port) const noexcept {
  if (port == data_port) {
    return registers_.imr;
  }
  return read_isr_ ? registers_.isr : registers_.irr;
}

void InterruptController::write_port(std::uint16_t port, std::uint8_t value) noexcept {
  if (port == command_port) {
    write_command(value);
  } else {
    write_data(value);
  }
}

void InterruptController::write_command(std::uint8_t value) noexcept {
  if ((value & 0x10) != 0) {
    // ICW1 starts an initialisation: the mask and the in-service state are cleared and the
    // status read selects the IRR.
    registers_.imr = 0;
    registers_.isr = 0;
    read_isr_ = false;
    icw4_needed_ = (value & 0x01) != 0;
    single_ = (value & 0x02) != 0;
    init_step_ = InitStep::icw2;
    return;
  }
  if ((value & 0x08) != 0) {
    // OCW3: bit 1 enables the read register select of bit 0.
    if ((value & 0x02) != 0) {
      read_isr_ = (value & 0x01) != 0;
    }
    return;
  }
  // OCW2: bits 7-5 are R, SL, EOI; bits 2-0 the level of a specific command.
  const int command = value >> 5;
  const int level = value & 0x07;
  switch (command) {
    case 0b001:  // non-specific EOI
    case 0b101:  // rotate on non-specific EOI: the priority rotation itself is not modelled
      end_of_interrupt_highest();
      break;
    case 0b011:  // specific EOI
    case 0b111:  // rotate on specific EOI
      registers_.isr = static_cast<std::uint8_t>(registers_.isr & ~bit(level));
      break;
    default:  // rotation modes and set priority: not modelled
      break;
  }
}

void InterruptController::write_data(std::uint8_t value) noexcept {
  switch (init_step_) {
    case InitStep::none:
      registers_.imr = value;
      return;
    case InitStep::icw2:  // vector base: the DPMI host presents IRQ n as vector 8 + n regardless
      init_step_ = single_ ? (icw4_needed_ ? InitStep::icw4 : InitStep::none) : InitStep::icw3;
      return;
    case InitStep::icw3:
      init_step_ = icw4_needed_ ? InitStep::icw4 : InitStep::none;
      return;
    case InitStep::icw4:
      init_step_ = InitStep::none;
      return;
  }
}

void InterruptController::end_of_interrupt_highest() noexcept {
  for (int line = 0; line < 8; ++line) {
    if ((registers_.isr & bit(line)) != 0) {
      registers_.isr = static_cast<std::uint8_t>(registers_.isr & ~bit(line));
      return;
    }
  }
}

}  // namespace sim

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
  state_ = State{.imr = bios_mask};
}

void InterruptController::raise(int line) noexcept {
  if (line < 0 || line > 7) {
    return;
  }
  state_.irr = static_cast<std::uint8_t>(state_.irr | bit(line));
}

int InterruptController::pending_line() const noexcept {
  // Fully nested mode: a line in service holds back itself and every line of lower priority.
  for (int line = 0; line < 8; ++line) {
    if ((state_.isr & bit(line)) != 0) {
      return no_line;
    }
    if ((state_.irr & ~state_.imr & bit(line)) != 0) {
      return line;
    }
  }
  return no_line;
}

void InterruptController::acknowledge(int line) noexcept {
  if (line < 0 || line > 7) {
    return;
  }
  state_.irr = static_cast<std::uint8_t>(state_.irr & ~bit(line));
  state_.isr = static_cast<std::uint8_t>(state_.isr | bit(line));
}

std::uint8_t InterruptController::read_port(std::uint16_t port) const noexcept {
  if (port == data_port) {
    return state_.imr;
  }
  return state_.read_isr ? state_.isr : state_.irr;
}

void InterruptController::write_port(std::uint16_t port, std::uint8_t value) noexcept {
  if (port == command_port) {
    write_command(value);
  } else {
    write_data(value);
  }
}

void InterruptController::write_command(std::uint8_t value) noexcept {
  const InterruptCommandWord word{value};
  if (word.icw1()) {
    // ICW1 starts an initialisation: the mask and the in-service state are cleared and the
    // status read selects the IRR.
    state_.imr = 0;
    state_.isr = 0;
    state_.read_isr = false;
    state_.icw4_needed = word.icw4_needed();
    state_.single = word.single();
    state_.init_step = InitStep::icw2;
    return;
  }
  if (word.ocw3()) {
    if (word.selects_read_register()) {
      state_.read_isr = word.reads_isr();
    }
    return;
  }
  // OCW2. The priority rotations and the set priority command are not modelled: a rotate on end
  // of interrupt is an end of interrupt.
  if (!word.end_of_interrupt()) {
    return;
  }
  if (word.specific()) {
    state_.isr = static_cast<std::uint8_t>(state_.isr & ~bit(static_cast<int>(word.level())));
  } else {
    end_of_interrupt_highest();
  }
}

void InterruptController::write_data(std::uint8_t value) noexcept {
  switch (state_.init_step) {
    case InitStep::none:
      state_.imr = value;
      return;
    case InitStep::icw2:  // vector base: the DPMI host presents IRQ n as vector 8 + n regardless
      state_.init_step =
          state_.single ? (state_.icw4_needed ? InitStep::icw4 : InitStep::none) : InitStep::icw3;
      return;
    case InitStep::icw3:
      state_.init_step = state_.icw4_needed ? InitStep::icw4 : InitStep::none;
      return;
    case InitStep::icw4:
      state_.init_step = InitStep::none;
      return;
  }
}

void InterruptController::end_of_interrupt_highest() noexcept {
  for (int line = 0; line < 8; ++line) {
    if ((state_.isr & bit(line)) != 0) {
      state_.isr = static_cast<std::uint8_t>(state_.isr & ~bit(line));
      return;
    }
  }
}

}  // namespace sim

#include "sim/chips/keyboard_controller.h"

namespace sim {
namespace {

constexpr std::uint8_t refresh_toggle = 0x10;  // port B bit 4, read only
constexpr std::uint8_t writable_bits = 0x8F;   // bits 6-4 read status, not stored
// The DRAM refresh request (channel 1 of the 8254 at count 18) toggles bit 4 every 15.085 us;
// programs use it for short delays.
constexpr Nanoseconds refresh_half_period_ns = 15'085;

}  // namespace

void KeyboardController::reset() noexcept {
  state_ = State{};
}

bool KeyboardController::receive(std::uint8_t byte) noexcept {
  if (state_.waiting == buffer_size) {
    ++state_.dropped;
    return false;
  }
  state_.buffer[(state_.head + state_.waiting) % buffer_size] = byte;
  ++state_.waiting;
  return true;
}

bool KeyboardController::present_next() noexcept {
  if (state_.presented || (state_.port_b & keyboard_clear) != 0 || state_.waiting == 0) {
    return false;
  }
  state_.data = state_.buffer[state_.head];
  state_.head = (state_.head + 1) % buffer_size;
  --state_.waiting;
  state_.presented = true;
  state_.output_full = true;
  return true;
}

std::uint8_t KeyboardController::read_port(std::uint16_t port, Nanoseconds now) noexcept {
  if (port == data_port) {
    // The AT's controller empties its output buffer when the system reads it, so a program that
    // waits on status bit 0 before each read sees each byte once. The last byte stays readable.
    state_.output_full = false;
    return state_.data;
  }
  if (port == status_port) {
    // Writes are taken at once, so the input buffer is never full.
    return static_cast<std::uint8_t>((state_.output_full ? output_buffer_full : 0) | system_flag |
                                     (state_.command_last ? command_written : 0) | not_inhibited);
  }
  const bool toggle = ((now / refresh_half_period_ns) & 1) != 0;
  return static_cast<std::uint8_t>(state_.port_b | (toggle ? refresh_toggle : 0));
}

void KeyboardController::write_port(std::uint16_t port, std::uint8_t value) noexcept {
  if (port == data_port || port == status_port) {
    state_.command_last = port == status_port;  // commands and data are not modelled beyond this
    return;
  }
  state_.port_b = static_cast<std::uint8_t>(value & writable_bits);
  if ((state_.port_b & keyboard_clear) != 0) {
    state_.presented = false;  // the byte is taken; the keyboard waits until bit 7 is clear again
    state_.output_full = false;
  }
}

}  // namespace sim

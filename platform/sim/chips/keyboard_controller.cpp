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
  *this = KeyboardController{};
}

bool KeyboardController::receive(std::uint8_t byte) noexcept {
  if (count_ == buffer_size) {
    ++dropped_;
    return false;
  }
  buffer_[(head_ + count_) % buffer_size] = byte;
  ++count_;
  return true;
}

bool KeyboardController::present_next() noexcept {
  if (presented_ || (port_b_ & keyboard_clear) != 0 || count_ == 0) {
    return false;
  }
  data_ = buffer_[head_];
  head_ = (head_ + 1) % buffer_size;
  --count_;
  presented_ = true;
  return true;
}

std::uint8_t KeyboardController::read_port(std::uint16_t port, Nanoseconds now) const noexcept {
  if (port == data_port) {
    return data_;  // the last byte stays readable after its acknowledge
  }
  const bool toggle = ((now / refresh_half_period_ns) & 1) != 0;
  return static_cast<std::uint8_t>(port_b_ | (toggle ? refresh_toggle : 0));
}

void KeyboardController::write_port(std::uint16_t port, std::uint8_t value) noexcept {
  if (port == data_port) {
    return;  // commands to the keyboard itself are not modelled
  }
  port_b_ = static_cast<std::uint8_t>(value & writable_bits);
  if ((port_b_ & keyboard_clear) != 0) {
    presented_ = false;  // the byte is taken; the keyboard waits until bit 7 is clear again
  }
}

KeyboardController::State KeyboardController::state() const noexcept {
  return State{.data = data_,
               .presented = presented_,
               .port_b = port_b_,
               .waiting = count_,
               .dropped = dropped_};
}

}  // namespace sim

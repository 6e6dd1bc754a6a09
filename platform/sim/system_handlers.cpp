/*
 * Interrupt handlers that keep the tick count, the midnight flag and the last keyboard byte in
 * shared atomics. The timer and keyboard handlers end by signalling the interrupt controller,
 * which otherwise holds back further interrupts of that level.
 */
#include "sim/system_handlers.h"

#include "platform/ports.h"
#include "sim/keyboard_controller.h"

namespace sim::bios {
namespace {

// The port and the command happen to share the value 0x20.
constexpr std::uint16_t pic_command = 0x20;
constexpr std::uint8_t end_of_interrupt = 0x20;

}  // namespace

void timer_handler() {
  // Load and store: nothing interrupts a handler, so no locked increment is needed.
  std::uint32_t ticks = tick_count.load(std::memory_order_relaxed) + 1;
  // The tick after 0x1800AF wraps to 0.
  if (ticks >= ticks_per_day) {
    ticks = 0;
    midnight_passed.store(1, std::memory_order_relaxed);
  }
  tick_count.store(ticks, std::memory_order_relaxed);
  platform::out_byte(pic_command, end_of_interrupt);
}

void keyboard_handler() {
  using Keyboard = KeyboardController;
  const std::uint8_t byte = platform::in_byte(Keyboard::data_port);
  // The clear bit is raised and then the old value restored, which leaves the other bits of port B
  // as they were.
  const std::uint8_t port_b = platform::in_byte(Keyboard::port_b);
  platform::out_byte(Keyboard::port_b,
                     static_cast<std::uint8_t>(port_b | Keyboard::keyboard_clear));
  platform::out_byte(Keyboard::port_b, port_b);
  last_keyboard_byte.store(byte, std::memory_order_relaxed);
  platform::out_byte(pic_command, end_of_interrupt);
}

void unused_handler() {}

}  // namespace sim::bios

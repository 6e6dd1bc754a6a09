/*
 * Services the timer and keyboard interrupts through the data area and port functions passed in;
 * both finish with an end of interrupt, as the controller otherwise holds back that line and those
 * of lower priority.
 */
#include "sim/bios/system_handlers.h"

#include "sim/chips/interrupt_controller.h"
#include "sim/chips/keyboard_controller.h"

namespace sim::bios {
namespace {

void end_of_interrupt(const PortInstructions& ports) {
  ports.out_byte(InterruptController::command_port, InterruptController::non_specific_eoi);
}

}  // namespace

void timer_handler(BiosDataArea& data, const PortInstructions& ports) {
  // Load and store: nothing interrupts a handler, so no locked increment is needed.
  std::uint32_t ticks = data.tick_count.load(std::memory_order_relaxed) + 1;
  // The stored count stays below a day's ticks: 0x1800AF is followed by 0.
  if (ticks >= BiosDataArea::ticks_per_day) {
    ticks = 0;
    data.midnight_passed.store(1, std::memory_order_relaxed);
  }
  data.tick_count.store(ticks, std::memory_order_relaxed);
  end_of_interrupt(ports);
}

void keyboard_handler(BiosDataArea& data, const PortInstructions& ports) {
  using Keyboard = KeyboardController;
  const std::uint8_t byte = ports.in_byte(Keyboard::data_port);
  const std::uint8_t port_b = ports.in_byte(Keyboard::port_b);
  // Raising the clear bit drops the presented byte; present_next gives no other until the second
  // write lowers it.
  ports.out_byte(Keyboard::port_b, static_cast<std::uint8_t>(port_b | Keyboard::keyboard_clear));
  ports.out_byte(Keyboard::port_b, port_b);
  data.last_keyboard_byte.store(byte, std::memory_order_relaxed);
  end_of_interrupt(ports);
}

void unused_handler() {}

}  // namespace sim::bios

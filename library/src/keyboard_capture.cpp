/*
 * Captures raw keyboard bytes at interrupt time. keyboard_handler stores each byte at scan_head
 * and raises scan_count; next_scan_code takes it from scan_tail on the main line and lowers the
 * count with interrupts off. Escape is also noted in a flag of its own, which escape_hit and
 * wait_escape read and clear. install_keyboard saves whatever vector it finds, so it must run once
 * before each remove_keyboard.
 */
#include "library/keyboard_capture.h"

#include "interrupt_controller_ports.h"
#include "keyboard_ports.h"
#include "platform/dpmi.h"
#include "platform/interrupt_flag.h"
#include "platform/ports.h"

namespace {

constexpr std::uint8_t keyboard_vector = 9;

constexpr std::uint8_t escape_make_code = 0x01;

}  // namespace

std::atomic<std::uint8_t> scan_ring[scan_ring_size]{};
std::atomic<std::uint32_t> scan_count{0};
std::atomic<std::uint32_t> scan_head{0};
std::atomic<std::uint32_t> scan_tail{0};
std::atomic<std::uint8_t> escape_pressed{0};
platform::HandlerAddress previous_keyboard_vector{};

void keyboard_handler() {
  constexpr auto relaxed = std::memory_order_relaxed;
  const std::uint8_t byte = platform::in_byte(keyboard::data_port);
  keyboard::acknowledge();

  // Noted before the ring test so that Escape still works while nobody takes keys.
  if (byte == escape_make_code) {
    escape_pressed.store(1, relaxed);
  }

  // The handler cannot be interrupted and is the only incrementer, so load and store suffice.
  const std::uint32_t count = scan_count.load(relaxed);
  // With the ring at its limit the new byte is dropped and the older ones stay in order.
  if (count < scan_ring_limit) {
    const std::uint32_t head = scan_head.load(relaxed);
    scan_count.store(count + 1, relaxed);
    scan_ring[head].store(byte, relaxed);
    scan_head.store((head + 1) % scan_ring_size, relaxed);
  }

  // Sent for a dropped byte too: without it the controller would hold back further keyboard
  // interrupts.
  pic::end_of_interrupt();
}

void install_keyboard() {
  previous_keyboard_vector = platform::dpmi_get_protected_mode_vector(keyboard_vector);
  platform::dpmi_set_protected_mode_vector(
      keyboard_vector,
      platform::HandlerAddress{platform::program_code_selector(), &keyboard_handler});
}

void remove_keyboard() {
  platform::dpmi_set_protected_mode_vector(keyboard_vector, previous_keyboard_vector);
}

std::uint8_t escape_hit() {
  if (escape_pressed.load(std::memory_order_relaxed) == 0) {
    return 0;
  }
  escape_pressed.store(0, std::memory_order_relaxed);
  return 1;
}

void wait_escape() {
  while (escape_pressed.load(std::memory_order_relaxed) == 0) {
    platform::wait_for_interrupt();  // only the keyboard handler sets it
  }
  escape_pressed.store(0, std::memory_order_relaxed);
}

/*
 * Feeds raw bytes to the simulated keyboard and copies out the key events queued from them,
 * printable for failed checks.
 */
#include "support/drivers_keys.h"

#include <cstdio>

#include "sim/testing/testing.h"

namespace drivers_test {

std::ostream& operator<<(std::ostream& out, const Event& event) {
  char text[24] = {};
  std::snprintf(text, sizeof text, "(0x%02x, %d)", event.code, event.pressed);
  return out << text;
}

void type(const std::vector<std::uint8_t>& bytes) {
  for (const std::uint8_t byte : bytes) {
    sim::testing::inject_keyboard_byte(byte);
  }
}

std::vector<Event> waiting_events() {
  std::vector<Event> events;
  for (std::uint32_t i = 0; i < key_count; ++i) {
    // The modulo carries the walk past the queue's last cell to cell 0.
    const KeyEvent event = key_queue[(key_tail + i) % key_queue_size];
    // Code in the low byte, pressed flag above it: 0x0164 becomes Event{0x64, 1}.
    events.push_back(
        Event{static_cast<std::uint8_t>(event & 0xFF), static_cast<std::uint8_t>(event >> 8)});
  }
  return events;
}

}  // namespace drivers_test

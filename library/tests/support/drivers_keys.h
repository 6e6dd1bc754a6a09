#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "library/key_events.h"

// Key events as the tests write them, and the bytes of the keyboard as the tests type them.
namespace drivers_test {

struct Event {
  std::uint8_t code = 0;
  std::uint8_t pressed = 0;

  friend bool operator==(const Event&, const Event&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Event& event);
};

constexpr Event down(std::uint8_t code) {
  return Event{code, 1};
}
constexpr Event up(std::uint8_t code) {
  return Event{code, 0};
}

// Each byte handed to the keyboard controller, which raises IRQ 1 for it; on the stepped clock
// keyboard_handler has stored them all when this returns.
void type(const std::vector<std::uint8_t>& bytes);

// The events waiting in key_queue, oldest first, without taking them.
std::vector<Event> waiting_events();

}  // namespace drivers_test

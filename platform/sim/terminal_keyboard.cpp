#include "sim/terminal_keyboard.h"

namespace sim::terminal_keyboard {

bool start(pthread_t, int) {
  return false;
}
void stop() {}
bool active() noexcept {
  return false;
}
bool take(std::uint8_t&) noexcept {
  return false;
}

}  // namespace sim::terminal_keyboard

#pragma once

#include <SDL_events.h>

#include "sim/monitor/process/host_keys.h"
#include "sim/monitor/process/scan_code_table.h"

namespace sim::monitor {

// The window's keyboard as the PC's: each press and release of a key the PC has goes to the
// machine as scan codes (its typematic repeat is made there, on machine time); a host key is
// kept here, its press and its release.
class WindowKeyboard {
 public:
  explicit WindowKeyboard(int events_fd) : events_fd_(events_fd) {}

  // The host key the event pressed, or none.
  HostKey key(const SDL_KeyboardEvent& event);

  // The window lost the focus: every key held goes up, as the PC would see it released.
  void release_all();

 private:
  void press(SDL_Scancode key, Modifiers held);
  void release(SDL_Scancode key);

  struct Held {
    bool down = false;
    Modifiers at_press;
  };
  int events_fd_;
  Held held_[SDL_NUM_SCANCODES] = {};
  bool taken_[SDL_NUM_SCANCODES] = {};  // host keys down: their release is the window's too
};

}  // namespace sim::monitor

#pragma once

#include <SDL_scancode.h>

#include "sim/monitor/process/scan_code_table.h"

namespace sim::monitor {

// The keys the window keeps for itself, as PC emulators have them; the program never sees them.
enum class HostKey {
  none,
  fullscreen,  // Alt+Enter: fullscreen on and off
  screenshot,  // Ctrl+F5: the picture at the mode's size, to a file in the current directory
  pause,       // Alt+Pause: the machine stands still, and goes on
  capture,     // Ctrl+Alt+F5: a capture of every frame starts, or ends
  frame_step,  // Ctrl+F11: while paused, the machine runs to the next vertical retrace start
  speed,       // Alt+F12: the machine runs unpaced, as fast as the host can, or paced again
};

// The host key that `key` pressed with `held` makes, or none.
HostKey host_key(SDL_Scancode key, Modifiers held);

}  // namespace sim::monitor

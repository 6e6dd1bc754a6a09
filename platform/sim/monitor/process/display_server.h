#pragma once

#include <string>

namespace sim::monitor {

// The status the monitor ends with when the display server is lost under the window.
constexpr int display_lost_status = 3;

// SDL started on the desktop's display server, and Xlib's handlers put in place; false, and
// why in the user's words, when there is no display to show a window on.
bool open_display(std::string& error);

// Why the window is lost, once an X error about it came (the handler may not call Xlib, so the
// loop asks); null while it is not.
const char* window_fault() noexcept;

}  // namespace sim::monitor

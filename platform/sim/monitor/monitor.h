#pragma once

#include <pthread.h>

#include <cstdint>

#include "sim/clock.h"

namespace sim {
class Vga;
}

// The PC's monitor and keyboard in a window of the host's desktop, when BLITMARK_DISPLAY=window.
// At each start of the vertical retrace the machine copies what the picture is made of (the
// planes, and the frame that just ended as the VGA recorded it: its registers and picture writes
// line by line) into a buffer made in advance; a thread of the monitor's own renders the copy, as
// the screenshots are rendered, and shows it, and turns the window's keys into scan code set 1
// bytes for the keyboard controller. The thread never touches the program's state or the live
// adapter.
namespace sim::monitor {

// BLITMARK_DISPLAY is `window`.
bool asked_for() noexcept;

// Main line. Opens the display and starts the monitor's thread, which opens the window when a
// graphics mode is first shown; the keys signal `keyboard_signal` to `main_thread`. When no
// display can be opened: one line on standard error, and the machine runs without a monitor.
void start(pthread_t main_thread, int keyboard_signal);
// Main line. The window closed, the thread ended.
void stop();

// In the child of a fork: the thread is the parent's.
void forget_after_fork() noexcept;

// Between instructions, from the machine's poll of its devices (async-signal-safe, never inside
// a window access): copies the frame when a vertical retrace has started since the previous
// copy, if `may_copy` (false: the machine has an interrupt to take first and polls again after
// it). The machine time at which the machine's timer is to wake it for the next copy (a little
// into the next retrace), or the largest Nanoseconds when the monitor is off.
Nanoseconds copy_at_retrace(Vga& vga, Nanoseconds now, bool may_copy) noexcept;

// The next byte the window's keyboard sent. Async-signal-safe; main thread only.
bool take_key(std::uint8_t& byte) noexcept;

}  // namespace sim::monitor

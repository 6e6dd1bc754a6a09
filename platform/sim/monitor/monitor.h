#pragma once

#include <pthread.h>

#include <cstdint>

#include "sim/core/clock.h"

namespace sim {
class Vga;
}

// The PC's monitor and keyboard in a window of the host's desktop (BLITMARK_DISPLAY=window), and
// the recording of its frames (BLITMARK_CAPTURE). Both live in a process of their own, the
// monitor executable installed beside the library, so that nothing of a display system (its
// threads, its libraries, an X server that goes away) is in the program's process. At each start
// of the vertical retrace the machine copies what the picture is made of into memory shared with
// that process; the window's keys come back as scan codes, through a pipe, to a thread here that
// holds nothing but the pipe. What is copied is the frame that has just ended as the VGA recorded
// it (its registers and picture writes line by line) and the display memory.
namespace sim::monitor {

struct FrameSlot;

// What the environment asks for, read at power-on.
struct Request {
  bool window = false;            // BLITMARK_DISPLAY=window
  const char* capture = nullptr;  // BLITMARK_CAPTURE, when it names a file
  bool any() const { return window || capture != nullptr; }
};

// BLITMARK_DISPLAY and BLITMARK_CAPTURE. An unknown BLITMARK_DISPLAY ends the program before it
// has done anything, with the values it could have given.
Request from_environment();

// Main line. Starts the monitor's process. When it cannot show a window: one line on standard
// error, and the machine runs without one (a capture goes on without it).
void start(const Request& request, const char* machine_profile, pthread_t main_thread,
           int keyboard_signal);
// Main line. The monitor asked to end, and waited for (a bounded time).
void stop();

// In the child of a fork: the monitor is the parent's.
void forget_after_fork() noexcept;

// Between instructions, from the machine's poll of its devices (async-signal-safe, never inside
// a window access): copies the frame when a vertical retrace has started since the previous
// copy, if `may_copy` (false: the machine has an interrupt to take first and polls again after
// it). The machine time at which the machine's timer is to wake it for the monitor's next work
// (the next copy, a little into the next retrace, or a key's typematic repeat), or the largest
// Nanoseconds when there is none.
Nanoseconds copy_at_retrace(Vga& vga, Nanoseconds now, bool may_copy) noexcept;

// The copy itself: the frame that ended at the retrace and the display memory, into `slot`.
// Async-signal-safe; it runs in the IRQ signal handler when a signal brought the machine to its
// poll, and costs what copying the 256 KB of display memory costs (monitor_copy_benchmark).
void fill_slot(Vga& vga, Nanoseconds now, FrameSlot& slot) noexcept;

// The next byte the window's keyboard sent, its typematic repeats made here on machine time.
// Async-signal-safe; main thread only.
bool take_key(std::uint8_t& byte) noexcept;

// Between instructions: while the window's user has paused the machine, its main line waits
// here, and machine time, which is the main line's own running time, stands still. A frame step
// lets it run to the next start of the vertical retrace, where the frame's copy ends the step.
void wait_while_paused() noexcept;

// The host time the main line has stood still so, since power-on: real time that the machine did
// not have because its user wanted it so, not because the host was busy.
Nanoseconds paused_ns() noexcept;

}  // namespace sim::monitor

#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "sim/core/clock.h"
#include "sim/monitor/frame_copy.h"
#include "sim/monitor/key_messages.h"
#include "sim/monitor/monitor_process.h"

namespace sim {
class Vga;
}

// The PC's monitor and keyboard in a window of the host's desktop (BLITMARK_DISPLAY=window), and
// the recording of its frames (BLITMARK_CAPTURE). Both live in a process of their own, the
// monitor executable installed beside the library, so that nothing of a display system (its
// threads, its libraries, an X server that goes away) is in the program's process. At each start
// of the vertical retrace the machine copies what the picture is made of into memory shared with
// that process; the window's keys come back as scan codes, through a pipe, to a thread here that
// holds nothing but the pipe.
namespace sim::monitor {

// What the environment asks for, read at power-on.
struct Request {
  bool window = false;            // BLITMARK_DISPLAY=window
  const char* capture = nullptr;  // BLITMARK_CAPTURE, when it names a file
  bool any() const { return window || capture != nullptr; }
};

// BLITMARK_DISPLAY and BLITMARK_CAPTURE. An unknown BLITMARK_DISPLAY ends the program before it
// has done anything, with the values it could have given.
Request from_environment();

// The machine's connection to the monitor, a part of the machine: the monitor's process
// (monitor_process.h), the keys it sends (key_messages.h), the frames the machine hands it
// (frame_copy.h), and the thread that hears it.
class MonitorConnection {
 public:
  constexpr MonitorConnection() noexcept = default;
  MonitorConnection(const MonitorConnection&) = delete;
  MonitorConnection& operator=(const MonitorConnection&) = delete;

  // Main line. Starts the monitor's process. When it cannot show a window: one line on standard
  // error, and the machine runs without one (a capture goes on without it).
  void start(const Request& request, const char* machine_profile, pthread_t main_thread,
             int keyboard_signal);
  // Main line. The monitor asked to end, and waited for (a bounded time).
  void stop();
  // Whether the monitor is there to be handed frames.
  bool copies_frames() const noexcept { return handing_over_.load(std::memory_order_relaxed); }

  // In the child of a fork: the monitor is the parent's.
  void leave_to_parent() noexcept;

  // Between instructions, from the machine's poll of its devices (async-signal-safe, never
  // inside a window access): the frame copied at a vertical retrace (frame_copy.h). The machine
  // time at which the machine's timer is to wake it for the monitor's next work (the next copy,
  // or a key's typematic repeat), or `never` when there is none.
  Nanoseconds copy_at_retrace(Vga& vga, Nanoseconds now, bool may_copy) noexcept;
  // At the program's end, after Display::finish: the final picture handed over as the last frame.
  void copy_final(Vga& vga, Nanoseconds now) noexcept;

  // The next byte the window's keyboard sent at machine time `now`, its typematic repeats made
  // here on machine time. Async-signal-safe; main thread only.
  bool take_key(std::uint8_t& byte, Nanoseconds now) noexcept;

  // Between instructions: while the window's user has paused the machine, its main line waits
  // here, and machine time, which is made of the main line's operations, stands still. A frame step
  // lets it run to the next start of the vertical retrace, where the frame's copy ends the step.
  void wait_while_paused() noexcept;

  // The host time since power-on that the main line spent waiting for the monitor (to answer at
  // its start, to finish at the end) or stood still while its user paused it: real time that
  // the machine did not have because of the monitor, not because the host was busy.
  Nanoseconds stood_still_ns() const noexcept { return paused_total_ns_ + waited_ns_; }

  // Between instructions: whether the window's user has asked (Alt+F12) since the last call for
  // the machine to run unpaced, or paced again.
  bool take_speed_toggle() noexcept;

 private:
  static void* watch(void* monitor);
  void hear_events();
  // What is lost without the monitor, or once it has ended: "no window on display :0", "no
  // capture" when it records without a window, and "... and no capture" when it would have done
  // both and `capture_too` (a display that does not open loses the window alone).
  std::string lost(bool capture_too) const;

  MonitorProcess process_;
  KeyMessages keys_;
  FrameCopy frames_;

  pthread_t watcher_{};
  bool watching_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> handing_over_{false};  // false once the monitor is gone: it is handed nothing
  std::atomic<bool> paused_{false};
  std::atomic<bool> step_asked_{false};  // while paused: run to the next start of the retrace
  bool stepping_ = false;                // the main line's: running that frame
  Nanoseconds paused_total_ns_ = 0;      // the main line's
  std::atomic<std::uint32_t> speed_toggles_{0};  // the watcher's count of Alt+F12
  std::uint32_t speed_toggles_taken_ = 0;        // the main line's
  Nanoseconds waited_ns_ = 0;                    // the main line's, in start() and stop()
  pthread_t main_thread_{};
  int keyboard_signal_ = 0;
  char display_name_[128] = {};
  bool window_asked_ = false;
  bool capture_asked_ = false;
};

}  // namespace sim::monitor

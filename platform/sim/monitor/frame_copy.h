#pragma once

#include <sys/types.h>

#include <cstdint>

#include "sim/core/clock.h"

namespace sim {
class Vga;
}

namespace sim::monitor {

struct FrameSlot;
struct SharedFrames;

// The machine's side of the frames it hands the monitor: at each start of the vertical retrace
// what the picture of the frame that just ended is made of, the VGA's record of that frame (its
// registers and picture writes line by line, and what the beam fetched from memory for each
// line), into the next free slot of the shared ring. Read and written only from the machine's
// poll of its devices.
class FrameCopy {
 public:
  // The machine's timer wakes it for a copy this far into the retrace (about 64 us in every
  // standard mode), when nothing else has polled by then. A signal at the very start would land
  // in the frame timer's handler while it polls input status 1 for that start, and delay it by
  // the signal's cost.
  static constexpr Nanoseconds wake_into_retrace_ns = 20'000;

  // A monitor newly started (process `monitor`): its first frame is the next retrace's.
  void restart(pid_t monitor) noexcept;

  // Between instructions (async-signal-safe, never inside a window access): copies the frame
  // when a vertical retrace has started since the previous copy, if `may_copy` (false: the
  // machine has an interrupt to take first and polls again after it). The machine time at which
  // the machine is to be woken for the next copy.
  Nanoseconds copy_at_retrace(Vga& vga, Nanoseconds now, bool may_copy,
                              SharedFrames& shared) noexcept;
  // Whether the last call copied a frame.
  bool copied() const noexcept { return copied_; }
  // At the program's end: the frame the adapter goes on showing from its final state, copied as
  // the next retrace's (Display::finish made it the last whole frame).
  void copy_final(Vga& vga, Nanoseconds now, SharedFrames& shared) noexcept {
    copy_frame(vga, now, shared);
  }

 private:
  void copy_frame(Vga& vga, Nanoseconds now, SharedFrames& shared) noexcept;
  // While the monitor records every frame: the next slot it gives back, or null when it is
  // stopped or gone, or gives none back for long, after which no frame is waited for again.
  FrameSlot* slot_waited_for(SharedFrames& shared) noexcept;
  Nanoseconds wake_time() const noexcept;

  Nanoseconds copy_due_ = 0;
  std::uint64_t retraces_copied_ = 0;
  bool copied_ = false;
  bool monitor_keeps_up_ = true;
  pid_t monitor_ = -1;
};

// The copy itself: the frame that ended at the retrace, with the beam's fetch of each line, into
// `slot`. Async-signal-safe; it runs in the IRQ signal handler when a signal brought the machine
// to its poll, and costs what copying the record's used part costs, some 130 KB of fetch in mode
// 13h (monitor_copy_benchmark).
void fill_slot(Vga& vga, Nanoseconds now, FrameSlot& slot) noexcept;

}  // namespace sim::monitor

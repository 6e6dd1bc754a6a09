#include "sim/monitor/frame_copy.h"

#include <semaphore.h>

#include <cstring>

#include "sim/host/host_threads.h"
#include "sim/host/process_state.h"
#include "sim/monitor/shared_frames.h"
#include "sim/vga/vga.h"

namespace sim::monitor {
namespace {

// While the monitor records every frame, the machine, which loses no machine time by waiting,
// waits for its next slot for as long as the monitor runs: on a loaded host its encoder can take
// a second and more over a frame, and each frame is the capture's. A monitor stopped (SIGSTOP, a
// debugger) or gone gives none back: its state is looked at every 10 ms of the wait, and from
// then on frames are dropped, as for the window alone. So are they after a monitor that runs and
// gives none back for 10 s, five times the wait after which its own wait for room in the
// encoder's queue gives a frame up (said as missing) and the slot back.
constexpr Nanoseconds longest_wait_for_slot_ns = 10'000'000'000;
constexpr Nanoseconds slot_look_ns = 100'000;
constexpr int slot_looks_a_state_look = 100;

}  // namespace

void FrameCopy::restart(pid_t monitor) noexcept {
  monitor_ = monitor;
  copy_due_ = 0;
  retraces_copied_ = 0;
  monitor_keeps_up_ = true;
}

FrameSlot* FrameCopy::slot_waited_for(SharedFrames& shared) noexcept {
  const Nanoseconds until = host::now_ns() + longest_wait_for_slot_ns;
  for (int look = 1; shared.stop.load(std::memory_order_acquire) == 0 && host::now_ns() < until;
       ++look) {
    host::sleep_ns(slot_look_ns);
    if (FrameSlot* slot = shared.frames.free_slot()) {
      return slot;
    }
    if (look % slot_looks_a_state_look == 0 &&
        host::process_state(monitor_) != host::ProcessState::running) {
      break;
    }
  }
  monitor_keeps_up_ = false;
  return nullptr;
}

Nanoseconds FrameCopy::copy_at_retrace(Vga& vga, Nanoseconds now, bool may_copy,
                                       SharedFrames& shared) noexcept {
  const Raster& raster = vga.raster();
  copied_ = false;
  if (now >= copy_due_) {
    if (!may_copy) {
      return wake_time();  // due: the machine's next poll takes it
    }
    copy_frame(vga, now, shared);
    copied_ = true;
    copy_due_ = raster.retrace_after(now);
    return wake_time();
  }
  // A timing change since the previous copy may have brought the next retrace nearer.
  const Nanoseconds next = raster.next_retrace_start(now);
  if (next < copy_due_) {
    copy_due_ = next;
  }
  return wake_time();
}

void FrameCopy::copy_frame(Vga& vga, Nanoseconds now, SharedFrames& shared) noexcept {
  if (!vga.display().mode_set_since_power_on()) {
    return;  // the power-on text screen is none of the program's: no window for it yet
  }
  const std::uint64_t number = retraces_copied_++;
  FrameSlot* slot = shared.frames.free_slot();
  if (slot == nullptr && monitor_keeps_up_ &&
      shared.keeps_every_frame.load(std::memory_order_acquire) != 0) {
    slot = slot_waited_for(shared);
  }
  if (slot == nullptr) {
    shared.dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  slot->retrace = number;
  fill_slot(vga, now, *slot);
  shared.frames.publish();
  sem_post(&shared.wake);
}

Nanoseconds FrameCopy::wake_time() const noexcept {
  return copy_due_ == never ? never : copy_due_ + wake_into_retrace_ns;
}

void fill_slot(Vga& vga, Nanoseconds now, FrameSlot& slot) noexcept {
  slot.machine_ns = now;
  slot.host_ns = host::now_ns();
  slot.timing = vga.timing();
  vga.display().last_whole_frame(now).copy_to(slot.frame);
}

}  // namespace sim::monitor

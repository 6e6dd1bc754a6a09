#include "sim/monitor/frame_copy.h"

#include <semaphore.h>

#include <cstring>

#include "sim/host/host_threads.h"
#include "sim/monitor/shared_frames.h"
#include "sim/vga/vga.h"

namespace sim::monitor {
namespace {

// A monitor that gives no slot back for this long while it records every frame has stopped (a
// debugger, SIGSTOP) or is lost: from then on frames are dropped, as for the window alone.
constexpr Nanoseconds longest_wait_for_slot_ns = 1'000'000'000;
constexpr Nanoseconds slot_look_ns = 100'000;

}  // namespace

void FrameCopy::restart() noexcept {
  copy_due_ = 0;
  retraces_copied_ = 0;
  monitor_keeps_up_ = true;
}

FrameSlot* FrameCopy::slot_waited_for(SharedFrames& shared) noexcept {
  const Nanoseconds until = host::now_ns() + longest_wait_for_slot_ns;
  while (shared.stop.load(std::memory_order_acquire) == 0 && host::now_ns() < until) {
    host::sleep_ns(slot_look_ns);
    if (FrameSlot* slot = shared.frames.free_slot()) {
      return slot;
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

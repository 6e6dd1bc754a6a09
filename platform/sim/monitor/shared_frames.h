#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>

#include "sim/core/clock.h"
#include "sim/display/frame_record.h"
#include "sim/vga/raster_timing.h"
#include "sim/vga/video_memory.h"

namespace sim::monitor {

// One frame as the machine hands it over: the frame that ended at a vertical retrace, as the
// VGA recorded it, with what the beam fetched from memory for each of its lines.
struct FrameSlot {
  std::uint64_t retrace = 0;   // retraces copied since the monitor started, this one's number
  Nanoseconds machine_ns = 0;  // machine time at the copy
  Nanoseconds host_ns = 0;     // the host's CLOCK_MONOTONIC at the copy
  RasterTiming timing;         // the raster's, for the frame rate
  FrameRecord frame;
};

// Frames from the machine to the monitor's process without a lock: a ring of slots with one
// writer and one reader. The machine fills the next free slot at each retrace, or drops the
// frame when the monitor has not given any back (it never waits for the monitor); the monitor
// reads every frame in order, and never one being written. The window shows the newest it has,
// a capture takes them all.
class FrameRing {
 public:
  static constexpr std::uint32_t slots = 16;

  // The machine's side. Async-signal-safe.
  FrameSlot* free_slot() noexcept {
    const std::uint32_t written = written_.load(std::memory_order_relaxed);
    if (written - taken_.load(std::memory_order_acquire) >= slots) {
      return nullptr;
    }
    return &slots_[written % slots];
  }
  void publish() noexcept {
    written_.store(written_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  // The monitor's side: how many frames wait, the oldest first, and giving them back.
  std::uint32_t waiting() const noexcept {
    return written_.load(std::memory_order_acquire) - taken_.load(std::memory_order_relaxed);
  }
  const FrameSlot& oldest(std::uint32_t index = 0) const noexcept {
    return slots_[(taken_.load(std::memory_order_relaxed) + index) % slots];
  }
  void give_back(std::uint32_t count) noexcept {
    taken_.store(taken_.load(std::memory_order_relaxed) + count, std::memory_order_release);
  }

 private:
  static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
  FrameSlot slots_[slots];
  std::atomic<std::uint32_t> written_{0};
  std::atomic<std::uint32_t> taken_{0};
};

// The memory that the program's process and the monitor's share, made by the machine before it
// starts the monitor. Nothing in it points into either process.
struct SharedFrames {
  // Checked by the monitor: a monitor executable of another build refuses to read it.
  static constexpr std::uint32_t layout_mark = 0x424C4D33;  // "BLM3"
  std::uint32_t mark = layout_mark;
  std::uint32_t bytes = sizeof(SharedFrames);

  sem_t wake{};                           // posted for every frame published, and to stop
  std::atomic<std::uint32_t> stop{0};     // the machine is shutting the monitor down
  std::atomic<std::uint64_t> dropped{0};  // frames the ring had no slot for
  // Set while the monitor records every frame (a capture): the machine then waits for a slot
  // rather than drop the frame, which costs its run no machine time. Set by the machine when it
  // starts a monitor with a capture, so that the capture keeps its first frames too; then kept
  // by the monitor at every look at the ring.
  std::atomic<std::uint32_t> keeps_every_frame{0};
  FrameRing frames;
};

}  // namespace sim::monitor

#pragma once

#include <atomic>
#include <cstdint>

#include "sim/vga/frame_record.h"
#include "sim/vga/video_memory.h"

namespace sim::monitor {

// What the monitor keeps of one frame: the display memory as it was at the start of the vertical
// retrace that ended the frame, and the frame's registers and picture writes line by line.
struct DisplayCopy {
  bool graphics = false;  // false: text on display, which the terminal shows; nothing else is kept
  std::uint64_t retrace = 0;  // retraces copied before this one
  std::uint8_t planes[VideoMemory::size_bytes] = {};
  FrameRecord frame;
};

// Copies handed from the machine to the monitor's thread without a lock: three buffers, one the
// machine writes, one the monitor reads, and one between them holding the latest copy. Writing
// and publishing are async-signal-safe (one lock-free exchange); a copy the monitor has not taken
// yet is replaced by a newer one, and the monitor never sees a buffer being written.
class FrameExchange {
 public:
  // The machine's side.
  DisplayCopy& back() noexcept { return buffers_[back_]; }
  void publish() noexcept {
    back_ = middle_.exchange(static_cast<std::uint8_t>(back_ | fresh), std::memory_order_acq_rel) &
            index_mask;
  }

  // The monitor's side: the latest copy published since the previous call, or nullptr.
  const DisplayCopy* take_latest() noexcept {
    if ((middle_.load(std::memory_order_acquire) & fresh) == 0) {
      return nullptr;
    }
    front_ = middle_.exchange(front_, std::memory_order_acq_rel) & index_mask;
    return &buffers_[front_];
  }

 private:
  static constexpr std::uint8_t fresh = 0x04;
  static constexpr std::uint8_t index_mask = 0x03;
  static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

  DisplayCopy buffers_[3];
  std::uint8_t back_ = 0;                // the machine's
  std::atomic<std::uint8_t> middle_{1};  // buffer index, with `fresh` once published
  std::uint8_t front_ = 2;               // the monitor's
};

}  // namespace sim::monitor

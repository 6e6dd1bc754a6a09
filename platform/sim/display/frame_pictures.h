#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/core/clock.h"
#include "sim/display/frame_record.h"
#include "sim/vga/raster_timing.h"

namespace sim {

class Display;

// BLITMARK_FRAMES: the pictures of chosen frames, for tests of a program's pictures. The frames
// are counted as the capture counts them: every frame the beam drew since the program's first mode
// set, graphics or text, from the first, 1, except a frame in which the mode or the timing was
// set. Each is copied at
// the start of the vertical retrace that ends it, as the monitor copies it, and written at the
// end of the run as frame-<n>.png in the current directory, at the mode's own size, with
// frame-<n>.txt, the VGA state, beside it when BLITMARK_VGA_STATE asks for it.
class FramePictures {
 public:
  static constexpr std::size_t most_frames = 64;

  // Main line, at power-on: the frames `list` names ("60,120,180"), or none when it is null or
  // empty. A list that is not one ends the process with one line on standard error, status 1.
  void start(const char* list, const Display& display, Nanoseconds now);
  bool wanted() const noexcept { return !frames_.empty(); }

  // Between instructions (async-signal-safe): counts the frame that a retrace start since the
  // last call has ended and copies it when it is one of those wanted. The machine time at which
  // the next retrace starts, when the machine is to look again, or `never`.
  Nanoseconds at_retrace(Display& display, Nanoseconds now) noexcept;

  // Main line, at shut-down: the pictures written, and the frames the run did not reach said.
  void finish();

  // Nothing wanted, nothing copied: at a new start, once written, and in the child of a fork,
  // where the pictures are the parent's.
  void discard() noexcept;

 private:
  // A frame copied as the beam drew it, with the raster's timing it was drawn in.
  struct Copy {
    RasterTiming timing;
    FrameRecord frame;
  };
  std::vector<std::uint64_t> frames_;          // ascending
  std::vector<std::unique_ptr<Copy>> copies_;  // null: passed while not looked at
  std::size_t taken_ = 0;                      // frames_[0 .. taken_) are copied, or passed
  std::uint64_t counted_ = 0;                  // frames counted so far
  Nanoseconds due_ = 0;                        // the next retrace start
};

}  // namespace sim

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/display/frame_record.h"
#include "sim/display/picture.h"
#include "sim/display/vga_state_text.h"
#include "sim/monitor/process/capture_control.h"
#include "sim/monitor/process/window_title.h"
#include "sim/monitor/shared_frames.h"
#include "sim/vga/raster_timing.h"

namespace sim::monitor {

// The newest frame the monitor has: what the window shows, a screenshot writes and the title
// measures.
struct ShownFrame {
  Frame picture;     // at the mode's own size
  Frame screen;      // the picture with its border, as the window shows it
  std::string size;  // as the title says it: "320 x 200", "80 x 25 text"
  bool present = false;
  // Its record, kept for the VGA state beside a screenshot (BLITMARK_VGA_STATE).
  std::unique_ptr<FrameRecord> record =
      vga_state_wanted() ? std::make_unique<FrameRecord>() : nullptr;
  RasterTiming timing;
};

// The frames the machine handed over in the shared ring: each to the capture, the newest to the
// window, the slots given back.
class FrameIntake {
 public:
  FrameIntake(SharedFrames& shared, CaptureControl& capture, RunState& run, ShownFrame& shown)
      : shared_(shared), capture_(capture), run_(run), shown_(shown) {}

  // Every frame waiting; true when a new picture is to be shown.
  bool take();

 private:
  SharedFrames& shared_;
  CaptureControl& capture_;
  RunState& run_;
  ShownFrame& shown_;
  std::uint64_t frames_ = 0;         // frames received, counted as the capture counts them
  ScreenRenderer renderer_;          // its buffers kept from frame to frame
  bool changed_since_shown_ = true;  // a screen drawn since differs from the one shown
};

}  // namespace sim::monitor

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/display/picture.h"
#include "sim/host/whole_file.h"
#include "sim/monitor/process/capture.h"
#include "sim/monitor/shared_frames.h"
#include "sim/vga/raster_timing.h"

namespace sim::monitor {

// The capture the monitor runs, if any: started from the command line (BLITMARK_CAPTURE) or by
// Ctrl+Alt+F5, ended by the key again or with the monitor. While one runs, the machine is told to
// keep every frame, waiting for a slot of the ring rather than dropping one.
class CaptureControl {
 public:
  explicit CaptureControl(SharedFrames& shared) : shared_(shared) {}
  CaptureControl(const CaptureControl&) = delete;
  CaptureControl& operator=(const CaptureControl&) = delete;

  // A capture to `path`; when it cannot be, one line says why and none runs.
  void start(const std::string& path, NameGiven given);
  // The capture running written out and put in place; nothing when none runs.
  void end();
  // Ctrl+Alt+F5: the capture running ended, or one started to "<program>-<n>.mkv" in the host
  // keys' folder. What was done, for the window's title: "capture <name> ended", "capturing
  // <name>" or "no capture".
  std::string start_or_end(const std::string& program);

  bool running() const { return capture_ != nullptr; }
  // The machine keeps every frame while a capture runs.
  void tell_machine_what_to_keep();
  void add(const Frame& picture, const RasterTiming& timing, std::uint64_t retrace) {
    capture_->add(picture, timing, retrace);
  }
  void skip(std::uint64_t retrace) { capture_->skip(retrace); }

 private:
  SharedFrames& shared_;
  std::unique_ptr<Capture> capture_;
  std::string path_;  // the capture's name, as the user gave it or the program made it up
};

// When the X server's connection breaks, Xlib ends the process from a handler that cannot
// return: the capture running is finished first, so that its file is whole.
void finish_capture_before_exit();

}  // namespace sim::monitor

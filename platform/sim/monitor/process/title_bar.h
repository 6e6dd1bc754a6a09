#pragma once

#include <string>

#include "sim/host/nanoseconds.h"
#include "sim/monitor/process/frame_intake.h"
#include "sim/monitor/process/monitor_window.h"
#include "sim/monitor/process/window_title.h"

namespace sim::monitor {

// The window's title (window_title.h), said again when the picture, the pause or the speed
// changes, and once a second for the speed.
class TitleBar {
 public:
  TitleBar(MonitorWindow& window, const ShownFrame& shown, const RunState& run,
           const std::string& program, const std::string& profile)
      : window_(window), shown_(shown), run_(run), program_(program), profile_(profile) {}

  // Nothing while no picture is shown: the window is not there.
  void show();
  // A short notice after the rest of the title, " - <text>", for a few seconds: what a host key
  // did (a screenshot written, a capture started or ended), where the user is looking.
  void notify(const std::string& text);

 private:
  std::string notice_;
  Nanoseconds notice_until_ns_ = 0;
  MonitorWindow& window_;
  const ShownFrame& shown_;
  const RunState& run_;
  const std::string& program_;
  const std::string& profile_;
};

}  // namespace sim::monitor

#pragma once

#include <string>

#include "sim/monitor/process/capture_control.h"
#include "sim/monitor/process/frame_intake.h"
#include "sim/monitor/process/host_keys.h"
#include "sim/monitor/process/monitor_window.h"
#include "sim/monitor/process/title_bar.h"
#include "sim/monitor/process/window_title.h"

namespace sim::monitor {

// What each host key does (host_keys.h): to the window, to the machine's run through the event
// pipe, to the capture, and the screenshot of the picture shown.
class HostKeyActions {
 public:
  HostKeyActions(MonitorWindow& window, const ShownFrame& shown, RunState& run,
                 CaptureControl& capture, TitleBar& title, const std::string& program)
      : window_(window),
        shown_(shown),
        run_(run),
        capture_(capture),
        title_(title),
        program_(program) {}

  void act(HostKey key);

 private:
  void write_screenshot_of_shown();

  MonitorWindow& window_;
  const ShownFrame& shown_;
  RunState& run_;
  CaptureControl& capture_;
  TitleBar& title_;
  const std::string& program_;
};

}  // namespace sim::monitor

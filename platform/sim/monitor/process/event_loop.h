#pragma once

#include <sys/types.h>

#include <string>

#include "sim/host/whole_file.h"
#include "sim/monitor/process/capture_control.h"
#include "sim/monitor/process/frame_intake.h"
#include "sim/monitor/process/host_key_actions.h"
#include "sim/monitor/process/monitor_window.h"
#include "sim/monitor/process/title_bar.h"
#include "sim/monitor/process/window_keyboard.h"
#include "sim/monitor/process/window_title.h"
#include "sim/monitor/shared_frames.h"

namespace sim::monitor {

// The monitor's process at work: it waits for the machine's frames or the window's events,
// whichever comes first, takes the window's keys (host_key_actions.h for the host keys) and the
// frames (frame_intake.h), and keeps the title (title_bar.h), until the machine ends it.
class EventLoop {
 public:
  // `window`: the display opened, and a window is to show the frames.
  EventLoop(SharedFrames& shared, bool window, std::string program, std::string profile);
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // BLITMARK_CAPTURE's capture, before the loop runs.
  void start_capture(const std::string& path, NameGiven given) { capture_.start(path, given); }

  // Until the machine ends it: false when the window was lost to an X error, the capture
  // finished and the machine told why.
  bool run(pid_t machine);

 private:
  void wait_for_frames(Nanoseconds most);
  void take_window_events();
  void take_frames();

  SharedFrames& shared_;
  bool window_wanted_;
  std::string program_;
  std::string profile_;
  WindowKeyboard keyboard_;
  MonitorWindow window_;
  CaptureControl capture_;
  RunState run_;
  ShownFrame shown_;
  TitleBar title_;
  FrameIntake intake_;
  HostKeyActions host_keys_;
  bool closing_ = false;
};

// SIGTERM's handler: the loop ends at its next turn.
void end_event_loop(int signal_number);

}  // namespace sim::monitor

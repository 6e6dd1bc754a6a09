/*
 * Turns a host key into calls on the window, the run state and the capture, with an event to the
 * machine where its run is concerned. The run state is changed before the title is shown, because
 * the title bar reads its text from that same state. Screenshot outcomes go both to say() and to
 * the title.
 */
#include "sim/monitor/process/host_key_actions.h"

#include <cerrno>
#include <cstring>

#include "sim/display/vga_state_text.h"
#include "sim/host/quoted_text.h"
#include "sim/monitor/monitor_events.h"
#include "sim/monitor/process/host_files.h"
#include "sim/monitor/process_interface.h"

namespace sim::monitor {

void HostKeyActions::act(HostKey key) {
  switch (key) {
    case HostKey::fullscreen:
      window_.toggle_fullscreen();
      break;
    case HostKey::screenshot:
      if (shown_.present) {
        write_screenshot_of_shown();
      }
      break;
    case HostKey::frame_step:
      // Only a machine that stands still steps; the title names the frame it comes to.
      if (run_.paused) {
        // Set before the event goes out; a pause or resume clears it again, so no step outlives
        // the stop it was asked in.
        run_.step_pending = true;
        write_event(events_fd, Event::frame_step, nullptr, 0);
      }
      break;
    case HostKey::pause:
      run_.paused = !run_.paused;
      run_.stepped_to = 0;
      run_.step_pending = false;
      run_.speed.restart();
      write_event(events_fd, run_.paused ? Event::pause : Event::resume, nullptr, 0);
      title_.show();
      break;
    case HostKey::speed:
      run_.unpaced = !run_.unpaced;
      run_.speed.restart();
      write_event(events_fd, Event::speed, nullptr, 0);
      title_.show();
      break;
    case HostKey::capture:
      title_.notify(capture_.start_or_end(program_));
      break;
    case HostKey::none:
      break;
  }
}

void HostKeyActions::write_screenshot_of_shown() {
  const std::string name = write_screenshot(shown_.picture, program_);
  const std::string said = name.empty()
                               ? std::string("no screenshot: ") + std::strerror(errno)
                               : std::string("screenshot ") + QuotedPath(name.c_str()).c_str();
  say(said);
  title_.notify(said);
  // The state file takes its path from the picture's name, so it follows only a written picture
  // that has a record. Its failure leaves the screenshot standing and goes to say() alone.
  if (!name.empty() && shown_.record != nullptr &&
      !write_vga_state(vga_state_path(name),
                       vga_state_text("screenshot " + name + " of " + program_, *shown_.record,
                                      shown_.timing))) {
    say("no VGA state beside " + name + ": " + std::strerror(errno));
  }
}

}  // namespace sim::monitor

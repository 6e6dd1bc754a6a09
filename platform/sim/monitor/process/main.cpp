// The monitor's process: the window that shows the machine's frames and turns its keys into the
// PC keyboard's scan codes, the host keys, and the capture of every frame. Started by the
// machine (see sim/monitor/monitor_connection.h) with the command line and the descriptors of
// sim/monitor/process_interface.h; its work is the event loop's (event_loop.h).

#include <SDL.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "sim/monitor/monitor_events.h"
#include "sim/monitor/process/display_server.h"
#include "sim/monitor/process/event_loop.h"
#include "sim/monitor/process_interface.h"
#include "sim/monitor/shared_frames.h"

namespace sim::monitor {
namespace {

// The memory the machine shares, or null with why not in `error`: a monitor of another build
// refuses it, and one that a memory limit (ulimit -v) keeps from mapping it says that.
SharedFrames* map_shared_frames(std::string& error) {
  error = "the monitor program is of another build";
  struct stat memory {};
  if (fstat(shared_frames_fd, &memory) != 0 || memory.st_size != sizeof(SharedFrames)) {
    return nullptr;
  }
  void* at =
      mmap(nullptr, sizeof(SharedFrames), PROT_READ | PROT_WRITE, MAP_SHARED, shared_frames_fd, 0);
  if (at == MAP_FAILED) {
    error = "the monitor cannot map the " + std::to_string(sizeof(SharedFrames) / 1024) +
            " KB it shares with the program (" + std::strerror(errno) + ")";
    return nullptr;
  }
  auto* frames = static_cast<SharedFrames*>(at);
  if (frames->mark != SharedFrames::layout_mark || frames->bytes != sizeof(SharedFrames)) {
    return nullptr;
  }
  return frames;
}

}  // namespace
}  // namespace sim::monitor

int main(int argc, char** argv) {
  using namespace sim::monitor;
  // The one thing a user may ask of it by hand: which build it is.
  if (argc == 2 && std::string(argv[1]) == "--version") {
    const std::string version = "blitmark-monitor " BLITMARK_VERSION "\n";
    return write(STDOUT_FILENO, version.data(), version.size()) ==
                   static_cast<ssize_t>(version.size())
               ? 0
               : 1;
  }
  Arguments arguments;
  if (!read_command_line(argc, argv, arguments)) {
    say("the monitor is started by the machine, not by hand");
    return 2;
  }
  const bool window = arguments.window;
  const std::string& capture = arguments.capture;
  const pid_t machine = arguments.machine;
  // The monitor ends with the program, however the program ends.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != machine) {
    return 0;
  }
  struct sigaction end {};
  end.sa_handler = end_event_loop;
  sigaction(SIGTERM, &end, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // The monitor keeps the program's priority. The machine's time is the time its own thread
  // runs, so what the monitor takes of a busy host costs the program none of its timing; a
  // monitor below it would instead fall so far behind that the ring drops frames a capture keeps.

  std::string error;
  SharedFrames* shared = map_shared_frames(error);
  if (shared == nullptr) {
    write_event(events_fd, Event::no_display, error.c_str());
    return 1;
  }
  const bool display = window && open_display(error);
  if (window && !display) {
    write_event(events_fd, Event::no_display, error.c_str());
    if (capture.empty()) {
      return 0;
    }
  } else {
    write_event(events_fd, Event::opened, nullptr, 0);
  }
  {
    EventLoop loop(*shared, display, arguments.program, arguments.profile);
    if (!capture.empty()) {
      loop.start_capture(capture, sim::NameGiven::by_user);
    }
    if (!loop.run(machine)) {
      _exit(display_lost_status);  // the window's resources are the X server's to free now
    }
  }
  if (display) {
    SDL_Quit();
  }
  return 0;
}

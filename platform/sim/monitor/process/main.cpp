// The monitor's process: the window that shows the machine's frames and turns its keys into the
// PC keyboard's scan codes, the host keys, and the capture of every frame. Started by the
// machine (see sim/monitor/monitor.h) with the command line and the descriptors of
// sim/monitor/process_interface.h.

#include <SDL.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "sim/host/quoted_text.h"
#include "sim/monitor/monitor_events.h"
#include "sim/monitor/process/capture.h"
#include "sim/monitor/process/host_files.h"
#include "sim/monitor/process/monitor_window.h"
#include "sim/monitor/process/sanitizer_suppressions.h"
#include "sim/monitor/process/window_keyboard.h"
#include "sim/monitor/process/window_title.h"
#include "sim/monitor/process_interface.h"
#include "sim/monitor/shared_frames.h"
#include "sim/vga/vga_state_text.h"

namespace sim::monitor {
namespace {

// How long the monitor sleeps at most between two looks at the window's events: keys reach the
// machine within this, whether frames come or not.
constexpr Nanoseconds event_poll_ns = 5'000'000;
constexpr Nanoseconds headless_poll_ns = 50'000'000;
constexpr Nanoseconds title_refresh_ns = 1'000'000'000;
constexpr int display_lost_status = 3;
// Long enough for an X server across a network; the machine waits twice as long for the answer.
constexpr Nanoseconds display_answer_ns = 5'000'000'000;

volatile std::sig_atomic_t told_to_end = 0;
std::unique_ptr<Capture>* capture_in_use = nullptr;

void on_end_signal(int) {
  told_to_end = 1;
}

Nanoseconds now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Nanoseconds{now.tv_sec} * nanoseconds_per_second + now.tv_nsec;
}

SharedFrames* map_shared_frames() {
  struct stat memory {};
  if (fstat(shared_frames_fd, &memory) != 0 || memory.st_size != sizeof(SharedFrames)) {
    return nullptr;
  }
  void* at =
      mmap(nullptr, sizeof(SharedFrames), PROT_READ | PROT_WRITE, MAP_SHARED, shared_frames_fd, 0);
  if (at == MAP_FAILED) {
    return nullptr;
  }
  auto* frames = static_cast<SharedFrames*>(at);
  if (frames->mark != SharedFrames::layout_mark || frames->bytes != sizeof(SharedFrames)) {
    return nullptr;
  }
  return frames;
}

// Xlib ends the process when its connection breaks, and its handler cannot return: the capture
// is finished and the machine told why, before the monitor ends.
int on_x_connection_lost(Display*) {
  write_event(events_fd, Event::display_lost, "the X server closed the connection");
  if (capture_in_use != nullptr) {
    capture_in_use->reset();
  }
  _exit(display_lost_status);
}

// Set by the X error handler, which may not call Xlib for the display: why the window is lost.
const char* volatile window_fault = nullptr;
char window_fault_text[160] = {};

// Xlib's own handler prints the error raw and ends the process. An error about the window is
// most often another X client having destroyed it; the monitor ends as when the server goes, with
// the reason in the program's words.
int on_x_error(Display* display, XErrorEvent* error) {
  if (window_fault != nullptr) {
    return 0;
  }
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    window_fault = "another X client destroyed the window";
    return 0;
  }
  char text[96] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::snprintf(window_fault_text, sizeof window_fault_text,
                "the X server refused a request for the window (%s)", text);
  window_fault = window_fault_text;
  return 0;
}

enum class XServerAnswer { answers, unreachable, silent };

// Xlib waits without end for an X server that has taken the connection and says nothing (one
// stopped, or hung), and SDL with it: the server is asked first, by a child process that is
// given up on after display_answer_ns.
XServerAnswer ask_x_server() {
  const pid_t asking = fork();
  if (asking == 0) {
    _exit(XOpenDisplay(nullptr) != nullptr ? 0 : 1);
  }
  if (asking < 0) {
    return XServerAnswer::answers;  // not to be asked so: SDL asks
  }
  const Nanoseconds deadline = now_ns() + display_answer_ns;
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(asking, &status, WNOHANG);
    if (ended == asking) {
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? XServerAnswer::answers
                                                           : XServerAnswer::unreachable;
    }
    if (ended < 0 && errno != EINTR) {
      return XServerAnswer::answers;
    }
    if (now_ns() >= deadline) {
      kill(asking, SIGKILL);
      while (waitpid(asking, nullptr, 0) < 0 && errno == EINTR) {
      }
      return XServerAnswer::silent;
    }
    usleep(10'000);
  }
}

// SDL says only "x11 not available" when it cannot reach the X server; the user is told what
// is missing: no display named at all, or a display whose server does not answer.
std::string display_unreachable_reason(const char* sdl_error) {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool named = (x != nullptr && x[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
  if (!named) {
    return "no display is named (DISPLAY is not set)";
  }
  if (wayland == nullptr || wayland[0] == '\0') {
    if (Display* display = XOpenDisplay(nullptr)) {
      XCloseDisplay(display);
    } else {
      return "its X server cannot be reached";
    }
  }
  return sdl_error;
}

bool open_display(std::string& error) {
  keep_display_libraries_loaded();
  // The machine's signals are its own: SDL is not to turn SIGINT into a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // A picture of 320 x 240 needs no graphics processor: SDL's software renderer draws it into
  // the window's surface on this thread, and the surface is to be the X server's own image, not
  // one made through an OpenGL in software with its threads and its shader cache.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Outside a Wayland session the X server is the display; SDL_VIDEODRIVER still chooses.
  if (std::getenv("WAYLAND_DISPLAY") == nullptr) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    const char* x = std::getenv("DISPLAY");
    const XServerAnswer answer =
        x != nullptr && x[0] != '\0' ? ask_x_server() : XServerAnswer::answers;
    if (answer != XServerAnswer::answers) {
      error = answer == XServerAnswer::silent ? "its X server does not answer"
                                              : "its X server cannot be reached";
      return false;
    }
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = display_unreachable_reason(SDL_GetError());
    return false;
  }
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
    XSetIOErrorHandler(on_x_connection_lost);
    XSetErrorHandler(on_x_error);
  }
  return true;
}

class Monitor {
 public:
  Monitor(SharedFrames& shared, bool window, std::string program, std::string profile)
      : shared_(shared),
        window_wanted_(window),
        program_(std::move(program)),
        profile_(std::move(profile)),
        keyboard_(events_fd) {}

  void start_capture(const std::string& path, NameGiven given) {
    std::string error;
    if (!Capture::usable(path, error)) {
      say("no capture: " + error);
      return;
    }
    try {
      capture_ = std::make_unique<Capture>(path, given);
    } catch (const std::system_error& failure) {
      // The encoder's thread: most often the limit on processes (ulimit -u), which counts threads.
      // Said through the machine: under the same limit its own thread that hears the monitor
      // may fail to start too, and then the machine says that alone.
      const int error = failure.code().value();
      const std::string line =
          "no capture: the monitor cannot start the encoder's thread: " +
          (error == EAGAIN ? with_limit(EAGAIN, RLIMIT_NPROC, "-u") : failure.code().message());
      write_event(events_fd, Event::said, line.c_str());
      return;
    }
    capture_in_use = &capture_;
    shared_.keeps_every_frame.store(1, std::memory_order_release);
  }

  // Until the machine ends it: false when the window was lost to an X error, the capture
  // finished and the machine told why.
  bool run(pid_t machine) {
    Nanoseconds next_title = 0;
    while (shared_.stop.load(std::memory_order_acquire) == 0 && told_to_end == 0 &&
           getppid() == machine) {
      wait_for_frames(window_wanted_ ? event_poll_ns : headless_poll_ns);
      if (window_wanted_) {
        take_window_events();
      }
      take_frames();
      if (window_fault != nullptr) {
        write_event(events_fd, Event::display_lost, window_fault);
        capture_.reset();
        capture_in_use = nullptr;
        return false;
      }
      if (now_ns() >= next_title) {
        show_title();
        next_title = now_ns() + title_refresh_ns;
      }
    }
    if (shared_.stop.load(std::memory_order_acquire) != 0) {
      // The machine has ended and copies nothing more: the frames it handed over last, which an
      // unpaced run leaves many of, still go to the capture.
      take_frames();
    }
    capture_.reset();
    capture_in_use = nullptr;
    window_.close();
    return true;
  }

 private:
  void wait_for_frames(Nanoseconds most) {
    const Nanoseconds until = now_ns() + most;
    const timespec deadline{static_cast<time_t>(until / nanoseconds_per_second),
                            static_cast<long>(until % nanoseconds_per_second)};
    sem_clockwait(&shared_.wake, CLOCK_MONOTONIC, &deadline);
    while (sem_trywait(&shared_.wake) == 0) {
    }
  }

  void take_window_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          act(keyboard_.key(event.key));
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            if (!closing_) {
              closing_ = true;
              write_event(events_fd, Event::close_button, nullptr, 0);
            }
          } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            keyboard_.release_all();
          } else {
            window_.present();
          }
          break;
        default:
          break;
      }
    }
  }

  void act(HostKey key) {
    switch (key) {
      case HostKey::fullscreen:
        window_.toggle_fullscreen();
        break;
      case HostKey::screenshot:
        if (has_picture_) {
          const std::string name = write_screenshot(shown_, program_);
          say(name.empty() ? std::string("no screenshot: ") + std::strerror(errno)
                           : std::string("screenshot ") + QuotedPath(name.c_str()).c_str());
          if (!name.empty() && shown_record_ != nullptr &&
              !write_vga_state(vga_state_path(name),
                               vga_state_text("screenshot " + name + " of " + program_,
                                              *shown_record_, shown_timing_))) {
            say("no VGA state beside " + name + ": " + std::strerror(errno));
          }
        }
        break;
      case HostKey::frame_step:
        // Only a machine that stands still steps; the title names the frame it comes to.
        if (paused_) {
          step_pending_ = true;
          write_event(events_fd, Event::frame_step, nullptr, 0);
        }
        break;
      case HostKey::pause:
        paused_ = !paused_;
        stepped_to_ = 0;
        step_pending_ = false;
        speed_.restart();
        write_event(events_fd, paused_ ? Event::pause : Event::resume, nullptr, 0);
        show_title();
        break;
      case HostKey::speed:
        unpaced_ = !unpaced_;
        speed_.restart();
        write_event(events_fd, Event::speed, nullptr, 0);
        show_title();
        break;
      case HostKey::capture:
        if (capture_ != nullptr) {
          capture_.reset();
          capture_in_use = nullptr;
        } else {
          start_capture(first_free_name(program_, ".mkv"), NameGiven::by_program);
        }
        break;
      case HostKey::none:
        break;
    }
  }

  // Every frame waiting: each to the capture, the newest to the window.
  void take_frames() {
    shared_.keeps_every_frame.store(capture_ != nullptr ? 1 : 0, std::memory_order_release);
    const std::uint32_t waiting = shared_.frames.waiting();
    bool fresh = false;
    for (std::uint32_t i = 0; i < waiting; ++i) {
      const FrameSlot& slot = shared_.frames.oldest(i);
      const bool newest = i + 1 == waiting;
      if (!slot.graphics) {
        if (newest) {
          has_picture_ = false;
          window_.close();
        }
        continue;
      }
      if (slot.frame.mode_set || slot.frame.retimed) {
        continue;  // a frame that began in another mode or timing is no frame of this one
      }
      ++frames_;
      if (step_pending_ && newest) {
        step_pending_ = false;
        stepped_to_ = frames_;
      }
      speed_.frame(slot.machine_ns, slot.host_ns);
      if (capture_ == nullptr && !newest) {
        continue;
      }
      // The window shows the screen with its border and the capture the picture, every scan
      // line of both; the title and the screenshots have the picture at the mode's own size.
      Screen screen = render_screen(slot.frame, nullptr);
      if (capture_ != nullptr) {
        capture_->add(screen.picture(), slot.timing, slot.retrace);
      }
      if (newest) {
        if (shown_record_ != nullptr) {
          slot.frame.copy_to(*shown_record_);
          shown_timing_ = slot.timing;
        }
        shown_ = screen.mode_picture();
        screen_ = std::move(screen.frame);
        has_picture_ = fresh = true;
      }
    }
    shared_.frames.give_back(waiting);
    if (fresh && window_wanted_) {
      show_title();
      std::string error;
      if (!window_.show(screen_, error)) {
        const char* display = std::getenv("DISPLAY");
        say(std::string("no window on display ") +
            QuotedName(display != nullptr ? display : "").c_str() + ": " + error);
        window_wanted_ = false;
      }
    }
  }

  void show_title() {
    if (has_picture_) {
      window_.set_title(window_title(program_, shown_.width, shown_.height, profile_,
                                     speed_.percent(), paused_, stepped_to_, unpaced_));
    }
  }

  SharedFrames& shared_;
  bool window_wanted_;
  std::string program_;
  std::string profile_;
  WindowKeyboard keyboard_;
  MonitorWindow window_;
  std::unique_ptr<Capture> capture_;
  SpeedMeter speed_;
  bool unpaced_ = false;
  Frame shown_;   // the picture, at the mode's own size
  Frame screen_;  // the picture with its border, as the window shows it
  bool has_picture_ = false;
  bool paused_ = false;
  // The shown frame's record, kept for the VGA state beside a screenshot (BLITMARK_VGA_STATE).
  std::unique_ptr<FrameRecord> shown_record_ =
      vga_state_wanted() ? std::make_unique<FrameRecord>() : nullptr;
  RasterTiming shown_timing_;
  std::uint64_t frames_ = 0;      // graphics frames received, counted as the capture counts them
  bool step_pending_ = false;     // a frame step asked for, its frame not yet here
  std::uint64_t stepped_to_ = 0;  // the frame the last step came to, while paused
  bool closing_ = false;
};

}  // namespace
}  // namespace sim::monitor

int main(int argc, char** argv) {
  using namespace sim::monitor;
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
  end.sa_handler = on_end_signal;
  sigaction(SIGTERM, &end, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // The monitor keeps the program's priority. The machine's time is the time its own thread
  // runs, so what the monitor takes of a busy host costs the program none of its timing; a
  // monitor below it would instead fall so far behind that the ring drops frames a capture keeps.

  SharedFrames* shared = map_shared_frames();
  if (shared == nullptr) {
    write_event(events_fd, Event::no_display, "the monitor program is of another build");
    return 1;
  }
  std::string error;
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
    Monitor monitor(*shared, display, arguments.program, arguments.profile);
    if (!capture.empty()) {
      monitor.start_capture(capture, sim::NameGiven::by_user);
    }
    if (!monitor.run(machine)) {
      _exit(display_lost_status);  // the window's resources are the X server's to free now
    }
  }
  if (display) {
    SDL_Quit();
  }
  return 0;
}

#include "sim/monitor/process/display_server.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/host/host_threads.h"
#include "sim/monitor/display_environment.h"
#include "sim/monitor/monitor_events.h"
#include "sim/monitor/process/capture_control.h"
#include "sim/monitor/process/sanitizer_suppressions.h"
#include "sim/monitor/process_interface.h"

namespace sim::monitor {
namespace {

// Long enough for an X server across a network; the machine waits twice as long for the answer.
constexpr Nanoseconds display_answer_ns = 5'000'000'000;

// Xlib ends the process when its connection breaks, and its handler cannot return: the capture
// is finished and the machine told why, before the monitor ends.
int on_x_connection_lost(Display*) {
  write_event(events_fd, Event::display_lost, "the X server closed the connection");
  finish_capture_before_exit();
  _exit(display_lost_status);
}

// Set by the X error handler, which may not call Xlib for the display: why the window is lost.
const char* volatile window_fault_reason = nullptr;
char window_fault_text[160] = {};

// Xlib's own handler prints the error raw and ends the process. An error about the window is
// most often another X client having destroyed it; the monitor ends as when the server goes, with
// the reason in the program's words.
int on_x_error(Display* display, XErrorEvent* error) {
  if (window_fault_reason != nullptr) {
    return 0;
  }
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    window_fault_reason = "another X client destroyed the window";
    return 0;
  }
  char text[96] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::snprintf(window_fault_text, sizeof window_fault_text,
                "the X server refused a request for the window (%s)", text);
  window_fault_reason = window_fault_text;
  return 0;
}

enum class XServerAnswer { answers, unreachable, silent };

// Whether a connection to the local socket at `path` (abstract when it starts with '\0') is
// refused at once: no server listens there.
bool refused(const char* path, std::size_t length) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    return false;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path, length);
  const bool no_server =
      connect(fd, reinterpret_cast<const sockaddr*>(&address),
              static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length)) != 0 &&
      (errno == ECONNREFUSED || errno == ENOENT);
  close(fd);
  return no_server;
}

// A display of this host (":<n>", "unix:<n>") that no X server listens for, by its sockets, the
// abstract one and the file: known at once, where a child's XOpenDisplay on a loaded host may
// take longer than the wait for a silent server and be taken for one.
bool local_display_without_server(const char* display) {
  const char* number = std::strncmp(display, "unix:", 5) == 0 ? display + 5
                       : display[0] == ':'                    ? display + 1
                                                              : nullptr;
  if (number == nullptr || *number < '0' || *number > '9') {
    return false;
  }
  char path[64] = {};
  int digits = 0;
  while (number[digits] >= '0' && number[digits] <= '9' && digits < 8) {
    ++digits;
  }
  const int length =
      std::snprintf(path + 1, sizeof path - 1, "/tmp/.X11-unix/X%.*s", digits, number);
  return refused(path, std::size_t(length) + 1) && refused(path + 1, std::size_t(length));
}

// Xlib waits without end for an X server that has taken the connection and says nothing (one
// stopped, or hung), and SDL with it: the server is asked first, by a child process that is
// given up on after display_answer_ns.
XServerAnswer ask_x_server() {
  const DisplayEnvironment environment = DisplayEnvironment::look_up();
  if (environment.x != nullptr && local_display_without_server(environment.x)) {
    return XServerAnswer::unreachable;
  }
  const pid_t asking = fork();
  if (asking == 0) {
    _exit(XOpenDisplay(nullptr) != nullptr ? 0 : 1);
  }
  if (asking < 0) {
    return XServerAnswer::answers;  // not to be asked so: SDL asks
  }
  const Nanoseconds deadline = host::now_ns() + display_answer_ns;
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
    if (host::now_ns() >= deadline) {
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
  const DisplayEnvironment display = DisplayEnvironment::look_up();
  if (!display.named()) {
    return "no display is named (DISPLAY is not set)";
  }
  if (!display.wayland_session()) {
    if (Display* display = XOpenDisplay(nullptr)) {
      XCloseDisplay(display);
    } else {
      return "its X server cannot be reached";
    }
  }
  return sdl_error;
}

}  // namespace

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
  const DisplayEnvironment display = DisplayEnvironment::look_up();
  if (!display.wayland_session()) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    const XServerAnswer answer = display.x != nullptr ? ask_x_server() : XServerAnswer::answers;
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

const char* window_fault() noexcept {
  return window_fault_reason;
}

}  // namespace sim::monitor

#include "test_support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "test_support/bounded_wait.h"
#include "test_support/read_file.h"

namespace x_test {
namespace {

constexpr int first_display = 90;
constexpr int displays_tried = 40;
constexpr int server_start_ms = 30'000;  // for a fault: Xvfb and openbox start in a second
constexpr int end_wait_s = 5;
constexpr int xdotool_wait_s = 10;
// Between two looks at the server or a window: short beside a frame of the monitor's.
constexpr int look_ms = 20;

using test_support::wait_until;

bool exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

std::string lock_of(int number) {
  return "/tmp/.X" + std::to_string(number) + "-lock";
}

// The process that the lock file of a display names (the text of its number), or 0.
pid_t lock_owner(int number) {
  return static_cast<pid_t>(std::atol(test_support::read_file(lock_of(number)).c_str()));
}

// A server that was killed (as the tests of a lost X server do) leaves its lock behind; an X
// server that finds such a stale lock takes the display over, and so may this.
bool display_free(int number) {
  if (exists(lock_of(number))) {
    const pid_t owner = lock_owner(number);
    return owner > 0 && kill(owner, 0) != 0 && errno == ESRCH;
  }
  return !exists("/tmp/.X11-unix/X" + std::to_string(number));
}

// A program of the server's, started with its output and errors thrown away; on this display
// when `display` is given.
test_support::ChildOptions quiet(std::vector<std::string> arguments,
                                 const std::string& display = {}) {
  using test_support::Redirection;
  test_support::ChildOptions options{
      .arguments = std::move(arguments),
      .redirections = {Redirection::file(STDOUT_FILENO, "/dev/null", O_WRONLY),
                       Redirection::file(STDERR_FILENO, "/dev/null", O_WRONLY)}};
  if (!display.empty()) {
    options.environment = test_support::environment_without({"DISPLAY="}, {"DISPLAY=" + display});
  }
  return options;
}

std::string display_name(int number) {
  char name[16] = {};
  std::snprintf(name, sizeof name, ":%d", number);
  return name;
}

int shift_of(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

int ignore_x_errors(Display*, XErrorEvent*) {
  return 0;  // a window that went away between two requests
}

}  // namespace

XServer::XServer() {
  XSetErrorHandler(ignore_x_errors);
  for (int number = first_display; number < first_display + displays_tried; ++number) {
    if (!display_free(number)) {
      continue;
    }
    name_ = display_name(number);
    server_.emplace(quiet({"Xvfb", name_, "-nolisten", "tcp", "-screen", "0", "1600x1200x24"}));
    if (server_->start_error() != 0) {
      server_.reset();
      return;  // no Xvfb
    }
    // Another test (of this tree or another, on the same host) may take the number between the
    // look and the start: only a display whose lock names this server is this one's, and a
    // server that has ended lost the number to another.
    const auto opened_or_lost = [&] {
      if (exists("/tmp/.X11-unix/X" + std::to_string(number)) &&
          lock_owner(number) == server_->pid()) {
        display_ = XOpenDisplay(name_.c_str());
      }
      return display_ != nullptr || server_->has_ended();
    };
    wait_until(opened_or_lost, server_start_ms, look_ms);
    if (display_ != nullptr) {
      return;
    }
    server_.reset();  // killed, if still there
  }
}

XServer::~XServer() {
  // Each asked to end, and killed when it has not within the bound.
  if (window_manager_) {
    kill(window_manager_->pid(), SIGTERM);
    window_manager_->wait(end_wait_s);
  }
  if (display_ != nullptr) {
    XCloseDisplay(display_);
  }
  if (server_) {
    kill(server_->pid(), SIGTERM);
    server_->wait(end_wait_s);
  }
}

bool XServer::window_exists(Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display_, window, &attributes) != 0;
}

std::string XServer::title_of(Window window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(display_, window, &name) != 0 && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

void XServer::size_of(Window window, int& width, int& height) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  width = attributes.width;
  height = attributes.height;
}

// The viewable window under `parent` (a window manager puts each in a frame of its own, one or
// two levels down) whose title starts with `title`, or 0.
Window XServer::find_window(Window parent, const std::string& title, int depth) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display_, parent, &root, &up, &children, &count) != 0) {
    for (unsigned i = 0; i < count && found == 0; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display_, children[i], &attributes) == 0 ||
          attributes.map_state != IsViewable) {
        continue;
      }
      if (title_of(children[i]).starts_with(title)) {
        found = children[i];
      } else if (depth > 0) {
        found = find_window(children[i], title, depth - 1);
      }
    }
    if (children != nullptr) {
      XFree(children);
    }
  }
  return found;
}

Window XServer::find_window(const std::string& title) {
  return find_window(DefaultRootWindow(display_), title, 2);
}

Window XServer::wait_for_window(const std::string& title, int timeout_ms) {
  Window found = 0;
  wait_until([&] { return (found = find_window(title)) != 0; }, timeout_ms, look_ms);
  return found;
}

bool XServer::no_window_for(const std::string& title, int timeout_ms) {
  return wait_for_window(title, timeout_ms) == 0;
}

Image XServer::grab(Window window) {
  Image image;
  int width = 0;
  int height = 0;
  size_of(window, width, height);
  XImage* x_image =
      XGetImage(display_, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (x_image == nullptr) {
    return image;
  }
  image.width = width;
  image.height = height;
  image.rgb.resize(std::size_t(width) * std::size_t(height) * 3);
  const int red_shift = shift_of(x_image->red_mask);
  const int green_shift = shift_of(x_image->green_mask);
  const int blue_shift = shift_of(x_image->blue_mask);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long value = XGetPixel(x_image, x, y);
      std::uint8_t* p = &image.rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
      p[0] = static_cast<std::uint8_t>((value & x_image->red_mask) >> red_shift);
      p[1] = static_cast<std::uint8_t>((value & x_image->green_mask) >> green_shift);
      p[2] = static_cast<std::uint8_t>((value & x_image->blue_mask) >> blue_shift);
    }
  }
  XDestroyImage(x_image);
  return image;
}

int XServer::xdotool(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  test_support::Child child(quiet(command, name_));
  const std::optional<int> status = child.wait(xdotool_wait_s);
  return child.start_error() == 0 && status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

bool XServer::type(Window window, const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"key", "--clearmodifiers"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  return xdotool({"windowfocus", "--sync", std::to_string(window)}) == 0 && xdotool(arguments) == 0;
}

void XServer::request_close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void XServer::destroy(Window window) {
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

bool XServer::start_window_manager() {
  window_manager_.emplace(quiet({"openbox", "--sm-disable"}, name_));
  if (window_manager_->start_error() != 0) {
    window_manager_.reset();
    return false;
  }
  // A window manager that follows the desktop conventions names itself on the root window.
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  const auto named = [&] {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const bool one =
        XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &left, &data) == Success &&
        count == 1;
    if (data != nullptr) {
      XFree(data);
    }
    return one;
  };
  return wait_until(named, server_start_ms, look_ms);
}

Window XServer::make_window() {
  const Window window =
      XCreateSimpleWindow(display_, DefaultRootWindow(display_), 700, 0, 100, 100, 0, 0, 0);
  XMapWindow(display_, window);
  XSync(display_, False);
  return window;
}

pid_t XServer::owner_of(Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  pid_t pid = -1;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &count, &left, &data) == Success &&
      data != nullptr) {
    if (type == XA_CARDINAL && format == 32 && count == 1) {
      pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    }
    XFree(data);
  }
  return pid;
}

void XServer::kill_server() {
  if (display_ != nullptr) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
  server_.reset();  // killed at once
}

std::string unused_display_name() {
  for (int number = first_display + displays_tried; number < first_display + 2 * displays_tried;
       ++number) {
    if (display_free(number)) {
      return display_name(number);
    }
  }
  return display_name(first_display + 2 * displays_tried);
}

}  // namespace x_test

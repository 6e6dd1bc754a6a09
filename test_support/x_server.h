#pragma once

// An X server of a test's own (Debian's Xvfb), and what a person at it would do: find a window
// by its title, look at what it shows, type into it, close it.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "test_support/child.h"

namespace x_test {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // three bytes a pixel

  struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
  };
  Rgb pixel(int x, int y) const {
    const std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    return Rgb{p[0], p[1], p[2]};
  }
};

class XServer {
 public:
  // Starts Xvfb on the first free display from :90 on, and waits (bounded) for its socket.
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool running() const { return display_ != nullptr; }
  // ":<n>"
  const std::string& name() const { return name_; }

  // The top-level window whose title starts with `title`, or 0 when there is none now.
  Window find_window(const std::string& title);
  // The same, waited for up to `timeout_ms`; 0 when none comes.
  Window wait_for_window(const std::string& title, int timeout_ms);
  // No window whose title starts with `title` for `timeout_ms`: false as soon as one is there.
  bool no_window_for(const std::string& title, int timeout_ms);
  bool window_exists(Window window);
  std::string title_of(Window window);
  void size_of(Window window, int& width, int& height);

  // What the X server shows in the window, read back from its frame buffer.
  Image grab(Window window);

  // Runs `xdotool <arguments>` on this display; its exit status.
  int xdotool(const std::vector<std::string>& arguments);
  // Gives the window the focus and types `keys` into it, each pressed and released (xdotool's
  // names: "Escape", "ctrl+F5"), with no modifier of an earlier key still held; whether both
  // were done.
  bool type(Window window, const std::vector<std::string>& keys);

  // What a window manager sends when the window's close button is pressed.
  void request_close(Window window);
  // Another client destroys the window, as xkill's kin or a misbehaving window manager may.
  void destroy(Window window);

  // Starts a window manager (Debian's openbox) on the server, and waits (bounded) until it has
  // taken the screen; false when it has not. It ends with the server.
  bool start_window_manager();

  // A plain window of the test's own, mapped, to take the focus away from another.
  Window make_window();

  // The process that made the window, as it says itself (_NET_WM_PID), or -1.
  pid_t owner_of(Window window);

  // The X server ends at once, as a crashed or killed one does; this side closes its own
  // connection first.
  void kill_server();

 private:
  Window find_window(Window parent, const std::string& title, int depth);

  std::string name_;
  std::optional<test_support::Child> server_;
  std::optional<test_support::Child> window_manager_;
  Display* display_ = nullptr;
};

// A display number with no server on it.
std::string unused_display_name();

}  // namespace x_test

#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/display/picture.h"
#include "sim/monitor/process/picture_placement.h"

namespace sim::monitor {

// The window, made when the program's first screen is shown and closed when the monitor ends.
// Drawn by SDL's software renderer into the window's surface: no OpenGL, no thread of its own.
class MonitorWindow {
 public:
  MonitorWindow() = default;
  MonitorWindow(const MonitorWindow&) = delete;
  MonitorWindow& operator=(const MonitorWindow&) = delete;
  ~MonitorWindow() { close(); }

  // false when the window cannot be made; `error` says why.
  bool show(const Frame& picture, std::string& error);
  // The window was uncovered or resized: the same picture again. `lines_kept`: the window's
  // rows of the lines the frame before showed alike stay as they were scaled.
  void present(bool lines_kept = false);
  void close();
  void toggle_fullscreen();
  void set_title(const std::string& title);
  bool open() const { return window_ != nullptr; }

 private:
  bool make(const Frame& first, std::string& error);
  void make_texture(unsigned width, unsigned height);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  unsigned texture_width_ = 0;
  unsigned texture_height_ = 0;
  Frame shown_;                           // the screen, as the program's frame gave it
  SharpScaler scaler_;                    // its sizes' work kept
  std::vector<std::uint32_t> scaled_;     // as the window shows it
  std::vector<std::uint8_t> kept_lines_;  // of the screen, those the window showed alike
  std::string title_;
};

}  // namespace sim::monitor

/*
 * Shows frames in an SDL window that the first non-empty picture creates. show() compares each
 * picture with the last one, marks the unchanged lines and hands over to present(), which scales
 * the stored picture into a texture and draws it. Resizes and fullscreen changes redraw from that
 * same stored picture.
 */
#include "sim/monitor/process/monitor_window.h"

#include <cstring>

namespace sim::monitor {
bool MonitorWindow::show(const Frame& picture, std::string& error) {
  if (picture.width == 0 || picture.height == 0) {
    return true;
  }
  if (window_ == nullptr && !make(picture, error)) {
    return false;
  }
  // Compared before shown_ is overwritten below, since the old picture is what tells which lines
  // changed.
  const bool same_size = picture.width == shown_.width && picture.height == shown_.height;
  if (same_size && picture.rgb == shown_.rgb) {
    return true;  // a frame like the last: the window shows it already
  }
  // The lines as the window shows them already, whose rows are not scaled again.
  kept_lines_.assign(picture.height, 0);
  if (same_size) {
    const std::size_t row = std::size_t{picture.width} * 3;
    for (unsigned y = 0; y < picture.height; ++y) {
      kept_lines_[y] = std::memcmp(&picture.rgb[y * row], &shown_.rgb[y * row], row) == 0;
    }
  }
  shown_ = picture;
  present(same_size);
  return true;
}

// The screen scaled to its place in the window here, so that every pixel of the mode comes out
// the same size; SDL copies it as it is.
void MonitorWindow::present(bool lines_kept) {
  if (renderer_ == nullptr || shown_.width == 0) {
    return;
  }
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Placement place =
      place_picture(static_cast<int>(shown_.width), static_cast<int>(shown_.height), width, height);
  // Black fills what the picture leaves free: 320 x 200 in a 1600 x 900 window is drawn 1200 x
  // 900, with a bar of 200 on either side.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (place.width > 0 && place.height > 0) {
    const auto place_width = static_cast<unsigned>(place.width);
    const auto place_height = static_cast<unsigned>(place.height);
    if (texture_ == nullptr || place_width != texture_width_ || place_height != texture_height_) {
      make_texture(place_width, place_height);
    }
    // Relies on scaled_ still holding the last result; if the placed size has changed since, the
    // scaler does every row anew.
    if (lines_kept) {
      scaler_.scale_changes(shown_, place_width, place_height, kept_lines_, scaled_);
    } else {
      scaler_.scale(shown_, place_width, place_height, scaled_);
    }
    SDL_UpdateTexture(texture_, nullptr, scaled_.data(),
                      static_cast<int>(sizeof scaled_[0] * place_width));
    const SDL_Rect target{place.x, place.y, place.width, place.height};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  }
  SDL_RenderPresent(renderer_);
}

void MonitorWindow::close() {
  // Texture, renderer, window, in that order: destroying a renderer frees its textures too, so the
  // texture could not be destroyed after it.
  if (texture_ != nullptr) {
    SDL_DestroyTexture(texture_);
  }
  if (renderer_ != nullptr) {
    SDL_DestroyRenderer(renderer_);
  }
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
  }
  // Nulls make a second close() harmless, as when the destructor follows a failed make().
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  texture_width_ = texture_height_ = 0;
  shown_ = Frame{};
}

void MonitorWindow::toggle_fullscreen() {
  if (window_ == nullptr) {
    return;
  }
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // Redrawn here because show() skips a picture equal to the last, which would leave the new size
  // undrawn.
  present();
}

void MonitorWindow::set_title(const std::string& title) {
  if (title == title_) {
    return;
  }
  // Kept even without a window, for make() to use.
  title_ = title;
  if (window_ != nullptr) {
    SDL_SetWindowTitle(window_, title_.c_str());
  }
}

bool MonitorWindow::make(const Frame& first, std::string& error) {
  SDL_Rect room{};
  if (SDL_GetDisplayUsableBounds(0, &room) != 0) {
    // Zero room means no limit: 320 x 200 then opens at 536 x 402.
    room = SDL_Rect{};
  }
  int width = 0;
  int height = 0;
  first_window_size(static_cast<int>(first.width), static_cast<int>(first.height), room.w, room.h,
                    width, height);
  window_ = SDL_CreateWindow(title_.empty() ? "blitmark" : title_.c_str(), SDL_WINDOWPOS_UNDEFINED,
                             SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_RESIZABLE);
  if (window_ != nullptr) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  // Also true when the window failed, as no renderer was tried. The error is copied before close()
  // makes further SDL calls.
  if (renderer_ == nullptr) {
    error = SDL_GetError();
    close();
    return false;
  }
  return true;
}

void MonitorWindow::make_texture(unsigned width, unsigned height) {
  if (texture_ != nullptr) {
    SDL_DestroyTexture(texture_);
  }
  texture_width_ = width;
  texture_height_ = height;
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                               static_cast<int>(width), static_cast<int>(height));
}

}  // namespace sim::monitor

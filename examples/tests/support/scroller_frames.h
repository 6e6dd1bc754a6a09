#pragma once

// The scroller's frames as the IBM VGA draws them. The scroller moves its view with the library's
// set_display_start, which writes the start address and the panning while the beam draws: the
// CRT controller takes the start address at the next vertical retrace, while the panning shows
// from the next scan line. A frame therefore shows the page and start address of the frame
// before it, panned as before down to the line the write reached and with the new panning from
// there, until the next frame brings the start address too.

#include <cstdint>
#include <string>

#include "scenes.h"
#include "sim/display/picture.h"
#include "test_support/test_palette.h"

namespace scroller_frames {

inline sim::Frame::Rgb rgb_of(std::uint8_t index) {
  return test_support::shown(scroller::palette_colour(index));
}

// What one frame holds: the page with the sprite of frame `sprite_frame`, at world column
// `column_above` down to some row and `column_below` from there on, and the status area of
// pan offset `status_pan` below the split.
struct MidFrame {
  std::uint32_t sprite_frame = 0;
  std::uint32_t column_above = 0;
  std::uint32_t column_below = 0;
  std::uint32_t status_pan = 0;
};

// Row `y` of the picture at the mode's own size shows the page at world column `column`.
inline bool shows_page_row(const sim::Frame& picture, std::uint32_t y, const scroller::Spot& sprite,
                           std::uint32_t column) {
  for (std::uint32_t x = 0; x < scroller::view_width; ++x) {
    if (!(picture.pixel(x, y) == rgb_of(scroller::page_colour(sprite, column + x, y)))) {
      return false;
    }
  }
  return true;
}

// Where the picture differs from `frame`: the first wrong row, or "" when none is.
inline std::string mid_frame_difference(const sim::Frame& picture, const MidFrame& frame) {
  const std::uint32_t rows = scroller::page_rows + scroller::status_rows;
  if (picture.width != scroller::view_width || picture.height != rows) {
    return "a picture of " + std::to_string(picture.width) + " x " + std::to_string(picture.height);
  }
  const scroller::Spot sprite = scroller::sprite_at(frame.sprite_frame);
  std::uint32_t y = 0;
  while (y < scroller::page_rows && shows_page_row(picture, y, sprite, frame.column_above)) {
    ++y;
  }
  for (; y < scroller::page_rows; ++y) {
    if (!shows_page_row(picture, y, sprite, frame.column_below)) {
      return "page row " + std::to_string(y);
    }
  }
  for (std::uint32_t row = 0; row < scroller::status_rows; ++row) {
    for (std::uint32_t x = 0; x < scroller::view_width; ++x) {
      if (!(picture.pixel(x, scroller::page_rows + row) ==
            rgb_of(scroller::status_colour(frame.status_pan, x, row)))) {
        return "status row " + std::to_string(row) + " column " + std::to_string(x);
      }
    }
  }
  return "";
}

}  // namespace scroller_frames

#pragma once

#include <cstdint>
#include <vector>

#include "sim/display/picture.h"

namespace sim::monitor {

// Where the picture goes in the window, in window pixels.
struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// A picture of `picture_width` x `picture_height` pixels as a monitor shows it: stretched to the
// 4:3 shape of its screen, as large as the window holds and centred in it. Where a whole number
// of window pixels for each picture pixel across and another down make that shape and fit, the
// largest such multiples, so that every pixel is drawn the same size (320 x 240 at 2 x 2 in
// 640 x 480, 320 x 200 at 5 x 6 in 1600 x 1200); otherwise the 4:3 area itself, through the
// sharp scaler below.
Placement place_picture(int picture_width, int picture_height, int window_width, int window_height);

// The window's first size for a screen of `width` x `height` pixels: 4:3 exactly, with twice the
// screen's lines (each scan line two window rows; rounded up to a multiple of three), or once,
// or the most that `room_width` x `room_height` of desktop hold.
void first_window_size(int width, int height, int room_width, int room_height, int& window_width,
                       int& window_height);

// `source` drawn at `width` x `height` into `rgb` (three bytes a pixel) by a sharp scaler: each
// source pixel the same size, its edges blended over one window pixel at most where the scale is
// not a whole number, so that no pixel comes out a window pixel wider than its neighbour as
// nearest-neighbour makes it. Smaller than the source, each window pixel the nearest one.
void sharp_scale(const Frame& source, unsigned width, unsigned height,
                 std::vector<std::uint8_t>& rgb);

}  // namespace sim::monitor

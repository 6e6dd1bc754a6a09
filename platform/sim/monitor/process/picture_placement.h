#pragma once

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
// 640 x 480, 320 x 200 at 5 x 6 in 1600 x 1200); otherwise the 4:3 area itself, each pixel
// nearest-neighbour.
Placement place_picture(int picture_width, int picture_height, int window_width, int window_height);

}  // namespace sim::monitor

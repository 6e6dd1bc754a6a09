#include "sim/monitor/process/picture_placement.h"

namespace sim::monitor {

Placement place_picture(int picture_width, int picture_height, int window_width,
                        int window_height) {
  if (picture_width <= 0 || picture_height <= 0 || window_width <= 0 || window_height <= 0) {
    return Placement{};
  }
  // The largest 4:3 area inside the window.
  int width = window_width;
  int height = window_width * 3 / 4;
  if (height > window_height) {
    height = window_height;
    width = window_height * 4 / 3;
  }
  // Whole multiples across (sx) and down (sy) in the 4:3 shape: 3 * sx * w == 4 * sy * h.
  for (int down = height / picture_height; down >= 1; --down) {
    const long across_times = 4L * down * picture_height;
    if (across_times % (3L * picture_width) != 0) {
      continue;
    }
    const int across = static_cast<int>(across_times / (3L * picture_width));
    if (across * picture_width <= width) {
      width = across * picture_width;
      height = down * picture_height;
      break;
    }
  }
  return Placement{(window_width - width) / 2, (window_height - height) / 2, width, height};
}

}  // namespace sim::monitor

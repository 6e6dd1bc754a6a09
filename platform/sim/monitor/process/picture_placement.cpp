#include "sim/monitor/process/picture_placement.h"

#include <algorithm>
#include <cstring>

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

namespace sim::monitor {
namespace {

// One axis of the sharp scaler: the source pixel a window pixel begins in, and its share of the
// window pixel in 256ths; the rest is the next source pixel's.
struct Tap {
  unsigned first = 0;
  unsigned share = 256;
};

std::vector<Tap> taps(unsigned source, unsigned window) {
  std::vector<Tap> axis(window);
  for (unsigned i = 0; i < window; ++i) {
    // Window pixel i covers the source from i x source / window to (i + 1) x source / window,
    // counted here in window-sized parts of a source pixel.
    const std::uint64_t from = std::uint64_t{i} * source;
    const std::uint64_t to = from + source;
    if (source > window) {
      axis[i] =
          Tap{static_cast<unsigned>(std::min<std::uint64_t>((from + to) / 2 / window, source - 1)),
              256};
      continue;
    }
    const auto first = static_cast<unsigned>(from / window);
    const std::uint64_t first_ends = std::uint64_t{first + 1} * window;
    axis[i] = to <= first_ends || first + 1 >= source
                  ? Tap{first, 256}
                  : Tap{first, static_cast<unsigned>((first_ends - from) * 256 / source)};
  }
  return axis;
}

}  // namespace

void first_window_size(int width, int height, int room_width, int room_height, int& window_width,
                       int& window_height) {
  // Whole multiples of 3 lines and 4 pixels across, so that the window is 4:3 exactly.
  const auto up_to_three = [](int lines) { return (lines + 2) / 3 * 3; };
  int lines = up_to_three(2 * height);
  if (room_height > 0 && lines > room_height) {
    lines = up_to_three(height) <= room_height ? up_to_three(height) : room_height / 3 * 3;
  }
  if (room_width > 0 && lines / 3 * 4 > room_width) {
    lines = room_width / 4 * 3;
  }
  window_height = std::max(lines, width > 0 && height > 0 ? 3 : 0);
  window_width = window_height / 3 * 4;
}

void sharp_scale(const Frame& source, unsigned width, unsigned height,
                 std::vector<std::uint8_t>& rgb) {
  if (source.width == 0 || source.height == 0 || width == 0 || height == 0) {
    rgb.assign(std::size_t{width} * height * 3, 0);
    return;
  }
  // Every byte is written below: the buffer kept from the frame before is not cleared first.
  rgb.resize(std::size_t{width} * height * 3);
  const std::vector<Tap> across = taps(source.width, width);
  const std::vector<Tap> down = taps(source.height, height);
  const std::size_t source_row = std::size_t{source.width} * 3;
  std::vector<std::uint8_t> blended(source_row);
  const std::size_t out_row = std::size_t{width} * 3;
  for (unsigned y = 0; y < height; ++y) {
    const Tap row = down[y];
    if (y > 0 && row.first == down[y - 1].first && row.share == down[y - 1].share) {
      // The same source line in the same share as the row above (a line shown on several rows):
      // its scaled row again.
      std::memcpy(&rgb[y * out_row], &rgb[(y - 1) * out_row], out_row);
      continue;
    }
    const std::uint8_t* line = &source.rgb[row.first * source_row];
    if (row.share != 256) {
      // The two source lines this window row straddles, in their shares.
      const std::uint8_t* next = line + source_row;
      for (std::size_t i = 0; i < source_row; ++i) {
        blended[i] = static_cast<std::uint8_t>(
            (line[i] * row.share + next[i] * (256 - row.share) + 128) >> 8);
      }
      line = blended.data();
    }
    std::uint8_t* out = &rgb[std::size_t{y} * width * 3];
    for (unsigned x = 0; x < width; ++x, out += 3) {
      const Tap column = across[x];
      const std::uint8_t* pixel = line + std::size_t{column.first} * 3;
      if (column.share == 256) {
        out[0] = pixel[0];
        out[1] = pixel[1];
        out[2] = pixel[2];
      } else {
        for (unsigned c = 0; c < 3; ++c) {
          out[c] = static_cast<std::uint8_t>(
              (pixel[c] * column.share + pixel[c + 3] * (256 - column.share) + 128) >> 8);
        }
      }
    }
  }
}

}  // namespace sim::monitor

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

// `source` drawn at `width` x `height` into `pixels` (one word a pixel, 0x00RRGGBB, as the
// window's texture takes them) by a sharp scaler: each source pixel the same size, its edges
// blended over one window pixel at most where the scale is not a whole number, so that no pixel
// comes out a window pixel wider than its neighbour as nearest-neighbour makes it. Smaller than
// the source, each window pixel the nearest one. What each window pixel takes of which source
// pixels is worked out once for each size; a window row is a source line scaled across, or two
// blended.
class SharpScaler {
 public:
  // One window pixel's share of a source pixel, along one axis: the source pixel it begins in,
  // and its share of the window pixel in 256ths; the rest is the next source pixel's.
  struct Tap {
    unsigned first = 0;
    unsigned share = 256;
  };

  void scale(const Frame& source, unsigned width, unsigned height,
             std::vector<std::uint32_t>& pixels);
  // The same where `pixels` holds what the call before made of a source of the same size, and
  // `kept_lines` says which of the source's lines are as they were then (one byte a line,
  // nonzero): the window's rows made of those lines alone are left as they are.
  void scale_changes(const Frame& source, unsigned width, unsigned height,
                     const std::vector<std::uint8_t>& kept_lines,
                     std::vector<std::uint32_t>& pixels);

 private:
  // Columns in a row: `whole` columns of source pixel `first`, then, unless `share` is 256, one
  // with `share` 256ths of it and the rest of the next.
  struct Run {
    unsigned first = 0;
    unsigned whole = 0;
    unsigned share = 256;
  };
  // A source line scaled across, and where.
  struct Kept {
    unsigned line = 0;
    const std::uint32_t* at = nullptr;
  };

  void size_for(unsigned source_width, unsigned source_height, unsigned width, unsigned height);
  // Source line `line` scaled across into `into` (a row of the window's, or one of the scaler's
  // own when null), or where it was scaled already; the last two lines scaled are kept while
  // the rows that take them are drawn.
  const std::uint32_t* scaled_line(const Frame& source, unsigned line, std::uint32_t* into);
  void scale_rows(const Frame& source, const std::uint8_t* kept_lines,
                  std::vector<std::uint32_t>& pixels);

  unsigned source_width_ = 0;
  unsigned source_height_ = 0;
  unsigned width_ = 0;
  unsigned height_ = 0;
  std::vector<Run> runs_;
  std::vector<Tap> down_;
  std::vector<std::uint32_t> words_;      // a source line, a word a pixel
  std::vector<std::uint32_t> scaled_[2];  // two source lines scaled across
  Kept kept_[2];
  unsigned next_slot_ = 0;
};

// The same by a scaler of its own.
inline void sharp_scale(const Frame& source, unsigned width, unsigned height,
                        std::vector<std::uint32_t>& pixels) {
  SharpScaler().scale(source, width, height, pixels);
}

}  // namespace sim::monitor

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

using Tap = SharpScaler::Tap;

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

// Two pixels' words blended channel by channel, `share` 256ths of the first: red and blue in one
// multiplication, sixteen bits apart so that neither carries into the other, green in another.
std::uint32_t blend(std::uint32_t first, std::uint32_t second, unsigned share) {
  const unsigned rest = 256 - share;
  const std::uint32_t red_blue =
      ((first & 0xFF00FFu) * share + (second & 0xFF00FFu) * rest + 0x800080u) >> 8 & 0xFF00FFu;
  const std::uint32_t green =
      ((first & 0x00FF00u) * share + (second & 0x00FF00u) * rest + 0x008000u) >> 8 & 0x00FF00u;
  return red_blue | green;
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

void SharpScaler::size_for(unsigned source_width, unsigned source_height, unsigned width,
                           unsigned height) {
  if (source_width != source_width_ || width != width_) {
    // The columns as runs: those wholly in one source pixel, then the one (if any) that
    // straddles it and the next.
    runs_.clear();
    bool closed = true;
    for (const Tap column : taps(source_width, width)) {
      if (closed || runs_.back().first != column.first) {
        runs_.push_back(Run{column.first, 0, 256});
      }
      if (column.share == 256) {
        ++runs_.back().whole;
        closed = false;
      } else {
        runs_.back().share = column.share;
        closed = true;
      }
    }
    words_.resize(source_width);
    for (std::vector<std::uint32_t>& scaled : scaled_) {
      scaled.resize(width);
    }
  }
  if (source_height != source_height_ || height != height_) {
    down_ = taps(source_height, height);
  }
  source_width_ = source_width;
  source_height_ = source_height;
  width_ = width;
  height_ = height;
}

const std::uint32_t* SharpScaler::scaled_line(const Frame& source, unsigned line,
                                              std::uint32_t* into) {
  for (unsigned slot = 0; slot < 2; ++slot) {
    if (kept_[slot].at != nullptr && kept_[slot].line == line) {
      next_slot_ = slot ^ 1;  // the other line makes room
      return kept_[slot].at;
    }
  }
  const unsigned slot = next_slot_;
  next_slot_ ^= 1;
  std::uint32_t* out = into != nullptr ? into : scaled_[slot].data();
  kept_[slot] = Kept{line, out};
  const std::uint8_t* rgb = &source.rgb[std::size_t{line} * source.width * 3];
  for (unsigned x = 0; x < source.width; ++x, rgb += 3) {
    words_[x] = std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
  }
  for (const Run& run : runs_) {
    const std::uint32_t word = words_[run.first];
    for (unsigned column = 0; column < run.whole; ++column) {
      *out++ = word;
    }
    if (run.share != 256) {
      *out++ = blend(word, words_[run.first + 1], run.share);
    }
  }
  return kept_[slot].at;
}

void SharpScaler::scale(const Frame& source, unsigned width, unsigned height,
                        std::vector<std::uint32_t>& pixels) {
  if (source.width == 0 || source.height == 0 || width == 0 || height == 0) {
    pixels.assign(std::size_t{width} * height, 0);
    return;
  }
  // Every word is written below: the buffer kept from the frame before is not cleared first.
  pixels.resize(std::size_t{width} * height);
  size_for(source.width, source.height, width, height);
  scale_rows(source, nullptr, pixels);
}

void SharpScaler::scale_changes(const Frame& source, unsigned width, unsigned height,
                                const std::vector<std::uint8_t>& kept_lines,
                                std::vector<std::uint32_t>& pixels) {
  const bool as_before = source.width == source_width_ && source.height == source_height_ &&
                         width == width_ && height == height_ &&
                         pixels.size() == std::size_t{width} * height &&
                         kept_lines.size() == source.height && width > 0 && height > 0;
  if (!as_before) {
    scale(source, width, height, pixels);
    return;
  }
  scale_rows(source, kept_lines.data(), pixels);
}

void SharpScaler::scale_rows(const Frame& source, const std::uint8_t* kept_lines,
                             std::vector<std::uint32_t>& pixels) {
  const unsigned width = width_;
  kept_[0] = kept_[1] = Kept{};
  for (unsigned y = 0; y < height_; ++y) {
    std::uint32_t* out = &pixels[std::size_t{y} * width];
    const Tap row = down_[y];
    if (kept_lines != nullptr && kept_lines[row.first] != 0 &&
        (row.share == 256 || kept_lines[row.first + 1] != 0)) {
      continue;  // made of lines as they were: the row as it was
    }
    if (y > 0 && row.first == down_[y - 1].first && row.share == down_[y - 1].share) {
      // The same source line in the same share as the row above (a line shown on several rows).
      std::memcpy(out, out - width, std::size_t{width} * sizeof *out);
      continue;
    }
    if (row.share == 256) {
      // Scaled into the row itself, unless a row before has it already.
      const std::uint32_t* line = scaled_line(source, row.first, out);
      if (line != out) {
        std::memcpy(out, line, std::size_t{width} * sizeof *out);
      }
      continue;
    }
    // The two source lines this window row straddles, in their shares, byte by byte.
    const auto* a = reinterpret_cast<const std::uint8_t*>(scaled_line(source, row.first, nullptr));
    const auto* b =
        reinterpret_cast<const std::uint8_t*>(scaled_line(source, row.first + 1, nullptr));
    auto* mixed = reinterpret_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < std::size_t{width} * sizeof *out; ++i) {
      mixed[i] =
          static_cast<std::uint8_t>((a[i] * row.share + b[i] * (256 - row.share) + 128) >> 8);
    }
  }
}

}  // namespace sim::monitor

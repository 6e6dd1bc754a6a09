#pragma once

// Helpers of the video mode and display operation tests: the machine's trace with what depends on
// the raster's position taken out, the adapter's state as the model holds it, and colours as a
// rendered frame shows them. Header only, so that the other tests of this folder carry none of it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ports.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "test_support/test_palette.h"

namespace modes_test {

inline bool is_input_status_read(const std::string& line) {
  return line.starts_with("in 0x3da ");
}

// The trace events since the previous call, times taken off. A read of input status 1 shows
// where the raster was, which a table cannot say: its value is dropped, and a run of such reads
// (a wait) is one line "in 0x3da". Window access counts are checked apart and left out.
inline std::vector<std::string> port_events() {
  std::vector<std::string> events;
  for (const std::string& line : sim::testing::take_trace_events()) {
    if (line.starts_with("window ")) {
      continue;
    }
    const bool after_status_read = !events.empty() && events.back() == "in 0x3da";
    if (is_input_status_read(line) || (after_status_read && line.starts_with("repeat "))) {
      if (!after_status_read) {
        events.push_back("in 0x3da");
      }
      continue;
    }
    events.push_back(line);
  }
  return events;
}

// A colour index as the rendered frame shows it: the DAC's six bits widened to eight.
inline sim::Frame::Rgb shown_colour(std::uint8_t index) {
  return test_support::shown(sim::testing::adapter().dac().colours[index]);
}

// The pixel (x, y) of the picture at plane offset `base` with rows of `row_bytes` bytes, as the
// unchained modes address it.
inline void set_pixel(std::uint32_t base, std::uint32_t row_bytes, std::uint32_t x, std::uint32_t y,
                      std::uint8_t colour) {
  sim::testing::adapter().memory().set_plane_byte(x % 4, base + y * row_bytes + x / 4, colour);
}

}  // namespace modes_test

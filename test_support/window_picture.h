#pragma once

// What the monitor's window shows, read back from the X server as the machine's own pictures: the
// screen (border and picture) it scales to the window, and the mode's picture in it.

#include <cstdint>
#include <string>

#include "sim/display/picture.h"
#include "test_support/x_server.h"

namespace test_support {

// The window's image as the screen of `width` x `height` it shows: the monitor scales the screen,
// border and picture, to the 4:3 window, each screen pixel the same size with its edges blended
// over one window pixel at most; at the window's first size a screen pixel is two window rows and
// more than two window pixels across, so its middle is its own colour.
inline sim::Frame screen_in_window(const x_test::Image& image, unsigned width, unsigned height) {
  sim::Frame screen;
  screen.width = width;
  screen.height = height;
  screen.rgb.assign(std::size_t(width) * height * 3, 0);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const x_test::Image::Rgb shown =
          image.pixel(int((2 * x + 1) * unsigned(image.width) / (2 * width)),
                      int((2 * y + 1) * unsigned(image.height) / (2 * height)));
      std::uint8_t* p = &screen.rgb[(std::size_t(y) * width + x) * 3];
      p[0] = shown.red;
      p[1] = shown.green;
      p[2] = shown.blue;
    }
  }
  return screen;
}

// The mode's picture at its own size in the window's image, where `layout` (the adapter's screen
// of the mode) says it lies.
inline sim::Frame mode_picture_in_window(const x_test::Image& image, const sim::Screen& layout) {
  sim::Screen shown = layout;
  shown.frame = screen_in_window(image, layout.frame.width, layout.frame.height);
  return shown.mode_picture();
}

// Where `shown` differs from `expected`, of the same size: "" or the first pixel that does.
inline std::string first_pixel_difference(const sim::Frame& shown, const sim::Frame& expected) {
  const auto text = [](const sim::Frame::Rgb& rgb) {
    return std::to_string(rgb.red) + " " + std::to_string(rgb.green) + " " +
           std::to_string(rgb.blue);
  };
  for (unsigned y = 0; y < expected.height; ++y) {
    for (unsigned x = 0; x < expected.width; ++x) {
      if (!(shown.pixel(x, y) == expected.pixel(x, y))) {
        return "pixel " + std::to_string(x) + ", " + std::to_string(y) + ": " +
               text(shown.pixel(x, y)) + " for " + text(expected.pixel(x, y));
      }
    }
  }
  return "";
}

}  // namespace test_support

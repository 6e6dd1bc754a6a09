#pragma once

// A PNG file read back as the picture's RGB pixels, for the tests of what the machine wrote.

#include <png.h>

#include <string>

#include "sim/display/picture.h"

namespace test_support {

// The picture in `path`, three bytes a pixel; width and height 0 when it cannot be read.
inline sim::Frame read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  sim::Frame frame;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    return frame;
  }
  image.format = PNG_FORMAT_RGB;
  frame.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, frame.rgb.data(), 0, nullptr) == 0) {
    return sim::Frame{};
  }
  frame.width = image.width;
  frame.height = image.height;
  return frame;
}

}  // namespace test_support

// blitmark-picture-diff: compares a picture a program drew with the one expected, for the picture
// tests of programs built on the library (blitmark_add_picture_test).
//
//   blitmark-picture-diff <expected.png> <actual.png> <difference.png>
//
// Status 0 when every pixel is the same. Otherwise status 1, one line on standard output that
// says how many pixels differ and the first of them, and the difference written: each pixel that
// differs in red, the others as the expected picture has them at a quarter of their brightness,
// so the places stand out and can still be found in it. Status 2 when a picture cannot be read
// or the difference cannot be written, with the reason on standard error; a picture of more than
// 4096 x 4096 pixels, far more than any frame of a VGA, is not read, since its header alone would
// have the comparison take gigabytes.

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The most pixels a picture compared may have: its header is read before any of its data, and a
// file of a few bytes can claim billions.
constexpr unsigned long long most_pixels = 4096ull * 4096ull;

struct Picture {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<png_byte> rgb;  // three bytes a pixel, row by row
};

bool read_picture(const char* path, Picture& picture, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path) == 0) {
    error = image.message;
    return false;
  }
  if (static_cast<unsigned long long>(image.width) * image.height > most_pixels) {
    error = "a picture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
            ", more than the 4096 x 4096 pixels this compares";
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  picture.width = image.width;
  picture.height = image.height;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    error = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool write_picture(const char* path, const Picture& picture, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&image, path, 0, picture.rgb.data(), 0, nullptr) == 0) {
    error = image.message;
    return false;
  }
  return true;
}

std::string colour(const png_byte* pixel) {
  char text[8] = {};
  std::snprintf(text, sizeof text, "#%02x%02x%02x", pixel[0], pixel[1], pixel[2]);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: blitmark-picture-diff <expected.png> <actual.png> <difference.png>\n",
               stderr);
    return 2;
  }
  Picture expected;
  Picture actual;
  std::string error;
  for (const auto& [path, picture] : {std::pair{argv[1], &expected}, {argv[2], &actual}}) {
    if (!read_picture(path, *picture, error)) {
      std::fprintf(stderr, "blitmark-picture-diff: cannot read %s: %s\n", path, error.c_str());
      return 2;
    }
  }
  if (expected.width != actual.width || expected.height != actual.height) {
    std::printf("the picture is %u x %u, the one expected %u x %u\n", actual.width, actual.height,
                expected.width, expected.height);
    return 1;
  }

  Picture difference = expected;
  std::size_t differing = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < expected.rgb.size(); i += 3) {
    png_byte* out = &difference.rgb[i];
    if (std::memcmp(&expected.rgb[i], &actual.rgb[i], 3) == 0) {
      out[0] = static_cast<png_byte>(out[0] / 4);
      out[1] = static_cast<png_byte>(out[1] / 4);
      out[2] = static_cast<png_byte>(out[2] / 4);
      continue;
    }
    if (differing++ == 0) {
      first = i / 3;
    }
    out[0] = 255;
    out[1] = 0;
    out[2] = 0;
  }
  if (differing == 0) {
    return 0;
  }
  if (!write_picture(argv[3], difference, error)) {
    std::fprintf(stderr, "blitmark-picture-diff: cannot write %s: %s\n", argv[3], error.c_str());
    return 2;
  }
  const unsigned x = static_cast<unsigned>(first % expected.width);
  const unsigned y = static_cast<unsigned>(first / expected.width);
  std::printf("%zu of %zu pixels differ, the first at (%u, %u): %s expected, %s drawn\n", differing,
              expected.rgb.size() / 3, x, y, colour(&expected.rgb[first * 3]).c_str(),
              colour(&actual.rgb[first * 3]).c_str());
  return 1;
}

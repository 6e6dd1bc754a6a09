#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "sim/vga/picture.h"

namespace sim {

namespace {

struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file != nullptr)
      std::fclose(file);
  }
};

}  // namespace

bool write_png(const Frame& frame, const char* path) {
  if (frame.width == 0 || frame.height == 0)
    return false;
  FileCloser out{std::fopen(path, "wb")};
  if (out.file == nullptr)
    return false;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr)
    return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, out.file);
  png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (unsigned row = 0; row < frame.height; ++row) {
    png_write_row(png, &frame.rgb[std::size_t{row} * frame.width * 3]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::FILE* file = out.file;
  out.file = nullptr;
  return std::fclose(file) == 0;
}

}  // namespace sim

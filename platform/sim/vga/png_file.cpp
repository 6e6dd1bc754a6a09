#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include "sim/output_file.h"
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

// libpng's own write function takes no note of errno; this one keeps the reason of the first
// failed write for the caller.
struct PngOutput {
  std::FILE* file;
  volatile int error;  // set between the setjmp and the longjmp
};

void write_to_file(png_structp png, png_bytep data, png_size_t length) {
  auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, output->file) != length) {
    output->error = errno != 0 ? errno : EIO;
    png_error(png, "write error");
  }
}

void flush_file(png_structp png) {
  auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
  std::fflush(output->file);
}

}  // namespace

// On failure errno holds the reason: ENXIO for a FIFO that nobody reads.
bool write_png(const Frame& frame, const char* path) {
  if (frame.width == 0 || frame.height == 0) {
    errno = EINVAL;
    return false;
  }
  const int fd = open_output_file(path);
  if (fd < 0)
    return false;
  FileCloser out{fdopen(fd, "wb")};
  if (out.file == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  const BrokenPipeQuiet quiet;  // a FIFO's reader that goes away must not end the program

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    errno = ENOMEM;
    return false;
  }
  PngOutput output{out.file, 0};
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    errno = output.error != 0 ? output.error : ENOMEM;
    return false;
  }
  png_set_write_fn(png, &output, write_to_file, flush_file);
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
  return std::fclose(file) == 0;  // the buffered rest is written here; errno says why not
}

}  // namespace sim

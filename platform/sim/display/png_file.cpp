#include <png.h>

#include <cerrno>
#include <csetjmp>

#include "sim/display/picture.h"
#include "sim/host/whole_file.h"

namespace sim {

namespace {

// libpng's own write function takes no note of errno; this one keeps the reason of the first
// failed write for the caller.
struct PngOutput {
  WholeFile* file;
  volatile int error;  // set between the setjmp and the longjmp
};

void write_to_file(png_structp png, png_bytep data, png_size_t length) {
  auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
  if (!output->file->write(data, length)) {
    output->error = errno != 0 ? errno : EIO;
    png_error(png, "write error");
  }
}

void flush_file(png_structp) {}

// The reason of a failure is said by the caller, once, in the machine's words: libpng says
// nothing on standard error. Its errors are the writes' own or a lack of memory.
[[noreturn]] void stop_quietly(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

}  // namespace

// On failure errno holds the reason: ENXIO for a FIFO that nobody reads. The picture appears
// whole at `path` or not at all, an earlier file of that name kept.
bool write_png(const Frame& frame, const char* path, NameGiven given) {
  if (frame.width == 0 || frame.height == 0) {
    errno = EINVAL;
    return false;
  }
  WholeFile file;
  return file.begin(path, given) && write_png(frame, file) && file.finish();
}

bool write_png(const Frame& frame, WholeFile& file) {
  if (frame.width == 0 || frame.height == 0) {
    errno = EINVAL;
    return false;
  }
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stop_quietly, ignore_warning);
  if (png == nullptr) {
    errno = ENOMEM;
    return false;
  }
  PngOutput output{&file, 0};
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
  return true;
}

}  // namespace sim

#include "sim/display/screenshots.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/display/screenshot_name.h"
#include "sim/host/output_file.h"
#include "sim/host/quoted_text.h"

namespace sim {

namespace {

// What a screenshot needs at most: the largest picture drawn (640 x 480, 3 bytes a pixel) and the
// PNG coder's buffers and compression state (some 300 KB), with room over.
constexpr std::size_t screenshot_memory_bytes = std::size_t{640} * 480 * 3 + 512 * 1024;

}  // namespace

void Screenshots::reset(const char* path) noexcept {
  const char* given = path != nullptr ? path : "";
  const std::size_t length = std::strlen(given);
  path_too_long_ = length >= sizeof path_;
  const std::size_t kept = path_too_long_ ? sizeof path_ - 1 : length;
  std::memcpy(path_, given, kept);
  path_[kept] = '\0';
  written_ = 0;  // the first picture of each power-on gets the name as given
}

int Screenshots::next_name(char* name, std::size_t size) noexcept {
  ++written_;
  if (path_too_long_ || !numbered_screenshot_name(path_, written_, name, size)) {
    return ENAMETOOLONG;
  }
  // The memory is asked for first, as one block: a process so short of it may not even have the
  // room to throw std::bad_alloc, which ends it. (Volatile, so that the compiler keeps the
  // asking.)
  void* volatile room = std::malloc(screenshot_memory_bytes);
  if (room == nullptr) {
    return ENOMEM;
  }
  std::free(room);
  return 0;
}

void Screenshots::say_not_written(const char* name, int error) const noexcept {
  std::fprintf(stderr, "blitmark: cannot write the screenshot %s (%s)\n",
               QuotedPath(name[0] != '\0' ? name : path_).c_str(),
               error != no_picture ? output_error_text(error, name) : "no picture on display");
}

}  // namespace sim

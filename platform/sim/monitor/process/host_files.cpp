/*
 * Numbers host files from 1 until a name is free. One function only looks a name up and reserves
 * nothing; the other writes the picture first, unnamed, then tries names until one is taken for
 * it.
 */
#include "sim/monitor/process/host_files.h"

#include <sys/stat.h>

#include <cerrno>

#include "sim/host/whole_file.h"

namespace sim::monitor {
namespace {

std::string numbered(const std::string& program, unsigned number, const std::string& extension) {
  return program + "-" + std::to_string(number) + extension;
}

}  // namespace

std::string first_free_name(const std::string& program, const std::string& extension) {
  for (unsigned number = 1;; ++number) {
    const std::string name = numbered(program, number, extension);
    struct stat file {};
    if (lstat(name.c_str(), &file) != 0 && errno == ENOENT) {
      return name;
    }
  }
}

std::string write_screenshot(const Frame& picture, const std::string& program) {
  WholeFile file;
  if (!file.begin_new(".") || !write_png(picture, file)) {
    return "";
  }
  for (unsigned number = 1;; ++number) {
    const std::string name = numbered(program, number, ".png");
    if (file.finish_as_new(name.c_str())) {
      return name;
    }
    // Only a name already in use leads to the next number; after another error errno stays as the
    // caller's reason.
    if (errno != EEXIST) {
      return "";
    }
  }
}

}  // namespace sim::monitor

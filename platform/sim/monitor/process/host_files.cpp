#include "sim/monitor/process/host_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  const std::string temporary = "." + program + "-" + std::to_string(getpid()) + ".png.part";
  if (!write_png(picture, temporary.c_str())) {
    const int error = errno;
    unlink(temporary.c_str());
    errno = error;
    return "";
  }
  for (unsigned number = 1;; ++number) {
    const std::string name = numbered(program, number, ".png");
    if (link(temporary.c_str(), name.c_str()) == 0) {
      unlink(temporary.c_str());
      return name;
    }
    if (errno != EEXIST) {
      const int error = errno;
      unlink(temporary.c_str());
      errno = error;
      return "";
    }
  }
}

}  // namespace sim::monitor

/*
 * Builds numbered names in the host keys' folder and saves screenshots there. A capture's name is
 * only looked up as free, while a screenshot's number is settled by the attempt to put the
 * finished file in place.
 */
#include "sim/monitor/process/host_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "sim/host/whole_file.h"

namespace sim::monitor {
namespace {

std::string numbered(const std::string& program, unsigned number, const std::string& extension) {
  return program + "-" + std::to_string(number) + extension;
}

// A name in the folder as the user names it: alone for the current directory.
std::string in_folder(const std::string& folder, const std::string& name) {
  if (folder == ".") {
    return name;
  }
  // back() needs a folder that is not empty, which host_files_folder ensures; "shots" and "shots/"
  // both give "shots/x-1.png".
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string host_files_folder() {
  const char* folder = std::getenv("BLITMARK_CAPTURE_DIR");
  return folder != nullptr && folder[0] != '\0' ? folder : ".";
}

std::string first_free_name(const std::string& program, const std::string& extension) {
  const std::string folder = host_files_folder();
  for (unsigned number = 1;; ++number) {
    const std::string name = in_folder(folder, numbered(program, number, extension));
    struct stat file {};
    // lstat does not follow links, so a dangling link still counts as a taken name.
    if (lstat(name.c_str(), &file) != 0 && errno == ENOENT) {
      return name;
    }
  }
}

std::string write_screenshot(const Frame& picture, const std::string& program) {
  const std::string folder = host_files_folder();
  WholeFile file;
  if (!file.begin_new(folder.c_str()) || !write_png(picture, file)) {
    return "";
  }
  for (unsigned number = 1;; ++number) {
    const std::string name = numbered(program, number, ".png");
    if (file.finish_as_new(name.c_str())) {
      return in_folder(folder, name);
    }
    // Only a taken name moves on to the next number, with the picture already written: if x-1.png
    // exists, x-2.png is tried.
    if (errno != EEXIST) {
      return "";
    }
  }
}

}  // namespace sim::monitor

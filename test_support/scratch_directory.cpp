/*
 * Makes a uniquely named directory, gives it the asked mode, and removes its whole tree when the
 * object ends.
 */
#include "test_support/scratch_directory.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace test_support {

namespace {

std::filesystem::path temporary_directory() {
  const char* const temporary = getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
}

}  // namespace

ScratchDirectory::ScratchDirectory() : ScratchDirectory(temporary_directory(), 0700) {}

ScratchDirectory::ScratchDirectory(const std::filesystem::path& parent, mode_t mode) {
  std::filesystem::create_directories(parent);
  std::string pattern = (parent / "blitmark-test.XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
  if (chmod(pattern.c_str(), mode) != 0) {
    // No destructor runs when a constructor throws, so the directory is removed here; errno is
    // saved because rmdir may change it.
    const int error = errno;
    rmdir(pattern.c_str());
    throw std::system_error(error, std::generic_category(), "chmod " + pattern);
  }
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // The error_code overload reports failures without throwing from the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDirectory::names() const {
  std::vector<std::string> found;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(path_)) {
    found.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order.
  std::ranges::sort(found);
  return found;
}

}  // namespace test_support

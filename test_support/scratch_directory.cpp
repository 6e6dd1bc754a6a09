#include "test_support/scratch_directory.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace test_support {

ScratchDirectory::ScratchDirectory() {
  const char* const temporary = getenv("TMPDIR");
  const std::filesystem::path base =
      temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
  std::string pattern = (base / "blitmark-test.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDirectory::names() const {
  std::vector<std::string> found;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(path_)) {
    found.push_back(entry.path().filename().string());
  }
  std::ranges::sort(found);
  return found;
}

}  // namespace test_support

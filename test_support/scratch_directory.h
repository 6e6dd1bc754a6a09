#pragma once

// A directory of a test's own: made fresh with a name no other run can take (under TMPDIR, or
// /tmp, unless told where), and removed with all it holds when the test lets go of it.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class ScratchDirectory {
 public:
  ScratchDirectory();
  // Under `parent` (made when missing), with `mode` in place of the 0700 that keeps others out.
  ScratchDirectory(const std::filesystem::path& parent, mode_t mode);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` in the directory.
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // The names in the directory, sorted.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path path_;
};

}  // namespace test_support

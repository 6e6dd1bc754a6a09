#pragma once

#include <limits.h>

#include <cstddef>

#include "sim/output_file.h"

namespace sim {

// A file that appears whole or not at all (a screenshot, a capture): it is written to a
// temporary file beside it, in the same directory, and renamed into place once complete, so a
// failure (a full disk, the file-size limit) leaves neither a partial file nor a lost earlier
// one of the same name. A name that output_place does not give as a regular file (standard
// output, a FIFO, a device) is written in place, as it cannot be replaced. A symbolic link is
// followed, and the file that it names replaced. The permissions of a file replaced are kept.
//
// No allocation: names are built in the object. One object writes one file at a time, on one
// thread at a time.
class WholeFile {
 public:
  WholeFile() = default;
  ~WholeFile();  // abandons a file not finished
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Begins the file `path`, abandoning one not finished; false with errno set when it cannot be
  // made.
  bool begin(const char* path) noexcept;

  // The open file being written, -1 when none.
  int descriptor() const noexcept { return fd_; }
  // Whether it is written in place rather than replaced at the end.
  bool in_place() const noexcept { return place_ != OutputPlace::regular_file; }
  // The name of the file being written: the temporary one (for a writer that opens the file by
  // its name and writes it itself), or the name given when in place.
  const char* writing_path() const noexcept { return writing_; }

  // Writes all `length` bytes; false with errno set. A write that fails is remembered: finish
  // then fails with it too.
  bool write(const void* data, std::size_t length) noexcept;

  // Puts the file in place: the temporary file closed and renamed over the name given. False
  // with errno set when it cannot be, and nothing changes at that name.
  bool finish() noexcept;

  // Stops and removes the temporary file; the name given is left as it was.
  void abandon() noexcept;

 private:
  int fd_ = -1;
  OutputPlace place_ = OutputPlace::regular_file;
  int write_error_ = 0;
  char target_[PATH_MAX] = {};
  char writing_[PATH_MAX] = {};
};

}  // namespace sim

#pragma once

#include <limits.h>

#include <cstddef>

#include "sim/host/output_file.h"

namespace sim {

// Whose a file's name is. A name that the user gave is followed through its symbolic links: the
// file that a link names is the one written, as every program does. A name that the program
// made up (shot-2.png after shot.png, a capture's x-2.mkv, a host key's scroller-1.png) is the
// program's own, in the user's directory: a symbolic link found there is replaced, never
// followed, so a link that someone planted cannot make the program write another file.
enum class NameGiven { by_user, by_program };

// A file that appears whole or not at all (a screenshot, a capture): written to a temporary file
// in the directory of the file it becomes, and renamed into place once complete, so a failure (a
// full disk, the file-size limit) leaves neither a partial file nor a lost earlier one of the same
// name, and two writers of one name at once each write their own, the last one finished staying
// whole. The temporary file has no name while it is written (O_TMPFILE) where the file system can
// make one so (ext4, XFS, Btrfs, tmpfs): a process that ends on the way, even by SIGKILL, leaves
// nothing. Elsewhere (NFS, FAT) it is a hidden file of an unpredictable name,
// ".<name>.partial-<random>", made anew (never one that exists, never through a link), removed on
// every failure; only a process killed on the way leaves it. Its name fits wherever the file's
// does: a name too long to take the addition gets ".blitmark.partial-<random>".
//
// A name that is not a regular file (the program's own standard output or error, a FIFO, a
// device) is written in place, as it cannot be replaced (see output_place). The permissions of a
// file replaced are kept.
//
// No allocation: names are built in the object. One object writes one file at a time, on one
// thread at a time.
class WholeFile {
 public:
  // Where the file is kept while it is written: `unnamed` where the file system can, as above;
  // `named` always as on a file system that cannot (for its tests).
  enum class Temporary { unnamed, named };

  explicit WholeFile(Temporary temporary = Temporary::unnamed) : temporary_(temporary) {}
  ~WholeFile();  // abandons a file not finished
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Begins the file `path`, abandoning one not finished; false with errno set when it cannot be
  // made.
  bool begin(const char* path, NameGiven given = NameGiven::by_user) noexcept;
  // Begins a file that is to get a name of its own in `directory`, one that names nothing yet
  // (see finish_as_new).
  bool begin_new(const char* directory) noexcept;

  // The open file being written, -1 when none.
  int descriptor() const noexcept { return fd_; }
  // Whether it is written in place rather than replaced at the end.
  bool in_place() const noexcept { return place_ != OutputPlace::regular_file; }

  // Writes all `length` bytes; false with errno set. A write that fails is remembered: finish
  // then fails with it too.
  bool write(const void* data, std::size_t length) noexcept;

  // Puts the file in place: the temporary file closed and renamed over the name given. False
  // with errno set when it cannot be, and nothing changes at that name.
  bool finish() noexcept;

  // Puts the file begun by begin_new in its directory as `name` (a name without a directory),
  // only when nothing has that name, a symbolic link included. False with errno set: EEXIST
  // when something has, and the file stays open for another name; any other reason abandons it.
  bool finish_as_new(const char* name) noexcept;

  // Stops and removes the temporary file; the name given is left as it was.
  void abandon() noexcept;

 private:
  bool open_directory(const char* path, std::size_t length) noexcept;
  bool open_temporary() noexcept;
  bool name_temporary() noexcept;
  template <typename Make>
  bool with_a_new_temporary_name(Make make) noexcept;
  bool close_file(int& error) noexcept;

  Temporary temporary_;
  int directory_fd_ = -1;
  int fd_ = -1;
  OutputPlace place_ = OutputPlace::regular_file;
  int write_error_ = 0;
  char name_[NAME_MAX + 1] = {};            // the file's name in its directory
  char temporary_name_[NAME_MAX + 1] = {};  // the temporary file's, "" while it has none
};

}  // namespace sim

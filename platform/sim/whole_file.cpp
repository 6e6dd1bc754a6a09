#include "sim/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "sim/line_writer.h"

namespace sim {

namespace {

// As many links as the kernel follows in one name before it gives ELOOP.
constexpr int most_links_followed = 40;

// Numbers the temporary files of the process, so two writers never pick the same name.
std::atomic<unsigned> temporary_files_made{0};

bool copy_name(const char* from, char* to) noexcept {
  const std::size_t length = std::strlen(from);
  if (length >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(to, from, length + 1);
  return true;
}

std::size_t directory_length(const char* path) noexcept {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
}

// The file that `path` names once its symbolic links are followed, a link to nothing yet
// included: its own name, for the temporary file to go beside it and the rename to replace it.
bool follow_links(const char* path, char* target) noexcept {
  if (!copy_name(path, target)) {
    return false;
  }
  for (int links = 0; links < most_links_followed; ++links) {
    struct stat file {};
    if (::lstat(target, &file) != 0 || !S_ISLNK(file.st_mode)) {
      return true;  // the file itself, or nothing yet
    }
    char link[PATH_MAX] = {};
    const ssize_t length = ::readlink(target, link, sizeof link - 1);
    if (length < 0) {
      return false;
    }
    if (length == static_cast<ssize_t>(sizeof link - 1)) {
      errno = ENAMETOOLONG;
      return false;
    }
    link[length] = '\0';
    // A relative link is taken from the directory that holds it.
    const std::size_t kept = link[0] == '/' ? 0 : directory_length(target);
    if (kept + static_cast<std::size_t>(length) >= PATH_MAX) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::memcpy(target + kept, link, static_cast<std::size_t>(length) + 1);
  }
  errno = ELOOP;
  return false;
}

// The name of the `number`th temporary file for `target`: ".<name>.partial-<pid>-<number>" in
// its directory, hidden from a plain listing; for a name too long to take the addition,
// ".blitmark.partial-<pid>-<number>".
bool temporary_name(const char* target, unsigned number, char* name) noexcept {
  const std::size_t directory = directory_length(target);
  const char* base = target + directory;
  char suffix[64] = {};
  LineWriter w(suffix, sizeof suffix - 1);
  w.text(".partial-").decimal(static_cast<std::uint64_t>(getpid())).text("-").decimal(number);
  const std::size_t suffix_length = w.length();
  if (1 + std::strlen(base) + suffix_length > NAME_MAX) {
    base = "blitmark";
  }
  const std::size_t base_length = std::strlen(base);
  if (directory + 1 + base_length + suffix_length >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  char* at = name;
  std::memcpy(at, target, directory);
  at += directory;
  *at++ = '.';
  std::memcpy(at, base, base_length);
  at += base_length;
  std::memcpy(at, suffix, suffix_length);
  at[suffix_length] = '\0';
  return true;
}

}  // namespace

WholeFile::~WholeFile() {
  abandon();
}

bool WholeFile::begin(const char* path) noexcept {
  abandon();
  if (path == nullptr || path[0] == '\0') {
    errno = ENOENT;
    return false;
  }
  if (output_place(path, place_) != 0) {
    return false;
  }
  if (in_place()) {
    if (!copy_name(path, target_) || !copy_name(path, writing_)) {
      return false;
    }
    fd_ = open_in_place(path, place_);
    return fd_ >= 0;
  }

  if (!follow_links(path, target_)) {
    return false;
  }
  struct stat replaced {};
  const bool replaces = ::stat(target_, &replaced) == 0;
  for (;;) {
    if (!temporary_name(target_, ++temporary_files_made, writing_)) {
      writing_[0] = '\0';
      return false;
    }
    fd_ = ::open(writing_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      break;
    }
    if (errno != EEXIST) {
      writing_[0] = '\0';
      return false;
    }
  }
  if (replaces) {
    fchmod(fd_, replaced.st_mode & 07777);  // at worst the new file has the usual permissions
  }
  return true;
}

bool WholeFile::write(const void* data, std::size_t length) noexcept {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (write_error_ != 0) {
    errno = write_error_;
    return false;
  }
  if (!write_all(fd_, data, length)) {
    write_error_ = errno;
    return false;
  }
  return true;
}

bool WholeFile::finish() noexcept {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  int error = write_error_;
  // A file system may report a failed write only when the file is closed (NFS, a quota).
  if (::close(fd_) != 0 && error == 0) {
    error = errno;
  }
  fd_ = -1;
  if (error == 0 && !in_place() && ::rename(writing_, target_) != 0) {
    error = errno;
  }
  if (error == 0) {
    writing_[0] = '\0';
  }
  abandon();
  errno = error;
  return error == 0;
}

void WholeFile::abandon() noexcept {
  const int saved_errno = errno;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!in_place() && writing_[0] != '\0') {
    ::unlink(writing_);
  }
  writing_[0] = '\0';
  target_[0] = '\0';
  write_error_ = 0;
  place_ = OutputPlace::regular_file;
  errno = saved_errno;
}

}  // namespace sim

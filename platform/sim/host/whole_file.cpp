#include "sim/host/whole_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "sim/host/line_writer.h"

namespace sim {

namespace {

// As many links as the kernel follows in one name before it gives ELOOP.
constexpr int most_links_followed = 40;

// Names tried for a temporary file before the directory is taken to be flooded with them.
constexpr int most_names_tried = 100;
constexpr char temporary_mark[] = ".partial-";
constexpr std::size_t random_letters = 12;

// Counts the temporary names made, for the rare host that gives no random bytes.
std::atomic<std::uint64_t> names_made{0};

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

// ".<name>.partial-<random>", or ".blitmark.partial-<random>" for a name too long to take the
// addition: a name that another user cannot foresee and plant anything at.
void temporary_name(const char* name, char* temporary) noexcept {
  constexpr char letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned char random[random_letters] = {};
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t mixed = static_cast<std::uint64_t>(now.tv_nsec) ^
                          (static_cast<std::uint64_t>(getpid()) << 32) ^ ++names_made;
    for (unsigned char& byte : random) {
      mixed = mixed * 6364136223846793005u + 1442695040888963407u;
      byte = static_cast<unsigned char>(mixed >> 56);
    }
  }
  const std::size_t added = 1 + (sizeof temporary_mark - 1) + random_letters;
  if (name[0] == '\0' || std::strlen(name) + added > NAME_MAX) {
    name = "blitmark";
  }
  char* at = temporary;
  *at++ = '.';
  const std::size_t length = std::strlen(name);
  std::memcpy(at, name, length);
  at += length;
  std::memcpy(at, temporary_mark, sizeof temporary_mark - 1);
  at += sizeof temporary_mark - 1;
  for (const unsigned char byte : random) {
    *at++ = letters[byte % (sizeof letters - 1)];
  }
  *at = '\0';
}

// The name by which the process reaches its open file `fd`, for linking a file without a name
// into its directory.
void name_of_descriptor(int fd, char* name, std::size_t capacity) noexcept {
  LineWriter w(name, capacity - 1);
  w.text("/proc/self/fd/").decimal(static_cast<std::uint64_t>(fd));
  name[w.length()] = '\0';
}

constexpr std::size_t descriptor_name_capacity = 32;

}  // namespace

WholeFile::~WholeFile() {
  abandon();
}

bool WholeFile::begin(const char* path, NameGiven given) noexcept {
  abandon();
  if (path == nullptr || path[0] == '\0') {
    errno = ENOENT;
    return false;
  }
  char target[PATH_MAX] = {};
  if (given == NameGiven::by_user) {
    if (output_place(path, place_) != 0 || (!in_place() && !follow_links(path, target))) {
      return false;
    }
  } else {
    // Only the name itself: a link there is the program's to replace.
    struct stat file {};
    if (::lstat(path, &file) != 0) {
      if (errno != ENOENT) {
        return false;
      }
    } else if (!S_ISLNK(file.st_mode) && output_place(path, place_) != 0) {
      return false;
    }
    if (!in_place() && !copy_name(path, target)) {
      return false;
    }
  }
  if (in_place()) {
    fd_ = open_in_place(path, place_);
    return fd_ >= 0;
  }

  const std::size_t directory = directory_length(target);
  const char* name = target + directory;
  if (name[0] == '\0') {
    errno = EISDIR;
    return false;
  }
  if (std::strlen(name) > NAME_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(name_, name, std::strlen(name) + 1);
  if (!open_directory(target, directory) || !open_temporary()) {
    abandon();
    return false;
  }
  struct stat replaced {};
  if (::fstatat(directory_fd_, name_, &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(replaced.st_mode)) {
    // The permissions alone: a setuid, setgid or sticky bit kept on a file that this process
    // (root's, perhaps) now owns would hand its rights to whoever runs it. At worst the new file
    // has the usual permissions.
    fchmod(fd_, replaced.st_mode & 0777);
  }
  return true;
}

bool WholeFile::begin_new(const char* directory) noexcept {
  abandon();
  if (directory == nullptr || directory[0] == '\0') {
    errno = ENOENT;
    return false;
  }
  if (!open_directory(directory, std::strlen(directory)) || !open_temporary()) {
    abandon();
    return false;
  }
  return true;
}

bool WholeFile::open_directory(const char* path, std::size_t length) noexcept {
  char directory[PATH_MAX] = ".";
  if (length > 0) {
    if (length >= PATH_MAX) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::memcpy(directory, path, length);
    directory[length] = '\0';
  }
  directory_fd_ = ::open(directory, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return directory_fd_ >= 0;
}

// Makes `make` a new random temporary name at a time until one is free (it fails with EEXIST
// while the name is taken); false with errno set when none could be had.
template <typename Make>
bool WholeFile::with_a_new_temporary_name(Make make) noexcept {
  for (int tries = 0; tries < most_names_tried; ++tries) {
    temporary_name(name_, temporary_name_);
    if (make()) {
      return true;
    }
    temporary_name_[0] = '\0';
    if (errno != EEXIST) {
      return false;
    }
  }
  errno = EEXIST;
  return false;
}

bool WholeFile::open_temporary() noexcept {
  if (temporary_ == Temporary::unnamed) {
    fd_ = ::openat(directory_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      // It is linked into place through /proc: without /proc, a file with a name serves.
      char linked[descriptor_name_capacity] = {};
      name_of_descriptor(fd_, linked, sizeof linked);
      struct stat file {};
      if (::lstat(linked, &file) == 0) {
        return true;
      }
      ::close(fd_);
      fd_ = -1;
    }
  }
  return with_a_new_temporary_name([this] {
    fd_ = ::openat(directory_fd_, temporary_name_,
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd_ >= 0;
  });
}

// Gives the file without a name a temporary one, for the rename.
bool WholeFile::name_temporary() noexcept {
  char linked[descriptor_name_capacity] = {};
  name_of_descriptor(fd_, linked, sizeof linked);
  return with_a_new_temporary_name([&] {
    return ::linkat(AT_FDCWD, linked, directory_fd_, temporary_name_, AT_SYMLINK_FOLLOW) == 0;
  });
}

// Closes the file, `error` set to why when it had none yet. A file system may report a failed
// write only when the file is closed (NFS, a quota).
bool WholeFile::close_file(int& error) noexcept {
  if (::close(fd_) != 0 && error == 0) {
    error = errno;
  }
  fd_ = -1;
  return error == 0;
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
  if (fd_ < 0 || (!in_place() && name_[0] == '\0')) {
    abandon();
    errno = EBADF;
    return false;
  }
  int error = write_error_;
  if (error == 0 && !in_place() && temporary_name_[0] == '\0' && !name_temporary()) {
    error = errno;
  }
  close_file(error);
  if (error == 0 && !in_place() &&
      ::renameat(directory_fd_, temporary_name_, directory_fd_, name_) != 0) {
    error = errno;
  }
  if (error == 0) {
    temporary_name_[0] = '\0';  // it is the file now
  }
  abandon();
  errno = error;
  return error == 0;
}

bool WholeFile::finish_as_new(const char* name) noexcept {
  if (fd_ < 0 || in_place()) {
    abandon();
    errno = EBADF;
    return false;
  }
  int error = write_error_;
  if (error == 0 && (std::strchr(name, '/') != nullptr || std::strlen(name) > NAME_MAX)) {
    error = std::strchr(name, '/') != nullptr ? EINVAL : ENAMETOOLONG;
  }
  if (error == 0) {
    // A link made anew never replaces what is at its name and never follows a link there.
    char linked[descriptor_name_capacity] = {};
    name_of_descriptor(fd_, linked, sizeof linked);
    const bool made = temporary_name_[0] == '\0'
                          ? ::linkat(AT_FDCWD, linked, directory_fd_, name, AT_SYMLINK_FOLLOW) == 0
                          : ::linkat(directory_fd_, temporary_name_, directory_fd_, name, 0) == 0;
    if (!made && errno == EEXIST) {
      return false;  // kept for another name
    }
    if (!made) {
      error = errno;
    }
  }
  if (error == 0 && !close_file(error)) {
    ::unlinkat(directory_fd_, name, 0);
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
  if (temporary_name_[0] != '\0' && directory_fd_ >= 0) {
    ::unlinkat(directory_fd_, temporary_name_, 0);
  }
  if (directory_fd_ >= 0) {
    ::close(directory_fd_);
    directory_fd_ = -1;
  }
  temporary_name_[0] = '\0';
  name_[0] = '\0';
  write_error_ = 0;
  place_ = OutputPlace::regular_file;
  errno = saved_errno;
}

}  // namespace sim

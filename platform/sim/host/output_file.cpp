#include "sim/host/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>

namespace sim {

namespace {

// The standard output or standard error that `file` is, when the program can write to it;
// -1 for neither. A stream that the program was started without is held read-only on
// /dev/null, and is not taken for that device.
int standard_stream_of(const struct stat& file) noexcept {
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || fstat(fd, &stream) != 0) {
      continue;
    }
    if (stream.st_dev == file.st_dev && stream.st_ino == file.st_ino) {
      return fd;
    }
  }
  return -1;
}

// Opens `path` with `flags`, without waiting for a FIFO's reader, and makes the descriptor block.
int open_without_waiting(const char* path, int flags) noexcept {
  const int fd = ::open(path, flags | O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    return -1;
  }
  // Non-blocking only for the open: the writes wait for a slow reader, as any writer's do.
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

int output_place(const char* path, OutputPlace& place) noexcept {
  struct stat file {};
  if (::stat(path, &file) != 0) {
    if (errno != ENOENT) {
      return -1;
    }
    place = OutputPlace::regular_file;
    return 0;
  }
  if (standard_stream_of(file) >= 0) {
    place = OutputPlace::standard_stream;
  } else if (!S_ISREG(file.st_mode)) {
    place = OutputPlace::special_file;
  } else {
    place = OutputPlace::regular_file;
  }
  return 0;
}

int open_in_place(const char* path, OutputPlace place) noexcept {
  if (place == OutputPlace::standard_stream) {
    struct stat file {};
    const int stream = ::stat(path, &file) == 0 ? standard_stream_of(file) : -1;
    if (stream >= 0) {
      // A descriptor of its own on the same open file: it shares the offset, so each writer
      // goes on after the other, and closing it leaves the program's stream open.
      return fcntl(stream, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    }
  }
  return open_without_waiting(path, 0);
}

int open_output_file(const char* path) noexcept {
  OutputPlace place = OutputPlace::regular_file;
  if (output_place(path, place) != 0) {
    return -1;
  }
  if (place != OutputPlace::regular_file) {
    return open_in_place(path, place);
  }
  return open_without_waiting(path, O_CREAT | O_TRUNC);
}

bool write_all(int fd, const void* data, std::size_t length) noexcept {
  const WriteSignalsQuiet quiet;
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

const char* output_error_text(int error, const char* path) noexcept {
  struct stat file {};
  if (error == ENXIO && ::stat(path, &file) == 0 && S_ISFIFO(file.st_mode)) {
    return "a FIFO that nobody reads";
  }
  return std::strerror(error);
}

WriteSignalsQuiet::WriteSignalsQuiet() noexcept {
  sigset_t pending{};
  sigpending(&pending);
  sigemptyset(&taken_);
  for (const int signal : {SIGPIPE, SIGXFSZ}) {
    if (sigismember(&pending, signal) != 1) {
      sigaddset(&taken_, signal);
    }
  }
  sigset_t held{};
  sigemptyset(&held);
  sigaddset(&held, SIGPIPE);
  sigaddset(&held, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &held, &before_);
}

WriteSignalsQuiet::~WriteSignalsQuiet() {
  // A signal raised by a write in between is this thread's own and is taken here; one that was
  // already waiting before is left for its delivery.
  const int saved_errno = errno;
  const timespec now{};
  while (sigtimedwait(&taken_, nullptr, &now) > 0) {
  }
  errno = saved_errno;
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace sim

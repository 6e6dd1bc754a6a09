#include "sim/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace sim {

int open_output_file(const char* path) noexcept {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    return -1;
  }
  // Non-blocking only for the open: the writes wait for a slow reader, as any writer's do.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

const char* output_error_text(int error) noexcept {
  if (error == ENXIO) {
    return "a FIFO that nobody reads";
  }
  return std::strerror(error);
}

namespace {

sigset_t broken_pipe_signal() noexcept {
  sigset_t set{};
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

}  // namespace

BrokenPipeQuiet::BrokenPipeQuiet() noexcept {
  sigset_t pending{};
  sigpending(&pending);
  was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  const sigset_t pipe_signal = broken_pipe_signal();
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before_);
}

BrokenPipeQuiet::~BrokenPipeQuiet() {
  // A SIGPIPE raised by a write in between is this thread's own and is taken here; one that was
  // already waiting before is left for its delivery.
  if (!was_pending_) {
    const int saved_errno = errno;
    const sigset_t pipe_signal = broken_pipe_signal();
    const timespec now{};
    while (sigtimedwait(&pipe_signal, nullptr, &now) == SIGPIPE) {
    }
    errno = saved_errno;
  }
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace sim

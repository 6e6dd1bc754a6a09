#include "sim/terminal/terminal_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace sim {

TerminalLock::Claim TerminalLock::claim() noexcept {
  if (fd_ >= 0) {
    return Claim::held;
  }
  char device[256] = {};
  if (ttyname_r(STDIN_FILENO, device, sizeof device) != 0) {
    return Claim::not_lockable;
  }
  // O_NONBLOCK: opening a terminal line never waits for a carrier. O_NOCTTY: a run without a
  // controlling terminal does not get this one as its own.
  const int fd = open(device, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return Claim::not_lockable;
  }
  int locked = -1;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    fd_ = fd;
    return Claim::held;
  }
  const bool another = errno == EWOULDBLOCK;
  close(fd);
  return another ? Claim::another_run : Claim::not_lockable;
}

void TerminalLock::release() noexcept {
  if (fd_ >= 0) {
    // Unlocked before the close: a forked child that has not exec'd may hold the same open file.
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
  }
}

void TerminalLock::leave_to_parent() noexcept {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

}  // namespace sim

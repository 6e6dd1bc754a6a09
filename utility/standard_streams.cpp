/*
 * Guards the output at both ends of a run: closed descriptors are filled before other files are
 * opened, and stdio's buffer is flushed and its error flag checked after printing.
 */
#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

void hold_closed_standard_streams() {
  // Opened the wrong way round: standard input write-only, the outputs read-only.
  const int wrong_way[3] = {O_WRONLY, O_RDONLY, O_RDONLY};
  // Ascending order matters: open gives the lowest free number, which is then normally fd itself.
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int held = open("/dev/null", wrong_way[fd]);
      if (held >= 0 && held != fd) {
        dup2(held, fd);
        close(held);
      }
    }
  }
}

bool deliver_standard_output(const char* what) {
  // Cleared so that a loss flagged by an earlier write is not given a stale reason.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && std::ferror(stdout) == 0) {
    return true;
  }
  if (error != 0) {
    std::fprintf(stderr, "blitmark: cannot write %s to standard output (%s)\n", what,
                 std::strerror(error));
  } else {
    std::fprintf(stderr, "blitmark: cannot write %s to standard output\n", what);
  }
  return false;
}

int finish_standard_output() {
  return deliver_standard_output("the report") ? 0 : 1;
}

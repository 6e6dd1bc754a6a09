#include "test_support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace test_support {
namespace {

// How often a wait for a child's end looks again: short beside any run a test starts.
constexpr int exit_poll_ms = 5;

}  // namespace

std::optional<int> wait_for_exit(pid_t child, int timeout_s) {
  int status = 0;
  pid_t ended = 0;
  const auto over = [&] {
    ended = waitpid(child, &status, WNOHANG);
    return ended == child || (ended < 0 && errno != EINTR);  // not a child of ours, or reaped
  };
  if (wait_until(over, std::int64_t{timeout_s} * 1000, exit_poll_ms)) {
    return ended == child ? std::optional<int>(status) : std::nullopt;
  }
  kill(child, SIGKILL);
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return std::nullopt;
}

bool read_to_end(int fd, std::string& text, int timeout_s) {
  const std::int64_t deadline = now_ms() + std::int64_t{timeout_s} * 1000;
  for (;;) {
    const std::int64_t left = deadline - now_ms();
    if (left <= 0) {
      return false;
    }
    pollfd source{.fd = fd, .events = POLLIN, .revents = 0};
    const int ready = poll(&source, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return false;
    }
    char chunk[4096];
    const ssize_t count = read(fd, chunk, sizeof chunk);
    if (count > 0) {
      text.append(chunk, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      return true;  // the end, or EIO once the other side of a pseudo-terminal has closed
    }
  }
}

}  // namespace test_support

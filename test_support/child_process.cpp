#include "test_support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace test_support {
namespace {

// How often a wait for a child's end looks again: short beside any run a test starts.
constexpr int exit_poll_ms = 5;

}  // namespace

std::int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}

void sleep_ms(int ms) {
  timespec rest{.tv_sec = ms / 1000, .tv_nsec = (ms % 1000) * 1'000'000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

std::optional<int> wait_for_exit(pid_t child, int timeout_s) {
  const std::int64_t deadline = now_ms() + std::int64_t{timeout_s} * 1000;
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) {
      return status;
    }
    if (ended < 0 && errno != EINTR) {
      return std::nullopt;  // not a child of ours, or reaped already
    }
    if (now_ms() >= deadline) {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      return std::nullopt;
    }
    const timespec moment{.tv_sec = 0, .tv_nsec = exit_poll_ms * 1'000'000L};
    nanosleep(&moment, nullptr);
  }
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

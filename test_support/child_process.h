#pragma once

// Bounded waits on the processes a test starts: a child that hangs makes its test fail within
// seconds, not at ctest's timeout.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace test_support {

// The host's monotonic clock in milliseconds, for deadlines.
std::int64_t now_ms();

// Sleeps `ms` milliseconds, on through the signals (such as the machine's timer) that end a
// sleep early.
void sleep_ms(int ms);

// Asks `done` until it says yes or `timeout_ms` have passed, with `between()` run between two
// questions (a sleep, or what moves the machine on); whether it said yes. A fault then fails its
// test within the bound, instead of holding it until ctest's timeout.
template <typename Done, typename Between>
bool wait_until(Done done, std::int64_t timeout_ms, Between between) {
  const std::int64_t deadline = now_ms() + timeout_ms;
  while (!done()) {
    if (now_ms() >= deadline) {
      return false;
    }
    between();
  }
  return true;
}

// The same with a sleep of `pause_ms` between two questions.
template <typename Done>
bool wait_until(Done done, std::int64_t timeout_ms, int pause_ms) {
  return wait_until(done, timeout_ms, [pause_ms] { sleep_ms(pause_ms); });
}

// The child's wait status once it has ended, or nothing when it has not ended within
// `timeout_s` seconds: it is then killed (SIGKILL) and reaped.
std::optional<int> wait_for_exit(pid_t child, int timeout_s);

// Appends what `fd` gives to `text` until its end (end of file, or EIO from a pseudo-terminal
// whose other side has closed); false when the end has not come within `timeout_s` seconds.
bool read_to_end(int fd, std::string& text, int timeout_s);

}  // namespace test_support

#pragma once

// The one wait of the tests for what comes in time (a window, a file, a child's end): a question
// asked again until it says yes or a bound on the host's monotonic clock has passed. The bound is
// for a fault, far beyond what a loaded host takes, so that a fault fails its test within seconds
// instead of holding it until ctest's timeout; a test never asserts how long the wait took.

#include <cstdint>

namespace test_support {

// The host's monotonic clock in milliseconds, for deadlines.
std::int64_t now_ms();

// Sleeps `ms` milliseconds, on through the signals (such as the machine's timer) that end a
// sleep early.
void sleep_ms(int ms);

// Asks `done` until it says yes or `timeout_ms` have passed, with `between()` run between two
// questions (a sleep, or what moves the machine on); whether it said yes.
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

}  // namespace test_support

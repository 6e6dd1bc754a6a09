/*
 * Reads the monotonic clock in whole milliseconds, and sleeps through interrupting signals by
 * having nanosleep write the time left into its own argument.
 */
#include "test_support/bounded_wait.h"

#include <time.h>

#include <cerrno>

namespace test_support {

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

}  // namespace test_support

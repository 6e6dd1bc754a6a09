/*
 * Turns a wait that never ends into a failed run: SIGALRM interrupts the waiting loop itself,
 * which needs no check of its own.
 */
#include "support/wait_bound.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace drivers_test {
namespace {

// Written before the alarm is set, so that the handler only writes it out.
char message[256] = {};

// write and _exit may be called inside a signal handler, unlike stdio or exit, which would also
// run exit handlers over interrupted state.
void on_alarm(int) {
  const ssize_t written = write(STDERR_FILENO, message, std::strlen(message));
  static_cast<void>(written);
  _exit(1);
}

}  // namespace

void bound_wait(unsigned seconds) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::snprintf(message, sizeof message, "%s.%s: still waiting after %u s\n",
                test != nullptr ? test->test_suite_name() : "test",
                test != nullptr ? test->name() : "", seconds);
  struct sigaction action {};
  action.sa_handler = on_alarm;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  // A process has one alarm, so a second call replaces the earlier bound.
  alarm(seconds);
}

void clear_wait_bound() {
  alarm(0);
}

}  // namespace drivers_test

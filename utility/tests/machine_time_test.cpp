// The measurement run's figures are the simulated PC's whatever the host does to the program: its
// time is the time the program's main thread ran, so a busy loop on its processor or a stop in a
// pass makes the run longer on the wall clock and leaves every figure as it is.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support/child.h"
#include "test_support/read_file.h"
#include "test_support/scratch_directory.h"

namespace {

using test_support::read_file;

void sleep_ms(int ms) {
  timespec rest{.tv_sec = ms / 1000, .tv_nsec = (ms % 1000) * 1'000'000L};
  while (nanosleep(&rest, &rest) != 0) {
  }
}

std::string temporary(const std::string& what) {
  return testing::TempDir() + "machine_time." + std::to_string(getpid()) + "." + what;
}

// A program started with standard input from /dev/null and its outputs into files of its own,
// in an environment without the simulated PC's variables but for `variables`.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& variables = {})
      : child_({.arguments = argv,
                .environment = test_support::environment_without({"BLITMARK_"}, variables),
                .redirections = {Redirection::file(STDOUT_FILENO, files_.file("output"),
                                                   O_WRONLY | O_CREAT | O_TRUNC),
                                 Redirection::file(STDERR_FILENO, files_.file("errors"),
                                                   O_WRONLY | O_CREAT | O_TRUNC)}}) {}

  pid_t pid() const { return child_.pid(); }

  // Its exit status, or -1 when it did not exit by itself within `seconds`.
  int wait(int seconds) {
    const std::optional<int> status = child_.wait(seconds);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

  std::string output() const { return read_file(files_.file("output")); }
  std::string errors() const { return read_file(files_.file("errors")); }

 private:
  using Redirection = test_support::Redirection;

  test_support::ScratchDirectory files_;  // before the child, which writes into it
  test_support::Child child_;
};

// The first processor this test may run on: under `taskset` one of those it was given.
int first_allowed_processor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      return cpu;
    }
  }
  return 0;
}

bool pin(pid_t pid, int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return sched_setaffinity(pid, sizeof one, &one) == 0;
}

int frames_in(const std::string& report, const std::string& heading) {
  const std::size_t at = report.find("Timing results: ", report.find(heading));
  return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + 16);
}

// On the default profile the passes are 16,777,216 stores of 90 ns and 4,194,304 loads of
// 330 ns in the 13.699 ms of each frame that the frame timer's handler leaves them: 110.2 and
// 101.0 frames, counted as 110 and 101, and one either way where a pass ends near a tick.
void expect_the_quiet_host_figures(const std::string& report) {
  EXPECT_NEAR(frames_in(report, "were written"), 110, 1) << report;
  EXPECT_NEAR(frames_in(report, "were read"), 101, 1) << report;
}

// A run ends with at most one line on standard error, the share of real time it had; its
// percentage, or -1 when there is none.
int share_said(const std::string& errors) {
  const std::string prefix = "blitmark: the simulated PC had ";
  if (errors.rfind(prefix, 0) != 0) {
    return -1;
  }
  return std::atoi(errors.c_str() + prefix.size());
}

// A busy loop on blitmark's own processor has half of it: the run takes about twice as long on
// the wall clock, counts what a quiet one counts and says that it had about half the real time.
TEST(MachineTimeRealTime, ABusyLoopOnTheProgramsProcessorChangesNoFigure) {
  const int cpu = first_allowed_processor();
  Child busy({"/bin/sh", "-c", "while :; do :; done"});
  ASSERT_GT(busy.pid(), 0);
  ASSERT_TRUE(pin(busy.pid(), cpu));
  Child run({BLITMARK_EXECUTABLE});
  ASSERT_GT(run.pid(), 0);
  ASSERT_TRUE(pin(run.pid(), cpu));
  ASSERT_EQ(run.wait(120), 0) << run.errors();
  expect_the_quiet_host_figures(run.output());
  const std::string errors = run.errors();
  const int share = share_said(errors);
  EXPECT_GT(share, 0) << errors;
  EXPECT_LT(share, 90) << errors;
  EXPECT_EQ(errors, "blitmark: the simulated PC had " + std::to_string(share) +
                        "% of real time; the figures are the simulated PC's\n");
}

// Stopped for 300 ms in the read pass and continued, the program goes on where it stood: no
// frame is counted for the stop, none is lost, and the trace's last line gives the real time
// that passed, the stop's included.
TEST(MachineTimeRealTime, AStopInAPassIsAPause) {
  const std::string trace = temporary("trace");
  Child run({BLITMARK_EXECUTABLE}, {"BLITMARK_TRACE=" + trace});
  ASSERT_GT(run.pid(), 0);
  // The trace is written out at each DPMI call. The last before the passes makes the alias of
  // the code segment; the mode set follows at once, then the read pass, 1.44 s of machine time.
  bool in_mode_13h = false;
  for (int waited = 0; waited < 3000 && !in_mode_13h; ++waited) {
    in_mode_13h = read_file(trace).find(" dpmi 0x000a ") != std::string::npos;
    sleep_ms(10);
  }
  ASSERT_TRUE(in_mode_13h);
  sleep_ms(200);
  ASSERT_EQ(kill(run.pid(), SIGSTOP), 0);
  sleep_ms(300);
  ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
  ASSERT_EQ(run.wait(120), 0) << run.errors();
  expect_the_quiet_host_figures(run.output());

  const std::string lines = read_file(trace);
  const std::size_t last = lines.rfind('\n', lines.size() - 2) + 1;
  const std::string last_line = lines.substr(last);
  const std::size_t real_at = last_line.find(" time real=");
  ASSERT_NE(real_at, std::string::npos) << last_line;
  const long long machine_us = std::atoll(last_line.c_str());
  const long long real_us = std::atoll(last_line.c_str() + real_at + 11);
  EXPECT_GE(real_us - machine_us, 300'000) << last_line;
  std::remove(trace.c_str());
}

}  // namespace

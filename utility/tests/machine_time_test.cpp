// The measurement run is the same run whatever the host does to the program: machine time is
// made of the program's operations, so a busy loop on its processor, a stop in a pass or running
// unpaced changes neither a figure nor a line of the trace (its last line, the real time, aside).

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "test_support/bounded_wait.h"
#include "test_support/child.h"
#include "test_support/read_file.h"
#include "test_support/real_time_share.h"
#include "test_support/scratch_directory.h"

namespace {

using test_support::read_file;

using test_support::sleep_ms;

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
// 101.0 frames, counted as 110 and 101.
void expect_the_figures(const std::string& report) {
  EXPECT_EQ(frames_in(report, "were written"), 110) << report;
  EXPECT_EQ(frames_in(report, "were read"), 101) << report;
}

// A run ends with at most one line on standard error, the share of real time it had and what held
// it back; what that says, or nothing when standard error is not that one line.
std::optional<test_support::RealTimeShare> share_said(const std::string& errors) {
  if (!errors.ends_with('\n') || errors.find('\n') != errors.size() - 1) {
    return std::nullopt;
  }
  return test_support::real_time_share(std::string_view(errors).substr(0, errors.size() - 1));
}

// The time in a wait for the machine's first mode set: the trace is written out at each DPMI
// call, the last before the passes makes the alias of the code segment, and the mode set follows
// at once, then the write pass, 1.57 s of machine time. The program comes to that call within a
// second: the bound is for a fault.
bool reached_the_passes(const std::string& trace) {
  return test_support::wait_until(
      [&] { return read_file(trace).find(" dpmi 0x000a ") != std::string::npos; }, 60'000, 10);
}

// The trace without its last line, the real time and the share, which are the host's.
std::string without_last_line(const std::string& lines) {
  if (lines.size() < 2) {
    return lines;
  }
  return lines.substr(0, lines.rfind('\n', lines.size() - 2) + 1);
}

std::string last_line(const std::string& lines) {
  return lines.substr(without_last_line(lines).size());
}

// A run unpaced, as fast as the host can: the one every other run must equal.
struct Reference {
  std::string report;
  std::string trace;
};

Reference unpaced_run() {
  const test_support::ScratchDirectory scratch;
  const std::string trace = scratch.file("reference");
  Child run({BLITMARK_EXECUTABLE}, {"BLITMARK_TRACE=" + trace, "BLITMARK_SPEED=max"});
  Reference reference;
  if (run.pid() > 0 && run.wait(120) == 0) {
    reference = {run.output(), read_file(trace)};
  }
  return reference;
}

TEST(MachineTimeRealTime, UnpacedRunsAreTheSameRunAndTakeAFractionOfTheTime) {
  const Reference first = unpaced_run();
  const Reference second = unpaced_run();
  expect_the_figures(first.report);
  EXPECT_EQ(second.report, first.report);
  ASSERT_FALSE(first.trace.empty());
  EXPECT_EQ(without_last_line(second.trace), without_last_line(first.trace));
  // 3.05 s of machine time; unpaced the run needs what the host takes for its operations.
  const std::string last = last_line(first.trace);
  const std::size_t real_at = last.find(" time real=");
  ASSERT_NE(real_at, std::string::npos) << last;
  EXPECT_LT(std::atoll(last.c_str() + real_at + 11), std::atoll(last.c_str())) << last;
}

// A busy loop on blitmark's own processor takes half of it, more than the paced run needs (it
// sleeps most of the time): the run is the unpaced run, line for line, and nothing is said.
TEST(MachineTimeRealTime, ABusyLoopOnTheProgramsProcessorChangesNoFigureAndNoLine) {
  const Reference reference = unpaced_run();
  ASSERT_FALSE(reference.trace.empty());
  const int cpu = first_allowed_processor();
  Child busy({"/bin/sh", "-c", "while :; do :; done"});
  ASSERT_GT(busy.pid(), 0);
  ASSERT_TRUE(pin(busy.pid(), cpu));
  const test_support::ScratchDirectory scratch;
  const std::string trace = scratch.file("trace");
  Child run({BLITMARK_EXECUTABLE}, {"BLITMARK_TRACE=" + trace});
  ASSERT_GT(run.pid(), 0);
  ASSERT_TRUE(pin(run.pid(), cpu));
  ASSERT_EQ(run.wait(120), 0) << run.errors();
  EXPECT_EQ(run.output(), reference.report);
  EXPECT_EQ(without_last_line(read_file(trace)), without_last_line(reference.trace));
  EXPECT_EQ(run.errors(), "");
}

// Stopped for 1.5 s in the read pass and continued, the program goes on where it stood: the
// run is the unpaced run line for line; the trace's last line gives the real time that passed,
// the stop's included, and the run says that a stop held the machine back, and for how long.
TEST(MachineTimeRealTime, AStopInAPassIsAPause) {
  const Reference reference = unpaced_run();
  ASSERT_FALSE(reference.trace.empty());
  const test_support::ScratchDirectory scratch;
  const std::string trace = scratch.file("trace");
  Child run({BLITMARK_EXECUTABLE}, {"BLITMARK_TRACE=" + trace});
  ASSERT_GT(run.pid(), 0);
  ASSERT_TRUE(reached_the_passes(trace));
  sleep_ms(1800);
  ASSERT_EQ(kill(run.pid(), SIGSTOP), 0);
  sleep_ms(1500);
  ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
  ASSERT_EQ(run.wait(120), 0) << run.errors();
  EXPECT_EQ(run.output(), reference.report);

  const std::string lines = read_file(trace);
  EXPECT_EQ(without_last_line(lines), without_last_line(reference.trace));
  const std::string last = last_line(lines);
  const std::size_t real_at = last.find(" time real=");
  ASSERT_NE(real_at, std::string::npos) << last;
  const long long machine_us = std::atoll(last.c_str());
  const long long real_us = std::atoll(last.c_str() + real_at + 11);
  // The stop is real time the machine lost, but for the 20 ms behind the host's clock that it
  // makes up afterwards and the millisecond it may have been ahead before.
  EXPECT_GE(real_us - machine_us, 1'500'000 - 21'000 - 5'000) << last;
  const std::string errors = run.errors();
  const std::optional<test_support::RealTimeShare> share = share_said(errors);
  ASSERT_TRUE(share.has_value()) << errors;
  EXPECT_GT(share->percent, 0) << errors;
  EXPECT_LT(share->percent, 90) << errors;
  // The stop, but for what the machine made up of it, in tenths of a second.
  EXPECT_GE(test_support::held_back_by(errors, "a stop of the process"), 1.4) << errors;
}

// A busy loop takes blitmark's processor for 2 s in the write pass, blitmark's main thread having
// only what the loop leaves it meanwhile (under the idle policy): the run is the unpaced run line
// for line, and says that other programs held the machine back, nearly as long as the loop ran.
TEST(MachineTimeRealTime, ABusyLoopThatTakesTheProgramsProcessorIsNamed) {
  const Reference reference = unpaced_run();
  ASSERT_FALSE(reference.trace.empty());
  const std::string cpu = std::to_string(first_allowed_processor());
  const test_support::ScratchDirectory scratch;
  const std::string trace = scratch.file("trace");
  Child run({"taskset", "-c", cpu, BLITMARK_EXECUTABLE}, {"BLITMARK_TRACE=" + trace});
  ASSERT_GT(run.pid(), 0);
  ASSERT_TRUE(reached_the_passes(trace));
  {
    const sched_param no_priority{.sched_priority = 0};
    ASSERT_EQ(sched_setscheduler(run.pid(), SCHED_IDLE, &no_priority), 0);  // the main thread
    Child busy({"taskset", "-c", cpu, "/bin/sh", "-c", "while :; do :; done"});
    ASSERT_GT(busy.pid(), 0);
    sleep_ms(2000);
    // The normal policy again where the test may give it (privileged, or under a nice limit that
    // allows it), so that the rest of the run has its share of a loaded host's processor; the
    // idle policy otherwise, which only makes the run later.
    sched_setscheduler(run.pid(), SCHED_OTHER, &no_priority);
  }  // the loop killed
  ASSERT_EQ(run.wait(120), 0) << run.errors();
  EXPECT_EQ(run.output(), reference.report);
  EXPECT_EQ(without_last_line(read_file(trace)), without_last_line(reference.trace));
  const std::string errors = run.errors();
  const std::optional<test_support::RealTimeShare> share = share_said(errors);
  ASSERT_TRUE(share.has_value()) << errors;
  EXPECT_LT(share->percent, 90) << errors;
  // Half the loop's time at least: the idle policy leaves blitmark a small fraction of the
  // processor while the loop runs, where the paced run needs some 5 to 8%.
  EXPECT_GE(test_support::held_back_by(errors, "other programs taking the processor"), 1.0)
      << errors;
}

struct SpeedCase {
  const char* value;
  bool accepted;
};

class SpeedVariableRealTime : public testing::TestWithParam<SpeedCase> {};

// BLITMARK_SPEED is a whole percentage from 1 to 1000, or max; anything else ends the program
// before it has done anything, with one line that says what it could be.
TEST_P(SpeedVariableRealTime, IsAPercentageOrMaxAndAnythingElseIsRefused) {
  const SpeedCase c = GetParam();
  Child run({BLITMARK_EXECUTABLE}, {std::string("BLITMARK_SPEED=") + c.value});
  ASSERT_GT(run.pid(), 0);
  const int status = run.wait(60);
  if (c.accepted) {
    EXPECT_EQ(status, 0) << c.value;
    expect_the_figures(run.output());
    // A host too slow for ten times real time (the sanitizers' build) holds the machine back,
    // and the run says so; it says nothing else.
    const std::string errors = run.errors();
    EXPECT_TRUE(errors.empty() || share_said(errors).has_value()) << c.value << ": " << errors;
    return;
  }
  EXPECT_EQ(status, 1) << c.value;
  EXPECT_EQ(run.output(), "") << c.value;
  EXPECT_EQ(run.errors(), std::string("blitmark: unknown speed BLITMARK_SPEED=") + c.value +
                              "; known speeds: a percentage of real time from 1 to 1000, or max\n");
}

INSTANTIATE_TEST_SUITE_P(Values, SpeedVariableRealTime,
                         // Accepted: ten times real time, the measurement in 0.3 s.
                         testing::Values(SpeedCase{"1000", true}, SpeedCase{"0", false},
                                         SpeedCase{"1001", false}, SpeedCase{"fast", false},
                                         SpeedCase{"50%", false}, SpeedCase{"-5", false},
                                         SpeedCase{"MAX", true}),
                         [](const auto& info) {
                           std::string name = info.param.value;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           }
                           return "value_" + name;
                         });

}  // namespace

// The monitor's end before the program's, as a user meets it through a small program of the
// tests' own (programs/monitor_child.cpp): a monitor killed is said as what ended it, and one
// stopped is given up on soon at the program's end, by the monotonic clock whatever the wall
// clock does; the program runs on to its own.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/monitor_runs.h"
#include "test_support/bounded_wait.h"
#include "test_support/child.h"
#include "test_support/process_status.h"
#include "test_support/read_file.h"

namespace monitor_runs {
namespace {

class MonitorEnd : public InAFolder {};

// The monitor's process once it has answered: its encoder's thread runs beside its main one.
bool answered(pid_t monitor) {
  return test_support::wait_until(
      [monitor] { return test_support::status_figure(monitor, "Threads") >= 2; },
      exit_wait_s * 1000, 5);
}

TEST_F(MonitorEnd, AMonitorKilledIsSaidAsWhatEndedItAlsoWhenTheProgramIgnoresSigchld) {
  const struct {
    std::vector<int> ignored;
    std::string cause;
  } cases[] = {
      {{}, "the monitor was ended by signal 9 (Killed)"},
      {{SIGCHLD}, "the monitor ended (how, the program cannot tell: it ignores SIGCHLD)"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.cause);
    const RunOptions options{.arguments = {"200"},
                             .environment = {"BLITMARK_CAPTURE=" + (folder / "c.mkv").string()},
                             .directory = folder,
                             .ignored = each.ignored};
    const std::unique_ptr<test_support::Child> program = start(options);
    const pid_t monitor = monitor_of(program->pid());
    ASSERT_GT(monitor, 0);
    ASSERT_TRUE(answered(monitor));
    ASSERT_EQ(kill(monitor, SIGKILL), 0);
    const Ran ran = finish(*program, options);
    EXPECT_TRUE(exited_with(ran, 0));
    EXPECT_EQ(ran.errors,
              std::vector<std::string>{"blitmark: no capture from now on: " + each.cause +
                                       "; the program runs on without it"});
  }
}

// A monitor stopped (SIGSTOP, a debugger) finishes nothing: at the program's end it is given up
// on soon, and said, where a busy one finishing its capture is waited for up to 10 s.
TEST_F(MonitorEnd, AMonitorStoppedAtTheEndIsGivenUpOnSoonAndSaid) {
  const fs::path trace = folder / "trace.txt";
  const RunOptions options{.arguments = {"60"},
                           .environment = {"BLITMARK_CAPTURE=" + (folder / "c.mkv").string(),
                                           "BLITMARK_TRACE=" + trace.string()},
                           .directory = folder};
  const std::int64_t started = test_support::now_ms();
  const std::unique_ptr<test_support::Child> program = start(options);
  const pid_t monitor = monitor_of(program->pid());
  ASSERT_GT(monitor, 0);
  ASSERT_TRUE(answered(monitor));
  ASSERT_EQ(kill(monitor, SIGSTOP), 0);
  const Ran ran = finish(*program, options);
  const std::int64_t took_ms = test_support::now_ms() - started;
  EXPECT_TRUE(exited_with(ran, 0));
  EXPECT_EQ(ran.errors, std::vector<std::string>{"blitmark: the monitor was stopped when the "
                                                 "program ended, and is ended: its capture is not "
                                                 "finished"});
  // Beyond the machine's own run (its time, from the trace's last line), the end waited far less
  // than the 10 s a monitor that is still working is given.
  const std::vector<std::string> lines = test_support::lines_of(test_support::read_file(trace));
  ASSERT_FALSE(lines.empty());
  const long long machine_ms = std::atoll(lines.back().c_str()) / 1000;
  EXPECT_LT(took_ms - machine_ms, 5'000) << lines.back();
}

// The wall clock stepped by a day, either way, as the program ends with its monitor stopped
// (through a preloaded library, the program's reads of the wall clock a day off the kernel's):
// the end waits by the monotonic clock, so the stopped monitor is given up on as without the
// step, neither waited for until the wall clock comes round nor spun on, and the machine's time
// ends where the program's did, as in the run without the step.
TEST_F(MonitorEnd, AWallClockSteppedAtTheEndNeitherHoldsTheEndNorRunsMachineTimeOn) {
  const fs::path step = folder / "step";
  const fs::path trace = folder / "trace.txt";
  // Machine time at the end of a run, from the trace's last line, or -1.
  const auto run_with_monitor_stopped = [&](std::vector<std::string> environment) {
    fs::remove(step);
    environment.push_back("BLITMARK_CAPTURE=" + (folder / "c.mkv").string());
    environment.push_back("BLITMARK_TRACE=" + trace.string());
    // 120 frames, 1.7 s of paced machine time after the monitor's answer, where the test's own
    // steps from the answer to the stop take a moment.
    const RunOptions options{.arguments = {"120"}, .environment = environment, .directory = folder};
    const std::unique_ptr<test_support::Child> program = start(options);
    const pid_t monitor = monitor_of(program->pid());
    EXPECT_TRUE(monitor > 0 && answered(monitor));
    std::ofstream{step};
    EXPECT_EQ(kill(monitor, SIGSTOP), 0);
    const Ran ran = finish(*program, options);
    EXPECT_TRUE(exited_with(ran, 0));
    EXPECT_EQ(ran.errors, std::vector<std::string>{"blitmark: the monitor was stopped when the "
                                                   "program ended, and is ended: its capture is "
                                                   "not finished"});
    const std::vector<std::string> lines = test_support::lines_of(test_support::read_file(trace));
    return lines.empty() ? -1LL : std::atoll(lines.back().c_str());
  };
  const long long unstepped_us = run_with_monitor_stopped({});
  ASSERT_GT(unstepped_us, 0);
  for (const char* seconds : {"86400", "-86400"}) {
    SCOPED_TRACE(std::string("the wall clock read ") + seconds + " s off");
    EXPECT_EQ(run_with_monitor_stopped({"LD_PRELOAD=" WALL_CLOCK_STEP_PRELOAD,
                                        "WALL_CLOCK_STEP_WHEN=" + step.string(),
                                        std::string("WALL_CLOCK_STEP_SECONDS=") + seconds}),
              unstepped_us);
  }
}

}  // namespace
}  // namespace monitor_runs

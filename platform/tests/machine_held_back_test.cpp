// A paced run that the host held back below the speed asked for ends by saying so, and what held
// it: the host's other programs, a stop of the process, the program waiting outside the machine,
// or a host too slow for the speed. The times come from the host's own accounts of the main thread
// (its processor time, its time on a run queue, its stops), put together at shut-down.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/ports.h"
#include "platform/video_bios.h"
#include "sim/machine/real_time_share.h"
#include "test_support/real_time_share.h"

namespace {

using sim::Nanoseconds;

constexpr Nanoseconds ms = 1'000'000;

struct LineCase {
  const char* name;
  sim::RunTimes times;
  const char* line;
};

class RealTimeShareLine : public testing::TestWithParam<LineCase> {};

// Each cause with the time it lost the machine: what is left of the real time beyond the speed
// asked for once the machine made up what it could.
TEST_P(RealTimeShareLine, NamesWhatHeldTheMachineBackWithItsTime) {
  const LineCase c = GetParam();
  ASSERT_TRUE(sim::held_back(c.times));
  const std::string line = sim::share_line(c.times);
  EXPECT_EQ(line, c.line);
  // The tests' own recogniser reads it back.
  const std::optional<test_support::RealTimeShare> read = test_support::real_time_share(line);
  ASSERT_TRUE(read.has_value()) << line;
  EXPECT_EQ(read->percent, static_cast<int>(sim::share_percent(c.times)));
  EXPECT_FALSE(read->causes.empty());
  EXPECT_EQ(test_support::without_real_time_share("before\n" + line + "\r\nafter\n"),
            "before\nafter\n");
}

INSTANTIATE_TEST_SUITE_P(
    Causes, RealTimeShareLine,
    testing::Values(
        // 1.5 s stopped: the 50 ms of wake-ups that pacing did not sleep is no cause of its own.
        LineCase{"Stop",
                 {.real_ns = 4500 * ms,
                  .machine_ns = 3000 * ms,
                  .processor_ns = 250 * ms,
                  .runnable_ns = 0,
                  .stopped_ns = 1500 * ms,
                  .paced_sleep_ns = 2700 * ms},
                 "blitmark: the simulated PC had 66% of real time, held back 1.5 s by a stop of "
                 "the process; the figures are the simulated PC's"},
        LineCase{"OtherPrograms",
                 {.real_ns = 5000 * ms,
                  .machine_ns = 3000 * ms,
                  .processor_ns = 230 * ms,
                  .runnable_ns = 2000 * ms,
                  .paced_sleep_ns = 2700 * ms},
                 "blitmark: the simulated PC had 60% of real time, held back 2.0 s by other "
                 "programs taking the processor; the figures are the simulated PC's"},
        // Off the processor, not runnable, not in pacing's sleep and not stopped.
        LineCase{"WaitingOutside",
                 {.real_ns = 2000 * ms,
                  .machine_ns = 500 * ms,
                  .processor_ns = 50 * ms,
                  .runnable_ns = 0,
                  .paced_sleep_ns = 450 * ms},
                 "blitmark: the simulated PC had 25% of real time, held back 1.5 s by the "
                 "program waiting outside the simulated PC; the figures are the simulated PC's"},
        // On the processor all the while, at ten times real time.
        LineCase{"SlowHost",
                 {.real_ns = 600 * ms,
                  .machine_ns = 3000 * ms,
                  .percent = 1000,
                  .processor_ns = 590 * ms,
                  .runnable_ns = 10 * ms},
                 "blitmark: the simulated PC had 500% of real time, held back 0.29 s by a host "
                 "too slow for 1000% of real time; the figures are the simulated PC's"},
        // Without the host's time on a run queue, the time off the processor is one.
        LineCase{"NoRunQueueTimes",
                 {.real_ns = 5000 * ms,
                  .machine_ns = 3000 * ms,
                  .processor_ns = 230 * ms,
                  .paced_sleep_ns = 2700 * ms},
                 "blitmark: the simulated PC had 60% of real time, held back 2.0 s by other "
                 "programs or waits outside the simulated PC; the figures are the simulated "
                 "PC's"},
        // A cause is named when it took a tenth of the real time: the 50 ms are not.
        LineCase{"TwoCauses",
                 {.real_ns = 5500 * ms,
                  .machine_ns = 3000 * ms,
                  .processor_ns = 250 * ms,
                  .runnable_ns = 1000 * ms,
                  .stopped_ns = 1500 * ms,
                  .paced_sleep_ns = 2700 * ms},
                 "blitmark: the simulated PC had 54% of real time, held back 1.5 s by a stop of "
                 "the process and 1.0 s by other programs taking the processor; the figures are "
                 "the simulated PC's"},
        LineCase{"ThreeCauses",
                 {.real_ns = 12000 * ms,
                  .machine_ns = 3000 * ms,
                  .processor_ns = 3250 * ms,
                  .runnable_ns = 2000 * ms,
                  .stopped_ns = 4000 * ms,
                  .paced_sleep_ns = 250 * ms},
                 "blitmark: the simulated PC had 25% of real time, held back 4.0 s by a stop of "
                 "the process, 2.5 s by the program waiting outside the simulated PC and 2.0 s "
                 "by other programs taking the processor; the figures are the simulated PC's"},
        // 1.9 s on a run queue, of which the machine made up all but 0.8 s.
        LineCase{"MadeUpInPart",
                 {.real_ns = 3800 * ms,
                  .machine_ns = 3000 * ms,
                  .processor_ns = 170 * ms,
                  .runnable_ns = 1900 * ms,
                  .paced_sleep_ns = 1700 * ms},
                 "blitmark: the simulated PC had 78% of real time, held back 0.80 s by other "
                 "programs taking the processor; the figures are the simulated PC's"},
        // The run's speed is the measure: half of real time asked for, a third had.
        LineCase{"AtHalfSpeed",
                 {.real_ns = 9000 * ms,
                  .machine_ns = 3000 * ms,
                  .percent = 50,
                  .processor_ns = 250 * ms,
                  .runnable_ns = 0,
                  .stopped_ns = 3000 * ms,
                  .paced_sleep_ns = 5700 * ms},
                 "blitmark: the simulated PC had 33% of real time, held back 3.0 s by a stop of "
                 "the process; the figures are the simulated PC's"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The tests' recogniser reads every cause with its time, and takes no other line for the line.
TEST(RealTimeShareRecogniser, ReadsEachCauseAndRefusesOtherLines) {
  const std::optional<test_support::RealTimeShare> three = test_support::real_time_share(
      "blitmark: the simulated PC had 50% of real time, held back 1.2 s by a stop of the process, "
      "0.80 s by other programs taking the processor and 0.3 s by a host too slow for 1000% of "
      "real time; the figures are the simulated PC's");
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(three->percent, 50);
  const std::vector<std::pair<std::string, double>> causes = {
      {"a stop of the process", 1.2},
      {"other programs taking the processor", 0.8},
      {"a host too slow for 1000% of real time", 0.3}};
  EXPECT_EQ(three->causes, causes);
  for (const char* other :
       {"blitmark: the simulated PC had 67% of real time; the figures are the simulated PC's",
        "blitmark: the simulated PC had 67% of real time, held back by a stop; the figures are the "
        "simulated PC's",
        "blitmark: the simulated PC had 67% of real time, held back 1.5 s by ; the figures are the "
        "simulated PC's",
        "blitmark: the simulated PC had x% of real time, held back 1.5 s by a stop of the process; "
        "the figures are the simulated PC's",
        "blitmark: the simulated PC had 67% of real time, held back 1.5 s by a stop of the "
        "process"}) {
    EXPECT_FALSE(test_support::real_time_share(other).has_value()) << other;
  }
}

struct UnsaidCase {
  const char* name;
  sim::RunTimes times;
};

class RealTimeShareUnsaid : public testing::TestWithParam<UnsaidCase> {};

TEST_P(RealTimeShareUnsaid, WhereTheMachineHadNinetyPercentOfTheSpeedOrTheRunWasAMoment) {
  EXPECT_FALSE(sim::held_back(GetParam().times));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RealTimeShareUnsaid,
    testing::Values(UnsaidCase{"NinetyPercent", {.real_ns = 1000 * ms, .machine_ns = 900 * ms}},
                    UnsaidCase{"AMoment", {.real_ns = 99 * ms, .machine_ns = 10 * ms}},
                    UnsaidCase{"NinetyPercentOfHalfSpeed",
                               {.real_ns = 1000 * ms, .machine_ns = 450 * ms, .percent = 50}},
                    UnsaidCase{"NinetyPercentOfTenTimes",
                               {.real_ns = 1000 * ms, .machine_ns = 9000 * ms, .percent = 1000}}),
    [](const testing::TestParamInfo<UnsaidCase>& info) { return std::string(info.param.name); });

// --- programs that the host holds back ----------------------------------------------------------

constexpr std::uint16_t input_status_1 = 0x3DA;
constexpr std::uint8_t vertical_retrace = 0x08;
// How long a program's fixture holds the machine back; a test asks for some of it, as the
// measures on the way have their slack.
constexpr Nanoseconds hold_ns = 1500 * ms;
constexpr double least_said_s = 1.0;

// The machine's time goes on over `count` frames of mode 13h, the beam's retraces looked for.
void frames(int count) {
  for (int frame = 0; frame < count; ++frame) {
    while ((platform::in_byte(input_status_1) & vertical_retrace) == 0) {
    }
    while ((platform::in_byte(input_status_1) & vertical_retrace) != 0) {
    }
  }
}

Nanoseconds processor_time() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return Nanoseconds{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

// A write to a full pipe, which another thread empties after hold_ns: the main line waits in it,
// off the processor, outside the machine.
void write_that_waits() {
  int ends[2];
  if (pipe2(ends, O_NONBLOCK) != 0) {
    std::exit(2);
  }
  const char byte = 'x';
  while (write(ends[1], &byte, 1) == 1) {
  }
  fcntl(ends[1], F_SETFL, 0);
  std::thread reader([&ends] {
    timespec rest{.tv_sec = hold_ns / 1'000'000'000, .tv_nsec = hold_ns % 1'000'000'000};
    while (nanosleep(&rest, &rest) != 0) {
    }
    char bytes[4096];  // room for the byte
    const ssize_t taken = read(ends[0], bytes, sizeof bytes);
    static_cast<void>(taken);
  });
  const bool written = write(ends[1], &byte, 1) == 1;
  reader.join();
  close(ends[0]);
  close(ends[1]);
  if (!written) {
    std::exit(2);
  }
}

// The same in the child of a fork, which runs on and ends the run; the parent waits for it and
// leaves as it did, without a line of its own. The child's thread has clocks of its own from the
// fork: what the parent's had until then is its too.
void write_that_waits_in_a_child() {
  const pid_t child = fork();
  if (child < 0) {
    std::exit(2);
  }
  if (child > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
  }
  write_that_waits();
}

// hold_ns of the main line's own processor time, an operation every 5 ms of it: work of the
// program's own, never taken for a loop that waits (the spin check looks every 20 ms), which
// machine time does not count, as it counts operations.
void work_on_the_processor() {
  const Nanoseconds start = processor_time();
  while (processor_time() - start < hold_ns) {
    static_cast<void>(platform::in_byte(input_status_1));
    const Nanoseconds until = processor_time() + 5 * ms;
    while (processor_time() < until) {
    }
  }
}

struct ProgramCase {
  const char* name;
  void (*hold)();
  const char* cause;
};

class HeldBackRealTime : public testing::TestWithParam<ProgramCase> {};

[[noreturn]] void run_held_back(void (*hold)()) {
  platform::bios_set_video_mode(0x13);
  frames(10);
  hold();
  frames(10);
  platform::bios_set_video_mode(0x03);
  std::exit(0);
}

TEST_P(HeldBackRealTime, SaysWhatHeldItAndForHowLong) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ProgramCase c = GetParam();
  EXPECT_EXIT(
      run_held_back(c.hold), testing::ExitedWithCode(0),
      testing::ResultOf(
          [&c](const std::string& errors) { return test_support::held_back_by(errors, c.cause); },
          testing::Ge(least_said_s)));
}

INSTANTIATE_TEST_SUITE_P(
    Holds, HeldBackRealTime,
    testing::Values(ProgramCase{"AWriteToAFullPipe", write_that_waits,
                                "the program waiting outside the simulated PC"},
                    ProgramCase{"AWriteToAFullPipeInAForkedChild", write_that_waits_in_a_child,
                                "the program waiting outside the simulated PC"},
                    ProgramCase{"WorkOfItsOwn", work_on_the_processor,
                                "a host too slow for 100% of real time"}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

}  // namespace

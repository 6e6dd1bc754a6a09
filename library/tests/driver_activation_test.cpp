#include "library/driver_activation.h"

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "library/exit_paths.h"
#include "library/frame_timer.h"
#include "library/key_events.h"
#include "library/keyboard_capture.h"
#include "platform/dpmi.h"
#include "sim/testing/testing.h"
#include "support/drivers_keys.h"

// Driver activation on the simulated PC's stepped clock.

namespace {

using drivers_test::down;
using drivers_test::Event;
using drivers_test::type;
using drivers_test::up;
using drivers_test::waiting_events;

constexpr std::uint32_t standard_count = 65536;

// The DPMI calls of the trace, without their entry points and results.
std::vector<std::string> dpmi_calls(const std::vector<std::string>& events) {
  std::vector<std::string> calls;
  for (const std::string& line : events) {
    if (line.rfind("dpmi ", 0) == 0) {
      calls.push_back(line.substr(0, line.find(" selector=")));
    }
  }
  return calls;
}

struct Machine {
  platform::HandlerAddress timer;
  platform::HandlerAddress keyboard;
  std::uint32_t timer_count;
};

Machine machine_now() {
  return {sim::testing::vector(8), sim::testing::vector(9),
          sim::testing::timer_state().reload_clocks};
}

class DriverActivationTest : public testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on({.clock = sim::Clock::Kind::stepped, .capture_trace = true});
    end_drivers();
    system_ = machine_now();
    sim::testing::take_trace();
  }
  void TearDown() override { end_drivers(); }

  Machine system_{};
};

TEST_F(DriverActivationTest, StartInstallsBothDriversAndEndPutsTheMachineBack) {
  start_drivers();
  EXPECT_EQ(drivers_active, 1);
  EXPECT_EQ(sim::testing::vector(8),
            (platform::HandlerAddress{platform::program_code_selector(), &frame_timer_handler}));
  EXPECT_EQ(sim::testing::vector(9),
            (platform::HandlerAddress{platform::program_code_selector(), &keyboard_handler}));
  end_drivers();
  EXPECT_EQ(drivers_active, 0);
  const Machine after = machine_now();
  EXPECT_EQ(after.timer, system_.timer);
  EXPECT_EQ(after.keyboard, system_.keyboard);
  EXPECT_EQ(after.timer_count, standard_count);
  EXPECT_EQ(sim::testing::timer_state().mode, 2);
}

// The timer goes in before the keyboard handler and comes out before it.
TEST_F(DriverActivationTest, TimerIsInstalledFirstAndRemovedFirst) {
  start_drivers();
  end_drivers();
  EXPECT_EQ(dpmi_calls(sim::testing::take_trace_events()),
            (std::vector<std::string>{"dpmi 0x0204 vector=0x08", "dpmi 0x0205 vector=0x08",
                                      "dpmi 0x0204 vector=0x09", "dpmi 0x0205 vector=0x09",
                                      "dpmi 0x0205 vector=0x08", "dpmi 0x0205 vector=0x09"}));
}

TEST_F(DriverActivationTest, EndWhileInactiveTouchesNothingHoweverOftenCalled) {
  start_drivers();
  end_drivers();
  sim::testing::take_trace();
  end_drivers();
  end_drivers();
  EXPECT_EQ(drivers_active, 0);
  EXPECT_TRUE(sim::testing::take_trace_events().empty());
}

// Starting again while active would save the library's own handlers over the system's.
TEST_F(DriverActivationTest, StartWhileActiveChangesNothing) {
  start_drivers();
  sim::testing::take_trace();
  start_drivers();
  EXPECT_TRUE(dpmi_calls(sim::testing::take_trace_events()).empty());
  end_drivers();
  EXPECT_EQ(sim::testing::vector(8), system_.timer);
  EXPECT_EQ(sim::testing::vector(9), system_.keyboard);
}

TEST_F(DriverActivationTest, KeysOfAnActivationAreEventsAfterItEnds) {
  start_drivers();
  type({0x1E, 0x9E, 0xE0, 0x48});
  end_drivers();
  EXPECT_EQ(waiting_events(), (std::vector<Event>{down(0x1E), up(0x1E), down(0x64)}));
  EXPECT_EQ(scan_count.load(), 0u);
}

TEST_F(DriverActivationTest, StartBeginsWithoutEscapeOrEventsWhateverCameBefore) {
  start_drivers();
  type({0x01, 0x81, 0x1E});
  end_drivers();
  ASSERT_EQ(escape_pressed.load(), 1);
  ASSERT_EQ(key_count, 3u);
  start_drivers();
  EXPECT_EQ(escape_pressed.load(), 0);
  EXPECT_EQ(key_count, 0u);
  EXPECT_EQ(key_state[0x1E], 1) << "the key is still held";
}

TEST_F(DriverActivationTest, StartSystemActivatesAndCreatesTheCodeAlias) {
  code_alias_selector = 0;
  start_system();
  EXPECT_EQ(drivers_active, 1);
  EXPECT_NE(code_alias_selector, 0);
  EXPECT_NE(code_alias_selector, platform::program_code_selector());
  EXPECT_EQ(sim::testing::alias_count(), 1);
  const std::uint16_t alias = code_alias_selector;
  end_drivers();
  EXPECT_EQ(code_alias_selector, alias) << "the alias outlives the activation";
}

// Each exit path ends the process, so each case runs in a child (a death test in the threadsafe
// style, which starts the test program afresh). There the drivers are active when the path is
// taken; the first text the path writes, or the end of the process for a path that writes
// nothing, finds the machine checked and says so on standard error.

using ExitPath = void (*)();

struct ExitCase {
  const char* name;
  ExitPath path;
  int status;
};

void PrintTo(const ExitCase& c, std::ostream* out) {
  *out << c.name;
}

Machine system_in_child{};
bool checked_in_child = false;

std::string check_machine() {
  const Machine now = machine_now();
  if (drivers_active != 0) {
    return "drivers still active";
  }
  if (now.timer != system_in_child.timer) {
    return "vector 8 not put back";
  }
  if (now.keyboard != system_in_child.keyboard) {
    return "vector 9 not put back";
  }
  if (now.timer_count != standard_count) {
    return "timer not at its standard count";
  }
  // The restoration comes first: the timer's count (two zero bytes, the second a repeat) right
  // after vector 8, then vector 9.
  const std::vector<std::string> events = sim::testing::take_trace_events();
  std::size_t vector8 = events.size();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].rfind("dpmi 0x0205 vector=0x08", 0) == 0) {
      vector8 = i;
    }
  }
  if (vector8 + 4 >= events.size() || events[vector8 + 1] != "out 0x43 0x34 8" ||
      events[vector8 + 2] != "out 0x40 0x00 8" || events[vector8 + 3] != "repeat 1" ||
      events[vector8 + 4].rfind("dpmi 0x0205 vector=0x09", 0) != 0) {
    return "restoration out of order";
  }
  return "machine restored";
}

void check_once() {
  if (!checked_in_child) {
    checked_in_child = true;
    std::fprintf(stderr, "[%s]\n", check_machine().c_str());
  }
}

// The text itself is the exit paths' own concern; here it only marks the moment.
ssize_t write_console(void*, const char*, std::size_t size) {
  check_once();
  return static_cast<ssize_t>(size);
}

class ExitWhileActiveTest : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitWhileActiveTest, PutsTheMachineBackBeforeWritingOrEnding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        sim::testing::power_on({.clock = sim::Clock::Kind::stepped, .capture_trace = true});
        system_in_child = machine_now();
        stdout = fopencookie(nullptr, "w", {nullptr, write_console, nullptr, nullptr});
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        std::atexit(check_once);
        start_drivers();
        type({0x1E});
        GetParam().path();
      },
      testing::ExitedWithCode(GetParam().status), "\\[machine restored\\]");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Paths, ExitWhileActiveTest, testing::Values(
    ExitCase{"Error",        [] { exit_with_error("abc"); },              1},
    ExitCase{"ErrorNoText",  [] { exit_with_error(nullptr); },            1},
    ExitCase{"Fatal",        [] { terminate_fatal(); },                   1},
    ExitCase{"LoadFailure",  [] { report_load_failure("level.map"); },    1},
    ExitCase{"WriteFailure", [] { report_write_failure("screen.pcx"); },  1},
    ExitCase{"Normal",       [] { exit_normally(); },                     0}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace

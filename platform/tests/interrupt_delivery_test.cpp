// Interrupt delivery on the stepped clock: when the timer comes again while its handler runs
// (a period shorter than the handler), the main line still makes progress between two runs, as
// a processor executes an instruction after the IRET before it takes the next request.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dpmi.h"
#include "platform/ports.h"
#include "sim/testing/testing.h"

namespace {

namespace testing_sim = sim::testing;

// What the main line has done, as the handler finds it at each entry: operations it began (a
// port read each) and moments it let pass (a loop of its own that the spin check found).
struct Progress {
  int operations = 0;
  int moments = 0;
  bool operator==(const Progress&) const = default;
};

Progress progress;
std::vector<Progress> runs;

// Four bus cycles, 4 us, over a period of 2 clocks, 1.7 us: the timer is always due again when
// the handler returns.
void long_timer_handler() {
  runs.push_back(progress);
  for (int i = 0; i < 3; ++i) {
    platform::in_byte(0x61);
  }
  platform::out_byte(0x20, 0x20);
}

class DeferredTimer : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_sim::power_on();
    progress = {};
    runs.clear();
    runs.reserve(1024);
    platform::dpmi_set_protected_mode_vector(
        8, {.selector = platform::program_code_selector(), .entry = long_timer_handler});
    platform::out_byte(0x43, 0x34);
    platform::out_byte(0x40, 2);
    platform::out_byte(0x40, 0);
  }

  static void operation() {
    ++progress.operations;
    platform::in_byte(0x21);
  }

  static void moment() {
    ++progress.moments;
    testing_sim::step(1);
  }
};

TEST_F(DeferredTimer, OverAMainLineOfOperationsEachRunFollowsExactlyOneOfThem) {
  for (int i = 0; i < 50; ++i) {
    operation();
  }
  ASSERT_EQ(runs.size(), 50u);
  for (std::size_t run = 0; run < runs.size(); ++run) {
    EXPECT_EQ(runs[run], (Progress{.operations = static_cast<int>(run) + 1})) << "run " << run;
  }
}

// A main line in a loop of its own makes no instruction, so the request waits for the spin
// check that finds it: one run each time, the main line's moment before each.
TEST_F(DeferredTimer, OverALoopOfItsOwnEachSpinCheckTakesOneRun) {
  operation();
  runs.clear();
  for (int i = 0; i < 20; ++i) {
    ++progress.moments;
    testing_sim::spin_check_finds_the_main_line_spinning();
  }
  ASSERT_EQ(runs.size(), 20u);
  for (std::size_t run = 0; run < runs.size(); ++run) {
    EXPECT_EQ(runs[run], (Progress{.operations = 1, .moments = static_cast<int>(run) + 1}))
        << "run " << run;
  }
}

TEST_F(DeferredTimer, ASpinCheckTakesTheDeferredRequestAndTheNextWaitsForTheMainLineAgain) {
  operation();
  ASSERT_EQ(runs.size(), 1u);
  const sim::Machine::Deliveries before = testing_sim::deliveries();
  const sim::Nanoseconds returned = sim::machine_time();
  testing_sim::spin_check_finds_the_main_line_spinning();
  EXPECT_EQ(testing_sim::deliveries().from_signal, before.from_signal + 1);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(sim::machine_time(), returned + 4'000) << "taken at once, at the return's time";
  operation();
  EXPECT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs.back(), (Progress{.operations = 2}));
}

TEST_F(DeferredTimer, ARunOnTheWayOfAStepIsTakenAtItsTimeWhateverWasDeferred) {
  operation();
  const sim::Nanoseconds edge = testing_sim::next_timer_edge();
  testing_sim::step_to(edge + 100'000);
  // 100 us of 4 us runs, each at the first tick after the one before returned (within a period
  // of 1.7 us): the step lets every tick due on its way in.
  EXPECT_GE(runs.size(), 1u + 100'000 / 5'700);
}

// A keyboard byte that comes while the keyboard handler runs is taken at once after it: only
// the timer, which a program may set faster than its handler, waits for the main line.
int keyboard_runs = 0;
void keyboard_handler() {
  ++keyboard_runs;
  platform::in_byte(0x60);
  const std::uint8_t port_b = platform::in_byte(0x61);
  platform::out_byte(0x61, static_cast<std::uint8_t>(port_b | 0x80));
  platform::out_byte(0x61, port_b);
  platform::out_byte(0x20, 0x20);
}

TEST(DeferredKeyboard, BytesWaitingAreTakenOneAfterTheOtherWithoutTheMainLine) {
  testing_sim::power_on();
  keyboard_runs = 0;
  platform::dpmi_set_protected_mode_vector(
      9, {.selector = platform::program_code_selector(), .entry = keyboard_handler});
  {
    testing_sim::LongInstruction instruction;
    testing_sim::inject_keyboard_bytes({0x1E, 0x9E, 0x30});
  }
  EXPECT_EQ(keyboard_runs, 3);
}

}  // namespace

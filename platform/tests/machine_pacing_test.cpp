// Pacing keeps machine time in step with the host's clock at its own check times, once a
// millisecond of machine time, from power-on: not at every poll of the devices (a watched picture
// polls every few scan lines, and reading the clock and sleeping at each cost a paced run more
// than its operations), and not only from the timer's first edge, 55 ms on.

#include <gtest/gtest.h>

#include "platform/ports.h"
#include "sim/machine/pacing.h"
#include "sim/testing/testing.h"

namespace {

using sim::Nanoseconds;
using sim::Pacing;

constexpr Nanoseconds check = Pacing::pacing_check_ns;

// Between two checks a poll leaves pacing as it was: no read of the host's clock, no sleep, the
// same next check.
TEST(Pacing, PacesOnlyAtItsOwnCheckTimes) {
  Pacing pacing;
  pacing.reset({});
  EXPECT_EQ(pacing.next_check(), check);
  const Nanoseconds origin = pacing.last_check();
  for (const Nanoseconds now : {Nanoseconds{0}, check / 4, check / 2, check - 1}) {
    EXPECT_EQ(pacing.pace(now), check) << now;
    EXPECT_EQ(pacing.last_check(), origin) << now;
    EXPECT_EQ(pacing.slept_ns(), 0) << now;
  }
  // A check reached late (an HLT that moved machine time past it) comes a check's worth after.
  EXPECT_EQ(pacing.pace(check + check / 2), 2 * check + check / 2);
  EXPECT_EQ(pacing.next_check(), 2 * check + check / 2);
}

TEST(Pacing, UnpacedHasNoCheck) {
  Pacing pacing;
  pacing.reset({.unpaced = true});
  EXPECT_EQ(pacing.next_check(), sim::never);
  EXPECT_EQ(pacing.pace(5 * check), sim::never);
  pacing.toggle_unpaced(5 * check);
  EXPECT_EQ(pacing.next_check(), 6 * check);
}

// From power-on, before the timer's first edge: a run of port accesses that makes machine time
// run 5 ms is held to the host's clock (a check at 4 ms of machine time or later slept until the
// host's clock had 4 ms), where unpaced it takes a few hundred microseconds.
TEST(PacingRealTime, PacesFromPowerOn) {
  const sim::Speed real_time{};
  sim::testing::power_on({.clock = sim::Clock::Kind::real, .speed = &real_time});
  const Nanoseconds run = 5 * check;
  while (sim::machine_time() < run) {
    platform::in_byte(0x61);
  }
  const Nanoseconds real = sim::machine().clock.real_time();
  const Nanoseconds timer_edge = sim::machine().pit.next_edge();
  sim::testing::power_on();
  EXPECT_GT(timer_edge, run) << "the run reached the timer's edge, which paced it before";
  EXPECT_GE(real, run - check);
}

}  // namespace

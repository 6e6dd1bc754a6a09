#include <cstdint>
#include <stdexcept>

#include "gtest/gtest.h"
#include "library/key_events.h"
#include "library/keyboard_capture.h"
#include "sim/testing/testing.h"
#include "support/drivers_keys.h"
#include "support/drivers_typist.h"
#include "support/wait_bound.h"

// The waiting operations in real time: the keys are typed at the timer's ticks while the main
// line waits, through IRQ 1 and keyboard_handler. Every wait is bounded: the keys come within a
// second, and a key the wait misses fails the test after 10 s instead of hanging it.

namespace {

constexpr unsigned wait_bound_seconds = 10;

using drivers_test::down;
using drivers_test::Event;
using drivers_test::groups_left;
using drivers_test::type;
using drivers_test::type_on_ticks;
using drivers_test::waiting_events;

class KeyWaitRealTime : public testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on({.clock = sim::Clock::Kind::real, .capture_trace = false});
    install_keyboard();
    flush_keys();
    escape_pressed.store(0);
    drivers_test::bound_wait(wait_bound_seconds);
  }
  void TearDown() override {
    drivers_test::clear_wait_bound();
    drivers_test::stop_typing();
    remove_keyboard();
  }
};

TEST_F(KeyWaitRealTime, WaitKeyPressTakesTheReleasesAndWaitsForAPress) {
  type({0x9E, 0xB0});
  type_on_ticks({{0xAA}, {0x1C}});
  EXPECT_EQ(wait_key_press(), 0x1C);
  EXPECT_EQ(key_count, 0u);
  EXPECT_EQ(groups_left(), 0);
}

TEST_F(KeyWaitRealTime, WaitForKeyIgnoresOtherPresses) {
  type_on_ticks({{0x1E, 0x9E}, {0xE0, 0x48}, {0x1C, 0x9C}});
  EXPECT_EQ(wait_for_key(0x1C), 0x1C);
  EXPECT_EQ(groups_left(), 0);
}

// The timer's next tick may come at any moment, even before wait_for_key has flushed what was
// typed: the key is pressed at three ticks in a row, so that such a tick cannot leave the call
// waiting for ever.
TEST_F(KeyWaitRealTime, WaitForAnyKeyIgnoresKeysPressedBeforeTheCall) {
  type({0x30});
  type_on_ticks({{0x1E}, {0x1E}, {0x1E}});
  EXPECT_EQ(wait_for_key(0), 0x1E);
}

// A prefix that is the last byte in the ring holds the translation until the keyboard sends
// the byte that completes it.
TEST_F(KeyWaitRealTime, PrefixAtTheEndOfTheRingWaitsForItsCode) {
  type({0xE0});
  type_on_ticks({{0x48}});
  process_scan_codes();
  EXPECT_EQ(waiting_events(), std::vector<Event>{down(0x64)});
}

TEST_F(KeyWaitRealTime, WaitEscapeReturnsOnceEscapeGoesDown) {
  type_on_ticks({{0x81}, {0x1E, 0x9E}, {0x01}});
  wait_escape();
  EXPECT_EQ(groups_left(), 0);
  EXPECT_EQ(escape_pressed.load(), 0);
}

// The typist's tables hold 16 groups of 8 bytes; a test that asks for more is stopped before
// anything is typed, in the Release build too.
TEST(Typist, RefusesMoreThanItsTablesHold) {
  EXPECT_THROW(type_on_ticks({{1},
                              {2},
                              {3},
                              {4},
                              {5},
                              {6},
                              {7},
                              {8},
                              {9},
                              {10},
                              {11},
                              {12},
                              {13},
                              {14},
                              {15},
                              {16},
                              {17}}),
               std::length_error);
  EXPECT_THROW(type_on_ticks({{1, 2, 3, 4, 5, 6, 7, 8, 9}}), std::length_error);
  EXPECT_EQ(groups_left(), 0);
}

}  // namespace

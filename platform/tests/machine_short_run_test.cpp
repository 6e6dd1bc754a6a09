// A program that runs the machine for a moment spends most of its real time powering it on,
// shutting it down and writing its output: its end says nothing of the machine's share of real
// time, which only a run long enough to be timed is told.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>

#include "platform/ports.h"
#include "platform/video_bios.h"
#include "test_support/real_time_share.h"

namespace {

constexpr std::uint16_t input_status_1 = 0x3DA;

// A program of a moment: mode 13h, a look at the raster, back to text; then its output waits on a
// slow terminal for a moment, which is no time of the machine's.
[[noreturn]] void run_for_a_moment() {
  platform::bios_set_video_mode(0x13);
  for (int i = 0; i < 100; ++i) {
    static_cast<void>(platform::in_byte(input_status_1));
  }
  platform::bios_set_video_mode(0x03);
  timespec wait{.tv_sec = 0, .tv_nsec = 20'000'000};
  nanosleep(&wait, nullptr);
  std::exit(0);
}

TEST(MachineShortRun, EndsWithoutTheShareOfRealTime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_for_a_moment(), testing::ExitedWithCode(0),
              testing::Truly([](const std::string& errors) {
                return test_support::without_real_time_share(errors) == errors;
              }));
}

}  // namespace

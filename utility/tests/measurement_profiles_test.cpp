// The measurement under each machine profile, on the stepped clock: every window access takes
// its bus time, so a pass lasts as many frames as its accesses' time fills.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/frame_timer.h"
#include "measurement.h"
#include "sim/core/bus.h"
#include "sim/testing/testing.h"

namespace {

namespace testing_sim = sim::testing;

// The frame timer's period: 16345 input clocks of the 8254 at 1,193,182 Hz.
constexpr std::int64_t timer_period_ns = 16345LL * 1'000'000'000 / 1193182;

// In each frame the kernel runs from the handler's return to the next tick, one timer period
// after the handler restarted the timer: the count's high byte restarts it, and that output's
// bus cycle and the end of interrupt's come after. The tick is served at the end of the access
// during which it comes, so a frame takes the first whole number of accesses that reaches the
// kernel's share, and the pass counts the frames that its accesses fill completely.
constexpr std::int64_t kernel_share_ns = timer_period_ns - 2 * testing_sim::port_access_ns;

std::uint32_t frames_of(std::uint32_t accesses, std::int64_t cost_ns) {
  const std::int64_t accesses_per_frame = (kernel_share_ns + cost_ns - 1) / cost_ns;
  return static_cast<std::uint32_t>(accesses / accesses_per_frame);
}

struct Pass {
  std::uint32_t write_frames = 0;
  std::uint32_t read_frames = 0;
};

// The run's two passes, each started as the run starts it: just after a tick, the counter zeroed.
Pass measure(const char* profile) {
  testing_sim::power_on({.capture_trace = false, .machine = profile});
  set_mode_13h();
  install_frame_timer();
  Pass pass;
  testing_sim::step_to(testing_sim::next_timer_edge());
  reset_frame_count();
  write_video_memory();
  pass.write_frames = frame_count.load();
  testing_sim::step_to(testing_sim::next_timer_edge());
  reset_frame_count();
  read_video_memory();
  pass.read_frames = frame_count.load();
  remove_frame_timer();
  return pass;
}

class MeasurementProfile : public ::testing::TestWithParam<const char*> {};

TEST_P(MeasurementProfile, PassesLastTheFramesTheirBusTimeFills) {
  const sim::MachineProfile* profile = sim::find_machine_profile(GetParam());
  ASSERT_NE(profile, nullptr);
  const Pass pass = measure(GetParam());
  EXPECT_EQ(pass.write_frames, frames_of(1024 * 16384, profile->window_store32_ns));
  EXPECT_EQ(pass.read_frames, frames_of(1024 * 4096, profile->window_load32_ns));
}

// Every profile whose bus has a cost, as the machine lists them.
std::vector<const char*> timed_profiles() {
  std::size_t count = 0;
  const sim::MachineProfile* profiles = sim::machine_profiles(count);
  std::vector<const char*> names;
  for (std::size_t i = 0; i < count; ++i) {
    if (profiles[i].window_timed()) {
      names.push_back(profiles[i].name);
    }
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(Buses, MeasurementProfile, ::testing::ValuesIn(timed_profiles()),
                         [](const auto& info) { return std::string(info.param); });

TEST(MeasurementProfile, TheDefaultLocalBusGivesAboutAHundredFramesEach) {
  const sim::MachineProfile& profile = sim::default_machine_profile();
  EXPECT_STREQ(profile.name, "vlb");
  const Pass pass = measure("vlb");
  // 16,777,216 stores of 90 ns and 4,194,304 loads of 330 ns, 13.7 ms of each 14.27 ms frame.
  EXPECT_EQ(pass.write_frames, 110u);
  EXPECT_EQ(pass.read_frames, 101u);
}

TEST(MeasurementProfile, OnTheHostsOwnBusAPassEndsBeforeItsFirstTick) {
  const Pass pass = measure("host");
  EXPECT_EQ(pass.write_frames, 0u);
  EXPECT_EQ(pass.read_frames, 0u);
}

}  // namespace

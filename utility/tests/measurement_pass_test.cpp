// The timing kernels under the frame timer, on the stepped clock: a pass's frame count is the
// number of ticks that came while it ran, taken as an unsigned 16-bit value.
#include <gtest/gtest.h>

#include <cstdint>

#include "library/frame_timer.h"
#include "measurement.h"
#include "platform/video_window.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"

namespace {

namespace testing_sim = sim::testing;

// The frame timer's period: 16345 input clocks of the 8254 at 1,193,182 Hz. The kernel's time in
// each frame is this period; the rest of the frame, the handler's wait for the retrace, is taken
// by the handler.
constexpr double timer_period_ns = 16345 * 1e9 / 1193182;

// Starts a pass as the run does: mode 13h, the frame timer installed, just after a tick (the
// handler has returned at the start of a retrace, the timer restarted), the counter zeroed.
void start_pass(sim::Nanoseconds window_access_ns) {
  testing_sim::power_on({.capture_trace = false, .window_access_ns = window_access_ns});
  set_mode_13h();
  install_frame_timer();
  testing_sim::step_to(testing_sim::next_timer_edge());
  reset_frame_count();
}

TEST(MeasurementPass, EndingBeforeTheFirstTickCountsNoFrame) {
  start_pass(0);  // the accesses take no time on the stepped clock
  write_video_memory();
  EXPECT_EQ(get_frame_count(), 0u);
  remove_frame_timer();
}

TEST(MeasurementPass, OfMoreThan65535FramesCountsTheFramesBeyond) {
  // Loads of 1/62.5 of the timer period each. A frame's share of the pass ends with the load
  // during which the period runs out (the tick is served at that load's end), so every frame
  // takes 63 loads, and the 4,194,304 loads of the pass span 66,576 whole frames: more than 16
  // bits hold, so the count reads 66,576 - 65,536.
  constexpr std::uint32_t loads = 1024 * 4096;
  constexpr std::uint32_t loads_per_frame = 63;
  constexpr std::uint32_t frames = loads / loads_per_frame;
  start_pass(static_cast<sim::Nanoseconds>(timer_period_ns / 62.5));
  read_video_memory();
  EXPECT_EQ(frame_count.load(), frames);
  EXPECT_EQ(get_frame_count(), frames - 65536);
  EXPECT_EQ(sim::testing::adapter().window_loads(), loads);
  remove_frame_timer();
}

}  // namespace

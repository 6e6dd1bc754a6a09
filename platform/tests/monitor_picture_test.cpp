// The monitor's side of the picture: where the window puts it, the retrace at which the machine
// copies it, and the hand-off of the frames to the monitor.s process.

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/video_bios.h"
#include "sim/monitor/process/picture_placement.h"
#include "sim/monitor/shared_frames.h"
#include "sim/testing/testing.h"
#include "sim/vga/vga.h"

namespace {

using sim::monitor::Placement;

TEST(MonitorPlacement, ThePictureFillsTheFourByThreeAreaInWholeMultiplesWhereTheyFit) {
  struct Case {
    int picture_width;
    int picture_height;
    int window_width;
    int window_height;
    Placement placement;
  };
  for (const Case c : {
           // 320 x 240: 2 x 2 in 640 x 480, 3 x 3 in a larger window, centred.
           Case{320, 240, 640, 480, {0, 0, 640, 480}},
           Case{320, 240, 1000, 800, {20, 40, 960, 720}},
           Case{320, 240, 1280, 480, {320, 0, 640, 480}},
           // 320 x 200 is 5 x 6 at 1600 x 1200; smaller, the 4:3 area stretched.
           Case{320, 200, 1600, 1200, {0, 0, 1600, 1200}},
           Case{320, 200, 1700, 1250, {50, 25, 1600, 1200}},
           Case{320, 200, 640, 480, {0, 0, 640, 480}},
           // 640 x 480 sixteen colours; a window smaller than the picture shrinks it.
           Case{640, 480, 640, 480, {0, 0, 640, 480}},
           Case{640, 480, 400, 400, {0, 50, 400, 300}},
           Case{320, 240, 0, 0, {0, 0, 0, 0}},
       }) {
    EXPECT_EQ(sim::monitor::place_picture(c.picture_width, c.picture_height, c.window_width,
                                          c.window_height),
              c.placement)
        << c.picture_width << " x " << c.picture_height << " in " << c.window_width << " x "
        << c.window_height;
  }
}

TEST(MonitorRetrace, TheNextRetraceStartIsWhereInputStatusOneFirstShowsIt) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  const sim::Raster& raster = sim::vga().raster();
  for (const sim::Nanoseconds from : {0LL, 1'000LL, 9'000'000LL, 13'700'000LL, 50'000'123LL}) {
    const sim::Nanoseconds start = raster.next_retrace_start(from);
    ASSERT_GE(start, from);
    // At it the retrace is under way, and a dot clock (39.7 ns) before it not yet: the beam is
    // somewhere within the clock it is counted in, so the time is rounded up by at most one.
    if (start - 40 > from) {
      EXPECT_EQ(raster.input_status(start - 40) & 0x08, 0) << from;
    }
    EXPECT_EQ(raster.input_status(start) & 0x08, 0x08) << from;
    // One frame on, the next one.
    const sim::Nanoseconds next = raster.next_retrace_start(start + 1'000'000);
    EXPECT_NEAR(double(next - start), sim::vga().timing().frame_period_ns(), 1.0) << from;
  }
}

TEST(MonitorFrameRing, TheMonitorReadsEveryFrameInOrderAndNeverOneBeingWritten) {
  static sim::monitor::FrameRing ring;  // frames of 256 KB: not on the stack
  EXPECT_EQ(ring.waiting(), 0u);

  // The machine fills every slot; the frame after them finds none and is dropped, not waited for.
  std::uint64_t retrace = 0;
  for (; retrace < sim::monitor::FrameRing::slots; ++retrace) {
    sim::monitor::FrameSlot* slot = ring.free_slot();
    ASSERT_NE(slot, nullptr) << retrace;
    slot->retrace = retrace;
    ring.publish();
  }
  EXPECT_EQ(ring.free_slot(), nullptr);
  ASSERT_EQ(ring.waiting(), sim::monitor::FrameRing::slots);

  // The monitor reads them oldest first; while it reads, the machine writes into none of them.
  const sim::monitor::FrameSlot& oldest = ring.oldest();
  EXPECT_EQ(oldest.retrace, 0u);
  EXPECT_EQ(ring.oldest(3).retrace, 3u);
  ring.give_back(1);
  sim::monitor::FrameSlot* freed = ring.free_slot();
  ASSERT_EQ(freed, &oldest) << "only the slot given back is written again";
  freed->retrace = retrace++;
  ring.publish();
  EXPECT_EQ(ring.free_slot(), nullptr);

  for (std::uint64_t expected = 1; expected < retrace; ++expected) {
    ASSERT_GT(ring.waiting(), 0u);
    EXPECT_EQ(ring.oldest().retrace, expected);
    ring.give_back(1);
  }
  EXPECT_EQ(ring.waiting(), 0u);
}

}  // namespace

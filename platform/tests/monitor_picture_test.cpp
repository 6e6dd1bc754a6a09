// The monitor's side of the picture: where the window puts it, the retrace at which the machine
// copies it, and the hand-off of the frames to the monitor.s process.

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/video_bios.h"
#include "sim/monitor/process/picture_placement.h"
#include "sim/monitor/shared_frames.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"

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

// A screen pixel's width in the window: the sum of its share of each window pixel, read back from
// a row of stripes eight pixels wide, white and black in turn, as the scroller's are.
// The red of each window pixel, 0x00RRGGBB.
std::vector<unsigned> reds(const std::vector<std::uint32_t>& pixels) {
  std::vector<unsigned> red;
  for (const std::uint32_t pixel : pixels) {
    red.push_back(pixel >> 16 & 0xFFu);
  }
  return red;
}

// Stripes eight pixels wide across a screen 328 pixels wide, or the same down one as tall.
sim::Frame stripes(bool down) {
  sim::Frame frame;
  frame.width = down ? 2 : 328;
  frame.height = down ? 328 : 2;
  for (unsigned y = 0; y < frame.height; ++y) {
    for (unsigned x = 0; x < frame.width; ++x) {
      const std::uint8_t level = ((down ? y : x) / 8) % 2 == 0 ? 255 : 0;
      frame.rgb.insert(frame.rgb.end(), {level, level, 0});
    }
  }
  return frame;
}

TEST(MonitorScaler, EveryPixelComesOutTheSameWidthWithinOneWindowPixel) {
  const sim::Frame across = stripes(false);
  for (const unsigned width : {640u, 656u, 1104u, 1320u}) {
    std::vector<std::uint32_t> pixels;
    sim::monitor::sharp_scale(across, width, 4, pixels);
    ASSERT_EQ(pixels.size(), std::size_t{width} * 4);
    const std::vector<unsigned> red = reds(pixels);
    // Each stripe's white, summed across the window: the stripe's share of the row.
    const double stripe = 8.0 * width / across.width;
    double white = 0;
    unsigned stripe_number = 0;
    for (unsigned x = 0; x < width; ++x) {
      white += red[x] / 255.0;
      const bool ends = x + 1 == width || (red[x] != 0 && red[x + 1] == 0);
      if (ends && white > 0) {
        if (x + 1 < width) {
          ASSERT_NEAR(white, stripe, 0.02) << width << " stripe " << stripe_number;
        }
        white = 0;
        ++stripe_number;
      }
      // A window pixel that is neither black nor white is an edge between two stripes.
      if (red[x] != 0 && red[x] != 255) {
        ASSERT_TRUE(x > 0 && x + 1 < width);
        EXPECT_TRUE((red[x - 1] == 0) != (red[x + 1] == 0)) << width << " " << x;
      }
    }
    EXPECT_EQ(stripe_number, across.width / 16 + 1) << width;
    // The same stripes down a screen come out the same down the window, and so does every
    // channel of the pixel.
    std::vector<std::uint32_t> tall;
    sim::monitor::sharp_scale(stripes(true), 4, width, tall);
    for (unsigned y = 0; y < width; ++y) {
      ASSERT_EQ(tall[std::size_t{y} * 4 + 3], pixels[y]) << width << " " << y;
      ASSERT_EQ(pixels[y], std::uint32_t{red[y]} << 16 | std::uint32_t{red[y]} << 8) << y;
    }
  }
  // At a whole multiple every window pixel is one screen pixel's.
  std::vector<std::uint32_t> doubled;
  sim::monitor::sharp_scale(across, 656, 4, doubled);
  const std::vector<unsigned> doubled_red = reds(doubled);
  for (unsigned x = 0; x < 656; ++x) {
    ASSERT_EQ(doubled_red[x], across.rgb[3 * (x / 2)]) << x;
  }
}

TEST(MonitorScaler, OnlyTheRowsOfLinesThatChangedAreScaledAgain) {
  sim::Frame screen = stripes(false);
  screen.height = 40;
  screen.rgb.resize(std::size_t{screen.width} * screen.height * 3, 0x40);
  sim::monitor::SharpScaler scaler;
  std::vector<std::uint32_t> pixels;
  scaler.scale(screen, 664, 83, pixels);  // neither axis a whole multiple
  pixels[0] = 0x123456;                   // a row of line 0, which stays as it was

  // Line 20 changes; a fresh scaler's window is the one kept but for the rows made of line 0.
  for (unsigned x = 0; x < screen.width; ++x) {
    screen.rgb[(20 * std::size_t{screen.width} + x) * 3] = static_cast<std::uint8_t>(x);
  }
  std::vector<std::uint8_t> kept_lines(screen.height, 1);
  kept_lines[20] = 0;
  scaler.scale_changes(screen, 664, 83, kept_lines, pixels);
  std::vector<std::uint32_t> fresh;
  sim::monitor::sharp_scale(screen, 664, 83, fresh);
  EXPECT_EQ(pixels[0], 0x123456u);
  pixels[0] = fresh[0];
  EXPECT_TRUE(pixels == fresh);
}

TEST(MonitorScaler, TheFirstWindowIsFourByThreeWithTwoRowsForEachLine) {
  int width = 0;
  int height = 0;
  sim::monitor::first_window_size(328, 414, 1920, 1080, width, height);
  EXPECT_EQ(width, 1104);
  EXPECT_EQ(height, 828);
  // The 320 x 240 mode's 496 lines: a multiple of three rows, for 4:3 exactly.
  sim::monitor::first_window_size(328, 496, 1920, 1200, width, height);
  EXPECT_EQ(width, 1324);
  EXPECT_EQ(height, 993);
  // A desktop without the room: one row a line.
  sim::monitor::first_window_size(328, 496, 1280, 800, width, height);
  EXPECT_EQ(width, 664);
  EXPECT_EQ(height, 498);
}

TEST(MonitorRetrace, TheNextRetraceStartIsWhereInputStatusOneFirstShowsIt) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  const sim::Raster& raster = sim::testing::adapter().raster();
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
    EXPECT_NEAR(double(next - start), sim::testing::adapter().timing().frame_period_ns(), 1.0)
        << from;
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

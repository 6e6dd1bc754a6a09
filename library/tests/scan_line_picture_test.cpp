// The picture drawn scan line by scan line, as a CRT shows it: small programs on the library that
// change the DAC, the start address, the panning and the split while the beam draws, and the
// frame the adapter shows for them, taken at the start of the next vertical retrace.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library/display_operations.h"
#include "platform/ports.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "sim/core/clock.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "sim/vga/vga.h"
#include "test_support/scratch_directory.h"
#include "test_support/test_palette.h"

namespace {

using sim::Frame;
using test_support::load_test_palette;

constexpr std::uint8_t display_not_drawing = 0x01;
constexpr std::uint8_t vertical_retrace = 0x08;

std::uint8_t input_status() {
  return platform::in_byte(0x3DA);
}

// Returns as the next vertical retrace begins.
void wait_for_retrace_start() {
  while ((input_status() & vertical_retrace) != 0) {
  }
  while ((input_status() & vertical_retrace) == 0) {
  }
}

// Returns once `count` more display-enable periods (scan lines being drawn) have ended.
void wait_display_periods(unsigned count) {
  for (unsigned period = 0; period < count; ++period) {
    while ((input_status() & display_not_drawing) != 0) {
    }
    while ((input_status() & display_not_drawing) == 0) {
    }
  }
}

void set_dac(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  platform::out_byte(0x3C8, index);
  platform::out_byte(0x3C9, red);
  platform::out_byte(0x3C9, green);
  platform::out_byte(0x3C9, blue);
}

// The test palette's colours.
Frame::Rgb colour_of(std::uint8_t index) {
  return test_support::test_palette_shown(index);
}

// Mode 13h memory: row y holds the pixel values y + x / 4, so that a row and a panning each
// show as a different picture.
std::uint8_t memory_pixel(unsigned x, unsigned y) {
  return static_cast<std::uint8_t>(3 * y + x / 4);
}

void fill_rows() {
  for (unsigned y = 0; y < 200; ++y) {
    for (unsigned x = 0; x < 320; ++x) {
      platform::window_store8(platform::video_window_base + 320 * y + x, memory_pixel(x, y));
    }
  }
}

// Row `row` of the picture (or scan line) shows memory row `memory_row` panned by `pan` pixels.
std::string row_differs(const Frame& picture, unsigned row, unsigned memory_row, unsigned pan) {
  for (unsigned x = 0; x < 320; ++x) {
    const unsigned from = x + pan;
    // Past the end of the row the CRT controller goes on into the next one; past the last row,
    // memory the mode set cleared.
    const unsigned y = memory_row + from / 320;
    const std::uint8_t expected = y < 200 ? memory_pixel(from % 320, y) : 0;
    if (!(picture.pixel(x, row) == colour_of(expected))) {
      return "row " + std::to_string(row) + " column " + std::to_string(x);
    }
  }
  return "";
}

// The last whole frame, once the beam has finished the one it draws.
Frame frame_at_next_retrace() {
  wait_for_retrace_start();
  return sim::testing::adapter().render_last_frame(sim::machine_time());
}

class ScanLinePicture : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on();
    platform::bios_set_video_mode(0x13);
  }
};

TEST_F(ScanLinePicture, ColourZeroChangedAtTwoDisplayPeriodsDrawsThreeBands) {
  const Frame::Rgb black{0, 0, 0};
  const Frame::Rgb red{255, 0, 0};
  const Frame::Rgb blue{0, 0, 255};
  for (int frame = 0; frame < 2; ++frame) {
    wait_for_retrace_start();
    set_dac(0, 0, 0, 0);
    wait_display_periods(200);
    set_dac(0, 63, 0, 0);
    wait_display_periods(100);
    set_dac(0, 0, 0, 63);
  }
  const Frame picture = frame_at_next_retrace();
  ASSERT_EQ(picture.width, 320u);
  ASSERT_EQ(picture.height, 200u);
  for (unsigned y = 0; y < 200; ++y) {
    const Frame::Rgb band = y < 100 ? black : y < 150 ? red : blue;
    for (const unsigned x : {0u, 160u, 319u}) {
      ASSERT_EQ(picture.pixel(x, y), band) << "row " << y << " column " << x;
    }
  }
  // The registers as they stand give one colour: the frame as the beam drew it is the only
  // picture with the bands.
  EXPECT_EQ(sim::testing::adapter().render_picture().pixel(0, 0), blue);
}

TEST_F(ScanLinePicture, AStartAddressWrittenDuringTheDisplayShowsFromTheNextFrame) {
  load_test_palette();
  fill_rows();
  wait_for_retrace_start();
  wait_display_periods(100);
  set_display_start(80 * 50, 0);  // memory row 50: 80 character addresses a row
  const Frame written_in = frame_at_next_retrace();
  const Frame next = frame_at_next_retrace();
  for (unsigned y = 0; y < 150; y += 7) {
    EXPECT_EQ(row_differs(written_in, y, y, 0), "");
    EXPECT_EQ(row_differs(next, y, y + 50, 0), "");
  }
}

// The last whole frame with one row per scan line, once the beam has finished the one it draws.
Frame scan_lines_at_next_retrace() {
  wait_for_retrace_start();
  return sim::render_frame(sim::machine().vga.display().last_whole_frame(sim::machine_time()),
                           sim::testing::adapter().memory().bytes());
}

TEST_F(ScanLinePicture, APanningWrittenDuringTheDisplayShowsFromTheNextScanLine) {
  load_test_palette();
  fill_rows();
  wait_for_retrace_start();
  wait_display_periods(100);  // scan lines 0 to 99 drawn; the write waits for line 100's display
  set_display_start(0, 3);
  const Frame written_in = scan_lines_at_next_retrace();
  const Frame next = scan_lines_at_next_retrace();
  ASSERT_EQ(written_in.height, 400u);
  for (unsigned line = 0; line < 400; ++line) {
    ASSERT_EQ(row_differs(written_in, line, line / 2, line <= 100 ? 0 : 3), "");
    ASSERT_EQ(row_differs(next, line, line / 2, 3), "");
  }
}

TEST_F(ScanLinePicture, ASplitLineMovedDuringTheDisplayTakesEffectWhereTheBeamMeetsIt) {
  struct Case {
    unsigned split_before;  // the rows the split starts after: before the move, then after it
    unsigned split_after;
    std::vector<unsigned> rows_from_zero;  // the rows after which memory row 0 shows again
  };
  for (const Case& c : {
           // The beam is at row 49 when it moves: a split moved up, but still below the beam,
           // comes sooner...
           Case{150, 120, {120}},
           // ...one moved down from above it comes a second time.
           Case{30, 150, {30, 150}},
           // One moved up above the beam is not met again in this frame.
           Case{150, 40, {}},
       }) {
    sim::testing::power_on();
    platform::bios_set_video_mode(0x13);
    load_test_palette();
    fill_rows();
    wait_for_retrace_start();
    set_split_line(c.split_before);
    wait_display_periods(100 - 2);  // the split's own write waited for line 0
    set_split_line(c.split_after);
    const Frame picture = frame_at_next_retrace();
    unsigned memory_row = 0;
    for (unsigned y = 0; y < 200; ++y) {
      ASSERT_EQ(row_differs(picture, y, memory_row, 0), "")
          << c.split_before << " to " << c.split_after;
      ++memory_row;
      for (const unsigned split : c.rows_from_zero) {
        if (y == split) {
          memory_row = 0;
        }
      }
    }
  }
}

TEST_F(ScanLinePicture, AColourChangedInTheVerticalBlankShowsOnTheWholeNextFrame) {
  const Frame::Rgb black{0, 0, 0};
  const Frame::Rgb red{255, 0, 0};
  wait_for_retrace_start();
  wait_display_periods(400);  // the last displayed line ended: the bottom blank before the retrace
  set_dac(0, 63, 0, 0);
  const Frame drawn_before = frame_at_next_retrace();
  const Frame next = frame_at_next_retrace();
  for (unsigned y = 0; y < 200; ++y) {
    ASSERT_EQ(drawn_before.pixel(0, y), black) << y;
    ASSERT_EQ(next.pixel(0, y), red) << y;
  }
}

// The screen with its border, once the beam has finished the frame it draws.
sim::Screen screen_at_next_retrace() {
  wait_for_retrace_start();
  return sim::testing::adapter().render_last_screen(sim::machine_time());
}

// Mode 13h's border, from its CRT controller values: the horizontal blanking starts at character
// 80 (Start Horizontal Blanking 0x50), right after the display, and ends at character 98 (the
// first whose low six bits are End Horizontal Blanking's 0x22), two characters (eight pixels)
// before the total of 100; the vertical blanking runs from line 406 (Start Vertical Blanking
// 0x196) to line 441 (the first whose low seven bits are End Vertical Blanking 0xB9's), leaving 6
// lines below the display's 400 and 8 above it before the total of 449. The screen has every
// scan line, the border's and the display's.
constexpr unsigned border_left = 8;
constexpr unsigned border_top_lines = 8;
constexpr unsigned border_bottom_lines = 6;

TEST_F(ScanLinePicture, FlashingColourZeroLightsTheBorderAroundThePictureLineByLine) {
  const Frame::Rgb white{255, 255, 255};
  const Frame::Rgb black{0, 0, 0};
  const Frame::Rgb colour_1{0, 0, 170};  // the default palette's blue
  for (unsigned offset = 0; offset < 64000; ++offset) {
    platform::window_store8(platform::video_window_base + offset, 1);
  }
  wait_for_retrace_start();
  flash_colour_zero(1);
  const sim::Screen lit = screen_at_next_retrace();
  // Half way down the next frame, colour 0 goes black again.
  wait_display_periods(200);
  flash_colour_zero(0);
  const sim::Screen half = screen_at_next_retrace();

  for (const sim::Screen* screen : {&lit, &half}) {
    ASSERT_EQ(screen->frame.width, border_left + 320);
    ASSERT_EQ(screen->frame.height, border_top_lines + 400 + border_bottom_lines);
    EXPECT_EQ(screen->picture_x, border_left);
    EXPECT_EQ(screen->picture_y, border_top_lines);
    EXPECT_EQ(screen->picture_width, 320u);
    EXPECT_EQ(screen->picture_height, 400u);
  }
  for (unsigned y = 0; y < lit.frame.height; ++y) {
    const bool picture_row = y >= border_top_lines && y < border_top_lines + 400;
    for (unsigned x = 0; x < lit.frame.width; x += 7) {
      const bool picture = picture_row && x >= border_left;
      ASSERT_EQ(lit.frame.pixel(x, y), picture ? colour_1 : white) << x << ", " << y;
      // The border above the display and beside its first two hundred lines was drawn before
      // the change.
      const Frame::Rgb border = y < border_top_lines + 200 ? white : black;
      ASSERT_EQ(half.frame.pixel(x, y), picture ? colour_1 : border) << x << ", " << y;
    }
  }
  // A screenshot stays at the mode's own size.
  const Frame screenshot = sim::testing::adapter().render_last_frame(sim::machine_time());
  EXPECT_EQ(screenshot.width, 320u);
  EXPECT_EQ(screenshot.height, 200u);
}

// --- memory as the beam found it, and a write at its dot ---------------------------------------

namespace beam {

const Frame::Rgb black{0, 0, 0};
const Frame::Rgb blue{0, 0, 170};  // colour 1 of the default palette
const Frame::Rgb red{255, 0, 0};

// The first row of `picture` from which column `x` is `colour` to the bottom, every row above it
// something else; -1 when there is no such single change.
int row_of_single_change(const Frame& picture, unsigned x, Frame::Rgb colour) {
  unsigned row = 0;
  while (row < picture.height && !(picture.pixel(x, row) == colour)) {
    ++row;
  }
  for (unsigned below = row; below < picture.height; ++below) {
    if (!(picture.pixel(x, below) == colour)) {
      return -1;
    }
  }
  return int(row);
}

}  // namespace beam

// Mode 13h on the local bus, where a doubleword store takes 90 ns: a fill of the whole screen
// takes 1.44 ms, 7.2 us a row, while the beam draws a row (two scan lines) in 63.6 us. Begun as
// the beam leaves row 99, it overtakes the beam where 7.2 us x r = 63.6 us x (r - 100), at row
// 112.8: the rows above show the old colour, those below the new, as on the CRT.
TEST(ScanLinePictureAtTheBeam, AFillThatOvertakesTheBeamTearsAtItsRow) {
  sim::testing::power_on({.machine = "vlb"});
  platform::bios_set_video_mode(0x13);
  for (std::uint8_t colour : {std::uint8_t{1}, std::uint8_t{0}}) {
    wait_for_retrace_start();
    wait_display_periods(200);
    block_fill(platform::video_window_base, 64000, colour);
    const Frame torn = frame_at_next_retrace();
    const Frame::Rgb before = colour == 1 ? beam::black : beam::blue;
    const Frame::Rgb after = colour == 1 ? beam::blue : beam::black;
    for (const unsigned x : {0u, 160u, 319u}) {
      const int tear = beam::row_of_single_change(torn, x, after);
      EXPECT_GE(tear, 111) << "column " << x;
      EXPECT_LE(tear, 114) << "column " << x;
      EXPECT_EQ(torn.pixel(x, 0), before);
    }
    // The memory as it is now is the new colour all over: the tear is the beam's.
    EXPECT_EQ(sim::testing::adapter().render_picture().pixel(0, 0), after);
  }
}

// The same in real time, paced or not, with the picture watched (a screenshot asked for): the
// beam's fetch is taken at every scan line there too, so every frame tears once, at the row the
// arithmetic gives, never twice (the new colour above a band of the old).
TEST(ScanLinePictureAtTheBeamRealTime, AFillThatOvertakesTheBeamTearsOnceAtItsRowInEveryFrame) {
  const test_support::ScratchDirectory scratch;
  for (const char* speed : {"100", "max"}) {
    SCOPED_TRACE(speed);
    setenv("BLITMARK_SPEED", speed, 1);
    setenv("BLITMARK_SCREENSHOT", scratch.file("shot.png").c_str(), 1);
    sim::testing::power_on({.clock = sim::Clock::Kind::real, .machine = "vlb"});
    unsetenv("BLITMARK_SPEED");
    unsetenv("BLITMARK_SCREENSHOT");
    platform::bios_set_video_mode(0x13);
    for (int frame = 0; frame < 20; ++frame) {
      const std::uint8_t colour = frame % 2 == 0 ? 1 : 0;
      wait_for_retrace_start();
      wait_display_periods(200);
      block_fill(platform::video_window_base, 64000, colour);
      const Frame torn = frame_at_next_retrace();
      const Frame::Rgb after = colour == 1 ? beam::blue : beam::black;
      for (const unsigned x : {0u, 160u, 319u}) {
        const int tear = beam::row_of_single_change(torn, x, after);
        EXPECT_GE(tear, 111) << "frame " << frame << ", column " << x;
        EXPECT_LE(tear, 114) << "frame " << frame << ", column " << x;
      }
    }
    sim::testing::power_on();
  }
}

// A colour written while the beam draws a line changes the line from the pixel the beam is on:
// the line before it is all the old colour, the line after all the new.
TEST(ScanLinePictureAtTheBeam, ADacWriteInTheMiddleOfALineSplitsItAtTheBeamsPixel) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  wait_for_retrace_start();
  wait_display_periods(100);
  while ((input_status() & display_not_drawing) != 0) {
  }
  for (int read = 0; read < 10; ++read) {
    input_status();  // 10 us into scan line 100
  }
  platform::out_byte(0x3C8, 0);
  platform::out_byte(0x3C9, 63);
  platform::out_byte(0x3C9, 0);
  const sim::RasterPosition at = sim::testing::adapter().raster_position(sim::machine_time());
  platform::out_byte(0x3C9, 0);  // the colour changes with its third component
  ASSERT_EQ(at.line, 100u);
  const unsigned pixel = at.clock / 2;  // a 256-colour pixel is two dots
  ASSERT_GT(pixel, 100u);
  ASSERT_LT(pixel, 300u);
  const Frame lines = scan_lines_at_next_retrace();
  for (unsigned x = 0; x < 320; ++x) {
    ASSERT_EQ(lines.pixel(x, 99), beam::black) << x;
    ASSERT_EQ(lines.pixel(x, 100), x < pixel ? beam::black : beam::red) << x;
    ASSERT_EQ(lines.pixel(x, 101), beam::red) << x;
  }
}

// Mode 13h draws each row twice: a colour that holds for one odd scan line shows on it, on the
// screen the monitor shows, and not on the lines around it; a screenshot, at the mode's own size,
// has the first line of each pair.
TEST(ScanLinePictureAtTheBeam, AColourOnAnOddScanLineShowsOnTheScreen) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  wait_for_retrace_start();
  wait_display_periods(101);  // in the blank after scan line 100
  set_dac(0, 63, 0, 0);
  wait_display_periods(1);  // scan line 101 drawn
  set_dac(0, 0, 0, 0);
  const sim::Screen screen = screen_at_next_retrace();
  ASSERT_EQ(screen.picture_height, 400u);
  for (const unsigned x : {0u, 200u, 319u}) {
    const unsigned column = screen.picture_x + x;
    EXPECT_EQ(screen.frame.pixel(column, screen.picture_y + 100), beam::black);
    EXPECT_EQ(screen.frame.pixel(column, screen.picture_y + 101), beam::red);
    EXPECT_EQ(screen.frame.pixel(column, screen.picture_y + 102), beam::black);
  }
  const Frame screenshot = screen.mode_picture();
  ASSERT_EQ(screenshot.height, 200u);
  EXPECT_EQ(screenshot.pixel(0, 50), beam::black);
}

}  // namespace

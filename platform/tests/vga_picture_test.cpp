// The picture the adapter shows: a frame rendered from the display memory as the CRT controller,
// the attribute controller and the DAC put it on the screen, its PNG file, and the screenshots
// that BLITMARK_SCREENSHOT asks for.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ports.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "sim/display/screenshot_name.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "sim/vga/vga.h"
#include "support/vga_ports.h"
#include "test_support/read_file.h"
#include "test_support/read_png.h"
#include "test_support/scratch_directory.h"
#include "test_support/test_palette.h"

namespace {

using sim::Frame;
using test_support::load_test_palette;
using test_support::read_png;
using vga_test::crtc_port;
using vga_test::write_attribute;
using vga_test::write_indexed;

constexpr std::uint32_t page_1 = 16000;

// The test palette's colours.
Frame::Rgb colour_of(std::uint8_t index) {
  return test_support::test_palette_shown(index);
}

std::uint8_t page_0_pixel(unsigned x, unsigned y) {
  return static_cast<std::uint8_t>(x + y);
}
std::uint8_t page_1_pixel(unsigned x, unsigned y) {
  return static_cast<std::uint8_t>(x + 2 * y + 1);
}

// Row y of the frame shows, in each column, the colour of these pixel values.
std::vector<Frame::Rgb> row_colours(const std::vector<std::uint8_t>& pixels) {
  std::vector<Frame::Rgb> colours;
  for (const std::uint8_t pixel : pixels) {
    colours.push_back(colour_of(pixel));
  }
  return colours;
}

std::vector<Frame::Rgb> frame_row(const Frame& frame, unsigned y) {
  std::vector<Frame::Rgb> colours;
  for (unsigned x = 0; x < frame.width; ++x) {
    colours.push_back(frame.pixel(x, y));
  }
  return colours;
}

// A page of the unchained 320 x 200 mode as a row of pixel values, panned by `pan` pixels: past
// the end of the row the CRT controller goes on fetching from the next row's bytes.
std::vector<std::uint8_t> page_row(std::uint8_t (*pixel)(unsigned, unsigned), unsigned y,
                                   unsigned pan) {
  std::vector<std::uint8_t> pixels;
  for (unsigned x = pan; x < 320 + pan; ++x) {
    pixels.push_back(x < 320 ? pixel(x, y) : pixel(x - 320, y + 1));
  }
  return pixels;
}

// The unchained 320 x 200 mode with two pages drawn, in the test palette.
class Picture : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on();
    vga_test::enter_unchained_320x200();
    load_test_palette();
    sim::VideoMemory& memory = sim::testing::adapter().memory();
    for (unsigned y = 0; y < 201; ++y) {
      for (unsigned x = 0; x < 320; ++x) {
        if (y < 200) {
          memory.set_plane_byte(x % 4, y * 80 + x / 4, page_0_pixel(x, y));
        }
        memory.set_plane_byte(x % 4, page_1 + y * 80 + x / 4, page_1_pixel(x, y));
      }
    }
  }

  static void set_start(std::uint32_t start) {
    write_indexed(crtc_port, 0x0C, static_cast<std::uint8_t>(start >> 8));
    write_indexed(crtc_port, 0x0D, static_cast<std::uint8_t>(start));
  }
  static void set_pan(std::uint8_t pixels) {
    write_attribute(0x13, static_cast<std::uint8_t>(2 * pixels));
  }
  // The split after pixel row `row`, both scan lines of it drawn: line compare 2 x row + 1, its
  // bit 8 in CRTC Overflow bit 4, its bit 9 in Maximum Scan Line bit 6.
  static void set_split_after_row(unsigned row) { set_line_compare(2 * row + 1); }
  static void set_line_compare(unsigned line) {
    const auto with_bit = [](std::uint8_t value, unsigned bit, bool set) {
      return static_cast<std::uint8_t>(set ? value | 1u << bit : value & ~(1u << bit));
    };
    write_indexed(crtc_port, 0x18, static_cast<std::uint8_t>(line));
    write_indexed(crtc_port, 0x07,
                  with_bit(vga_test::read_indexed(crtc_port, 0x07), 4, (line & 0x100) != 0));
    write_indexed(crtc_port, 0x09,
                  with_bit(vga_test::read_indexed(crtc_port, 0x09), 6, (line & 0x200) != 0));
  }
};

TEST_F(Picture, Mode13hIsThreeHundredTwentyPixelsByFourHundredScanLines) {
  platform::bios_set_video_mode(0x13);
  load_test_palette();
  for (unsigned x = 0; x < 320; ++x) {
    platform::window_store8(platform::video_window_base + 320 * 7 + x, page_0_pixel(x, 7));
  }
  const Frame frame = sim::testing::adapter().render_frame();
  ASSERT_EQ(frame.width, 320u);
  ASSERT_EQ(frame.height, 400u);
  EXPECT_EQ(frame_row(frame, 14), row_colours(page_row(page_0_pixel, 7, 0)));
  EXPECT_EQ(frame_row(frame, 15), row_colours(page_row(page_0_pixel, 7, 0)));
  EXPECT_EQ(frame.pixel(0, 13), colour_of(0));
}

TEST_F(Picture, UnchainedRowsComeFromTheStartAddressAtTheRowOffset) {
  Frame frame = sim::testing::adapter().render_frame();
  ASSERT_EQ(frame.width, 320u);
  EXPECT_EQ(frame_row(frame, 2 * 150 + 1), row_colours(page_row(page_0_pixel, 150, 0)));

  set_start(page_1);
  frame = sim::testing::adapter().render_frame();
  EXPECT_EQ(frame_row(frame, 0), row_colours(page_row(page_1_pixel, 0, 0)));
  EXPECT_EQ(frame_row(frame, 399), row_colours(page_row(page_1_pixel, 199, 0)));

  // A row offset of 80 makes each displayed row skip one row of the page.
  set_start(0);
  write_indexed(crtc_port, 0x13, 80);
  frame = sim::testing::adapter().render_frame();
  EXPECT_EQ(frame_row(frame, 2 * 3), row_colours(page_row(page_0_pixel, 6, 0)));
}

TEST_F(Picture, PanningShiftsByHalfPixelsCountedInTheRegister) {
  for (std::uint8_t pan = 0; pan < 4; ++pan) {
    set_pan(pan);
    const Frame frame = sim::testing::adapter().render_frame();
    EXPECT_EQ(frame_row(frame, 2 * 20), row_colours(page_row(page_0_pixel, 20, pan))) << int{pan};
  }
}

TEST_F(Picture, SplitRestartsAtAddressZeroOnTheLineAfterTheCompare) {
  set_start(page_1);
  set_split_after_row(50);
  set_pan(1);
  const Frame frame = sim::testing::adapter().render_frame();
  EXPECT_EQ(frame_row(frame, 0), row_colours(page_row(page_1_pixel, 0, 1)));
  EXPECT_EQ(frame_row(frame, 101), row_colours(page_row(page_1_pixel, 50, 1)));
  // From scan line 102, memory from offset 0, not from the start address, and never panned.
  EXPECT_EQ(frame_row(frame, 102), row_colours(page_row(page_0_pixel, 0, 0)));
  EXPECT_EQ(frame_row(frame, 103), row_colours(page_row(page_0_pixel, 0, 0)));
  EXPECT_EQ(frame_row(frame, 104), row_colours(page_row(page_0_pixel, 1, 0)));
  EXPECT_EQ(frame_row(frame, 399), row_colours(page_row(page_0_pixel, 148, 0)));
}

TEST_F(Picture, SplitKeepsThePanningWhenModeControlBitFiveIsClear) {
  write_attribute(0x10, 0x41);
  set_split_after_row(50);
  set_pan(2);
  const Frame frame = sim::testing::adapter().render_frame();
  EXPECT_EQ(frame_row(frame, 102), row_colours(page_row(page_0_pixel, 0, 2)));
}

TEST_F(Picture, SplitBeyondTheDisplayShowsNoSplit) {
  set_start(page_1);
  set_split_after_row(511);  // line compare 0x3FF
  const Frame frame = sim::testing::adapter().render_frame();
  EXPECT_EQ(frame_row(frame, 399), row_colours(page_row(page_1_pixel, 199, 0)));
}

TEST_F(Picture, MaximumScanLineAndDoubleScanSetTheLinesOfARow) {
  struct Case {
    std::uint8_t maximum_scan_line;
    unsigned lines_per_row;
  };
  for (const Case c : {Case{0x40, 1}, Case{0xC0, 2}, Case{0x41, 2}, Case{0x43, 4}, Case{0xC1, 4}}) {
    write_indexed(crtc_port, 0x09, c.maximum_scan_line);
    const Frame frame = sim::testing::adapter().render_frame();
    for (const unsigned row : {0u, 1u, 37u, 99u}) {
      for (unsigned line = 0; line < c.lines_per_row; ++line) {
        EXPECT_EQ(frame_row(frame, row * c.lines_per_row + line),
                  row_colours(page_row(page_0_pixel, row, 0)))
            << int{c.maximum_scan_line} << " row " << row << " line " << line;
      }
    }
  }
}

// The picture at the mode's own size: one row per pair of scan lines where every pair shows one
// row of memory, one row per scan line where any pair does not.
TEST_F(Picture, ThePictureHasOneRowPerRowOfTheModeWhenEveryRowIsDoubled) {
  struct Case {
    const char* name;
    std::uint8_t maximum_scan_line;
    unsigned split_after_row;  // 511: no split
    std::uint8_t preset_row_scan;
    unsigned height;
  };
  for (const Case c : {
           Case{"two scan lines a row", 0x41, 511, 0, 200},
           Case{"double scan", 0xC0, 511, 0, 200},
           Case{"a split after a whole row", 0x41, 99, 0, 200},
           Case{"one scan line a row", 0x40, 511, 0, 400},
           Case{"four scan lines a row", 0x43, 511, 0, 200},
           Case{"the preset row scan one line in", 0x41, 511, 1, 400},
       }) {
    write_indexed(crtc_port, 0x08, c.preset_row_scan);
    write_indexed(crtc_port, 0x09, c.maximum_scan_line);
    set_split_after_row(c.split_after_row);
    const Frame lines = sim::testing::adapter().render_frame();
    const Frame picture = sim::testing::adapter().render_picture();
    ASSERT_EQ(picture.width, 320u) << c.name;
    ASSERT_EQ(picture.height, c.height) << c.name;
    // Each picture row is the scan line it stands for.
    const unsigned lines_per_picture_row = lines.height / picture.height;
    for (unsigned row = 0; row < picture.height; ++row) {
      ASSERT_EQ(frame_row(picture, row), frame_row(lines, row * lines_per_picture_row))
          << c.name << " row " << row;
    }
  }
}

TEST_F(Picture, ASplitAfterAnEvenScanLineKeepsEveryScanLine) {
  // Line compare 100: scan line 100 shows row 50 once, and the rows below it start on odd lines.
  set_line_compare(100);
  const Frame picture = sim::testing::adapter().render_picture();
  ASSERT_EQ(picture.height, 400u);
  EXPECT_EQ(frame_row(picture, 100), row_colours(page_row(page_0_pixel, 50, 0)));
  EXPECT_EQ(frame_row(picture, 101), row_colours(page_row(page_0_pixel, 0, 0)));
  EXPECT_EQ(frame_row(picture, 102), row_colours(page_row(page_0_pixel, 0, 0)));
}

TEST_F(Picture, ThePelMaskAndTheDacMakeTheColours) {
  platform::out_byte(0x3C6, 0x0F);
  vga_test::set_dac_colour(0x05, 0x3F, 0x2A, 0x15);
  vga_test::set_dac_colour(0x06, 0x01, 0x00, 0x3E);
  sim::testing::adapter().memory().set_plane_byte(0, 0, 0xF5);
  sim::testing::adapter().memory().set_plane_byte(1, 0, 0x06);
  const Frame frame = sim::testing::adapter().render_frame();
  EXPECT_EQ(frame.pixel(0, 0), (Frame::Rgb{255, 170, 85}));
  EXPECT_EQ(frame.pixel(1, 0), (Frame::Rgb{4, 0, 250}));
}

TEST_F(Picture, ScreenOffAndPaletteAddressSourceClearShowBlack) {
  write_indexed(vga_test::sequencer_port, 0x01, 0x21);  // Clocking Mode: Screen Off
  EXPECT_EQ(sim::testing::adapter().render_frame().pixel(5, 5), (Frame::Rgb{0, 0, 0}));
  write_indexed(vga_test::sequencer_port, 0x01, 0x01);
  EXPECT_EQ(sim::testing::adapter().render_frame().pixel(5, 5), colour_of(page_0_pixel(5, 2)));
  static_cast<void>(platform::in_byte(0x3DA));
  platform::out_byte(0x3C0, 0x13);
  EXPECT_EQ(sim::testing::adapter().render_frame().pixel(5, 5), (Frame::Rgb{0, 0, 0}));
}

TEST_F(Picture, SixteenColourFramesTakeABitOfEachPlaneThroughTheAttributePalette) {
  write_attribute(0x10, 0x01);  // graphics, four bits a pixel
  write_indexed(vga_test::graphics_port, 0x05, 0x00);
  write_attribute(0x05, 0x3A);
  write_attribute(0x02, 0x12);
  sim::VideoMemory& memory = sim::testing::adapter().memory();
  memory.set_plane_byte(0, 0, 0x80);  // pixel 0: planes 0 and 2, colour 5
  memory.set_plane_byte(2, 0, 0x80);
  memory.set_plane_byte(1, 0, 0x40);  // pixel 1: plane 1, colour 2
  memory.set_plane_byte(3, 0, 0x00);
  Frame frame = sim::testing::adapter().render_frame();
  EXPECT_EQ(frame.width, 640u);
  EXPECT_EQ(frame.pixel(0, 0), colour_of(0x3A));
  EXPECT_EQ(frame.pixel(1, 0), colour_of(0x12));
  // Color Plane Enable leaves plane 2 out: pixel 0 is colour 1; Color Select gives bits 7-6.
  write_attribute(0x12, 0x0B);
  write_attribute(0x01, 0x21);
  write_attribute(0x14, 0x08);
  frame = sim::testing::adapter().render_frame();
  EXPECT_EQ(frame.pixel(0, 0), colour_of(0xA1));
}

TEST_F(Picture, RenderPngWritesTheFrameAtTheModesOwnSize) {
  set_pan(3);
  const test_support::ScratchDirectory scratch;
  const std::string path = scratch.file("frame.png");
  ASSERT_TRUE(sim::testing::adapter().render_png(path.c_str()));
  const Frame read = read_png(path);
  const Frame rendered = sim::testing::adapter().render_picture();
  EXPECT_EQ(read.width, 320u);
  EXPECT_EQ(read.height, 200u);
  EXPECT_EQ(read.rgb, rendered.rgb);
  EXPECT_FALSE(sim::testing::adapter().render_png("/nonexistent-directory/frame.png"));
  platform::bios_set_video_mode(0x03);
  EXPECT_FALSE(sim::testing::adapter().render_png(path.c_str()));  // no graphics frame on display
}

TEST(Screenshot, NamesAfterTheFirstGetANumberBeforeTheExtension) {
  struct Case {
    const char* path;
    unsigned number;
    const char* name;
  };
  for (const Case c :
       {Case{"shot.png", 1, "shot.png"}, Case{"shot.png", 2, "shot-2.png"},
        Case{"out/shot.png", 12, "out/shot-12.png"}, Case{"a.b/shot", 3, "a.b/shot-3"},
        Case{"dir/.png", 2, "dir/.png-2"}, Case{"frame.v1.png", 2, "frame.v1-2.png"}}) {
    EXPECT_EQ(sim::numbered_screenshot_name(c.path, c.number), c.name) << c.path << " " << c.number;
  }
}

// BLITMARK_SCREENSHOT for the length of a test.
struct ScreenshotVariable {
  explicit ScreenshotVariable(const std::string& path) {
    ::setenv("BLITMARK_SCREENSHOT", path.c_str(), 1);
  }
  ~ScreenshotVariable() { ::unsetenv("BLITMARK_SCREENSHOT"); }
};

TEST(Screenshot, IsTakenWhenTheProgramLeavesAGraphicsModeAndAtExitInAnyMode) {
  const test_support::ScratchDirectory scratch;
  const std::string path = scratch.file("shot.png");
  const ScreenshotVariable variable(path);
  sim::testing::power_on();
  platform::bios_set_video_mode(0x03);  // text to text: nothing
  EXPECT_FALSE(std::filesystem::exists(path));

  platform::bios_set_video_mode(0x13);
  platform::window_store8(platform::video_window_base, 0x0F);
  platform::bios_set_video_mode(0x03);
  const Frame first = read_png(path);
  EXPECT_EQ(first.width, 320u);
  EXPECT_EQ(first.height, 200u);  // one row per row of mode 13h
  EXPECT_EQ(first.pixel(0, 0), (Frame::Rgb{255, 255, 255}));
  EXPECT_EQ(first.pixel(1, 0), (Frame::Rgb{0, 0, 0}));

  platform::bios_set_video_mode(0x13);
  platform::bios_set_video_mode(0x13);  // graphics to graphics leaves one too
  sim::machine().vga.at_exit(sim::machine_time());
  const std::string second = scratch.file("shot-2.png");
  const std::string third = scratch.file("shot-3.png");
  EXPECT_TRUE(std::filesystem::exists(second));
  EXPECT_TRUE(std::filesystem::exists(third));
  EXPECT_EQ(read_png(path).rgb, first.rgb);  // the first one is not overwritten

  platform::bios_set_video_mode(0x03);  // the fourth
  EXPECT_TRUE(std::filesystem::exists(scratch.file("shot-4.png")));
  sim::machine().vga.at_exit(
      sim::machine_time());  // in text mode: the text screen, 80 x 25 of 9 x 16
  const Frame text = read_png(scratch.file("shot-5.png"));
  EXPECT_EQ(text.width, 720u);
  EXPECT_EQ(text.height, 400u);
}

// The user's name is followed through a link, as the user meant; the numbered names after it are
// the machine's own, and a link planted at one is replaced, never written through.
TEST(Screenshot, ALaterNameIsTheMachinesOwnAndALinkPlantedThereIsNotFollowed) {
  namespace fs = std::filesystem;
  const test_support::ScratchDirectory scratch;
  const fs::path& directory = scratch.path();
  std::ofstream(directory / "victim") << "not a picture";
  fs::create_symlink("victim", directory / "shot-2.png");
  fs::create_symlink("real.png", directory / "shot.png");
  const ScreenshotVariable variable((directory / "shot.png").string());
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  platform::bios_set_video_mode(0x03);  // the first, through the user's link
  platform::bios_set_video_mode(0x13);
  platform::bios_set_video_mode(0x03);  // the second, at the machine's own name
  EXPECT_TRUE(fs::is_symlink(directory / "shot.png"));
  EXPECT_EQ(read_png((directory / "real.png").string()).width, 320u);
  EXPECT_FALSE(fs::is_symlink(directory / "shot-2.png"));
  EXPECT_EQ(read_png((directory / "shot-2.png").string()).width, 320u);
  EXPECT_EQ(test_support::read_file((directory / "victim").string()), "not a picture");
}

// At exit the screenshot is the picture the adapter goes on showing from its final state: a
// double-buffered program that flips and ends before the beam has drawn the flipped page shows
// that page, not the frame before it.
TEST(Screenshot, AtExitIsThePictureOfTheFinalStateAFlipJustBeforeIncluded) {
  const test_support::ScratchDirectory scratch;
  const std::string path = scratch.file("shot.png");
  const ScreenshotVariable variable(path);
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  // Pixel (0, 0) white in the page on display; pixel (0, 100) red, which the flip brings to the
  // top.
  platform::window_store8(platform::video_window_base, 0x0F);
  platform::window_store8(platform::video_window_base + 320 * 100, 0x04);
  for (int retrace = 0; retrace < 3; ++retrace) {  // whole frames of that page drawn
    sim::testing::step_to(sim::testing::adapter().raster().next_retrace_start(sim::machine_time()) +
                          1'000);
  }
  // The flip: the start address at row 100, in mode 13h's words of four bytes (80 a row).
  const std::uint16_t start = 320 * 100 / 4;
  platform::out_word(0x3D4, static_cast<std::uint16_t>(0x0C | (start & 0xFF00)));
  platform::out_word(0x3D4, static_cast<std::uint16_t>(0x0D | ((start & 0xFF) << 8)));
  sim::testing::shut_down();
  const Frame shot = read_png(path);
  EXPECT_EQ(shot.pixel(0, 0), (Frame::Rgb{test_support::dac_eight_bit[42], 0, 0}))
      << "the flipped page is not shown";
}

}  // namespace

// The picture of the alphanumeric mode 03h: each character cell of 9 x 16 dots drawn from the
// font the BIOS loads into plane 2, through its attribute, the palette and the DAC; the ninth
// column of the line-drawing characters, blink and bright background, the cursor and the
// underline, and a colour written while the beam draws.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/ports.h"
#include "platform/video_bios.h"
#include "sim/display/mode_size.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "sim/vga/bios_font.h"
#include "support/vga_ports.h"
#include "test_support/test_palette.h"

namespace {

using sim::Frame;

constexpr unsigned cell_width = 9;
constexpr unsigned cell_height = 16;

// What the picture shows for attribute colour `colour` (0-15): the attribute controller's
// palette entry, through the DAC.
Frame::Rgb shown_colour(unsigned colour) {
  const auto inside = sim::testing::adapter();
  const std::uint8_t dac_index = inside.attribute_controller().palette[colour & 0x0Fu].colour;
  return test_support::shown(inside.dac().colours[dac_index]);
}

// A character and its attribute at row `row`, column `column` of the text buffer: the code in
// plane 0, the attribute in plane 1, at the even offset of the cell's word.
void put_character(unsigned row, unsigned column, std::uint8_t code, std::uint8_t attribute) {
  const std::uint32_t offset = 2 * (row * 80 + column);
  sim::VideoMemory& memory = sim::testing::adapter().memory();
  memory.set_plane_byte(0, offset, code);
  memory.set_plane_byte(1, offset, attribute);
}

// The cell at `row`, `column` of `picture` differs from character `code` drawn in `foreground`
// on `background`, with `ninth` the colour of its ninth column (or, for a solid row scan, the
// row all in the foreground): where, or "".
std::string cell_differs(const Frame& picture, unsigned row, unsigned column, std::uint8_t code,
                         Frame::Rgb foreground, Frame::Rgb background, bool ninth_repeats,
                         unsigned solid_from = cell_height, unsigned solid_to = cell_height) {
  for (unsigned y = 0; y < cell_height; ++y) {
    const std::uint8_t bits = sim::bios_font_8x16[code][y];
    const bool solid = y >= solid_from && y <= solid_to;
    for (unsigned x = 0; x < cell_width; ++x) {
      const bool lit = x < 8 ? (bits >> (7 - x) & 1u) != 0 : ninth_repeats && (bits & 1u) != 0;
      const Frame::Rgb expected = lit || solid ? foreground : background;
      if (!(picture.pixel(column * cell_width + x, row * cell_height + y) == expected)) {
        return "dot " + std::to_string(x) + " of row scan " + std::to_string(y);
      }
    }
  }
  return "";
}

// The last whole frame once the beam has drawn `frames` more.
Frame frame_after(unsigned frames) {
  const auto inside = sim::testing::adapter();
  for (unsigned frame = 0; frame < frames; ++frame) {
    sim::testing::step_to(inside.raster().retrace_after(sim::machine_time()));
  }
  return inside.render_last_frame(sim::machine_time());
}

class TextPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on();  // mode 03h, as the BIOS leaves it
    // The cursor at the screen's far corner, away from the cells looked at.
    vga_test::write_indexed(vga_test::crtc_port, 0x0E, 0x07);
    vga_test::write_indexed(vga_test::crtc_port, 0x0F, 0xCF);
  }
};

TEST_F(TextPicture, ModeThreeIsEightyByTwentyFiveCellsOfNineByFixteenDots) {
  const Frame picture = sim::testing::adapter().render_picture();
  EXPECT_EQ(picture.width, 720u);
  EXPECT_EQ(picture.height, 400u);
}

// The 40-column modes: 40 x 25 of the same cells at half the dot clock, a dot a pixel, in mode
// 03h's timing; the window's title names them by their characters and rows.
TEST_F(TextPicture, ModesZeroAndOneAreFortyByTwentyFiveCellsOfNineBySixteenDots) {
  const double mode_03h_rate = sim::testing::adapter().timing().frames_per_second();
  for (const std::uint8_t mode : {0x00, 0x01}) {
    platform::bios_set_video_mode(mode);
    vga_test::write_indexed(vga_test::crtc_port, 0x0A, 0x20);  // no cursor
    // Row 2, column 39, the row's last: the buffer's word 2 x 40 + 39.
    sim::VideoMemory& memory = sim::testing::adapter().memory();
    memory.set_plane_byte(0, 2 * (2 * 40 + 39), 'W');
    memory.set_plane_byte(1, 2 * (2 * 40 + 39), 0x2E);  // yellow on green
    const auto inside = sim::testing::adapter();
    const Frame picture = inside.render_picture();
    EXPECT_EQ(picture.width, 360u) << int{mode};
    EXPECT_EQ(picture.height, 400u) << int{mode};
    EXPECT_EQ(cell_differs(picture, 2, 39, 'W', shown_colour(0x0E), shown_colour(0x02), false), "")
        << int{mode};
    EXPECT_EQ(sim::mode_size(inside.picture_registers(), picture), "40 x 25 text") << int{mode};
    EXPECT_EQ(inside.timing().frames_per_second(), mode_03h_rate) << int{mode};
  }
}

TEST_F(TextPicture, ALetterIsItsFontRowsInTheForegroundOnTheBackground) {
  put_character(0, 0, 'A', 0x1E);   // yellow on blue
  put_character(3, 41, 'g', 0x4F);  // white on red, a descender
  const Frame picture = sim::testing::adapter().render_picture();
  EXPECT_EQ(cell_differs(picture, 0, 0, 'A', shown_colour(0x0E), shown_colour(0x01), false), "");
  EXPECT_EQ(cell_differs(picture, 3, 41, 'g', shown_colour(0x0F), shown_colour(0x04), false), "");
  // The cell beside it: a blank of attribute 07, the BIOS's.
  EXPECT_EQ(cell_differs(picture, 0, 1, ' ', shown_colour(0x07), shown_colour(0x00), false), "");
}

TEST_F(TextPicture, TheLineDrawingCharactersRepeatTheirEighthColumnWhenLineGraphicsIsOn) {
  struct Case {
    std::uint8_t code;
    bool line_graphics;
    bool repeats;
  };
  for (const Case c :
       {Case{0xC4, true, true}, Case{0xDA, true, true}, Case{0xDF, true, true},
        Case{0xB0, true, false}, Case{0xE0, true, false}, Case{0xC4, false, false}}) {
    // Attribute Mode Control 0x0C: blink and line graphics; 0x08: blink alone.
    vga_test::write_attribute(0x10, c.line_graphics ? 0x0C : 0x08);
    put_character(5, 10, c.code, 0x07);
    const Frame picture = sim::testing::adapter().render_picture();
    EXPECT_EQ(
        cell_differs(picture, 5, 10, c.code, shown_colour(0x07), shown_colour(0x00), c.repeats), "")
        << "character " << unsigned{c.code} << ", line graphics " << c.line_graphics;
  }
}

TEST_F(TextPicture, BlinkingCharactersShowForSixteenFramesOfThirtyTwoOrABrightBackground) {
  put_character(1, 2, 'B', 0x8F);  // blinking white on black
  put_character(1, 3, 'C', 0xC0);  // blinking black on red; bright red without blink
  // The frames are counted from power-on: the foreground shows in frames 0-15, 32-47, ...
  const Frame shown = frame_after(4);
  EXPECT_EQ(cell_differs(shown, 1, 2, 'B', shown_colour(0x0F), shown_colour(0x00), false), "");
  EXPECT_EQ(cell_differs(shown, 1, 3, 'C', shown_colour(0x00), shown_colour(0x04), false), "");
  const Frame hidden = frame_after(16);  // frame 20
  EXPECT_EQ(cell_differs(hidden, 1, 2, ' ', shown_colour(0x0F), shown_colour(0x00), false), "");
  EXPECT_EQ(cell_differs(hidden, 1, 3, ' ', shown_colour(0x00), shown_colour(0x04), false), "");
  // Without blink, bit 7 is the background's intensity and nothing blinks.
  vga_test::write_attribute(0x10, 0x04);
  const Frame bright = frame_after(2);
  EXPECT_EQ(cell_differs(bright, 1, 2, 'B', shown_colour(0x0F), shown_colour(0x08), false), "");
  EXPECT_EQ(cell_differs(bright, 1, 3, 'C', shown_colour(0x00), shown_colour(0x0C), false), "");
}

TEST_F(TextPicture, TheCursorFillsItsRowScansInTheForegroundAndBlinksEverySixteenFrames) {
  put_character(1, 1, 'x', 0x1A);
  vga_test::write_indexed(vga_test::crtc_port, 0x0E, 0x00);
  vga_test::write_indexed(vga_test::crtc_port, 0x0F, 81);  // row 1, column 1
  // Cursor Start 0x0D and End 0x0E, as mode 03h has them: the cell's row scans 13 and 14.
  const Frame on = frame_after(2);
  EXPECT_EQ(cell_differs(on, 1, 1, 'x', shown_colour(0x0A), shown_colour(0x01), false, 13, 14), "");
  const Frame off = frame_after(8);  // frame 10
  EXPECT_EQ(cell_differs(off, 1, 1, 'x', shown_colour(0x0A), shown_colour(0x01), false), "");
  const Frame again = frame_after(8);  // frame 18
  EXPECT_EQ(cell_differs(again, 1, 1, 'x', shown_colour(0x0A), shown_colour(0x01), false, 13, 14),
            "");
  // A start after the end, or the Cursor Disable bit, shows none.
  vga_test::write_indexed(vga_test::crtc_port, 0x0A, 0x20 | 0x0D);
  const Frame disabled = frame_after(16);  // frame 34
  EXPECT_EQ(cell_differs(disabled, 1, 1, 'x', shown_colour(0x0A), shown_colour(0x01), false), "");
}

TEST_F(TextPicture, TheUnderlineLocationUnderlinesBlueOnBlack) {
  vga_test::write_indexed(vga_test::crtc_port, 0x14, 0x0F);  // row scan 15; mode 03h has 0x1F
  put_character(2, 0, 'u', 0x01);
  put_character(2, 1, 'v', 0x09);  // bright blue: bits 0-2 still 001
  put_character(2, 2, 'w', 0x02);
  const Frame picture = sim::testing::adapter().render_picture();
  EXPECT_EQ(cell_differs(picture, 2, 0, 'u', shown_colour(0x01), shown_colour(0x00), false, 15, 15),
            "");
  EXPECT_EQ(cell_differs(picture, 2, 1, 'v', shown_colour(0x09), shown_colour(0x00), false, 15, 15),
            "");
  EXPECT_EQ(cell_differs(picture, 2, 2, 'w', shown_colour(0x02), shown_colour(0x00), false), "");
}

TEST_F(TextPicture, AColourWrittenWhileTheBeamDrawsShowsFromTheDotItLandsAt) {
  const auto inside = sim::testing::adapter();
  const sim::RasterTiming& timing = inside.timing();
  // The frame after the next retrace: colour 0 (the blanks' background) becomes red when the
  // beam is half way along displayed line 200.
  sim::testing::step_to(inside.raster().retrace_after(sim::machine_time()));
  const sim::Nanoseconds frame_start = sim::machine_time();
  const unsigned lines_to_200 = 200 + timing.total_lines - timing.retrace_start_line;
  sim::testing::step_to(frame_start + lines_to_200 * timing.line_ns() + timing.line_ns() / 4);
  platform::out_byte(0x3C8, 0);
  platform::out_byte(0x3C9, 63);
  platform::out_byte(0x3C9, 0);
  platform::out_byte(0x3C9, 0);
  const Frame picture = frame_after(1);
  const Frame::Rgb black{0, 0, 0};
  const Frame::Rgb red{255, 0, 0};
  EXPECT_EQ(picture.pixel(0, 199), black);
  EXPECT_EQ(picture.pixel(719, 199), black);
  EXPECT_EQ(picture.pixel(0, 200), black);  // the write lands a quarter along the line
  EXPECT_EQ(picture.pixel(719, 200), red);
  EXPECT_EQ(picture.pixel(0, 201), red);
  EXPECT_EQ(picture.pixel(0, 399), red);
}

}  // namespace

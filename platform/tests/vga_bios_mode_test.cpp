// The video BIOS's mode set: the IBM VGA's standard register values, the default palettes, the
// attribute controller left with the picture on, and the memory cleared unless bit 7 is set.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ports.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "sim/testing.h"
#include "sim/vga/vga.h"
#include "support/vga_ports.h"

namespace {

using platform::in_byte;
using platform::out_byte;
using vga_test::read_indexed;

struct ModeCase {
  std::uint8_t mode;
  std::uint8_t misc;
  std::vector<std::uint8_t> sequencer;
  std::vector<std::uint8_t> crtc;
  std::vector<std::uint8_t> graphics;
  std::vector<std::uint8_t> attribute;
};

// clang-format off
const ModeCase mode_cases[] = {
    {0x13, 0x63,
     {0x03, 0x01, 0x0F, 0x00, 0x0E},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
      0x41, 0x00, 0x0F, 0x00, 0x00}},
    {0x03, 0x67,
     {0x03, 0x00, 0x03, 0x00, 0x02},
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
      0x0C, 0x00, 0x0F, 0x08, 0x00}},
};
// clang-format on

class StandardModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(StandardModes, LoadTheIbmRegisterValuesWithThePictureOn) {
  const ModeCase& c = GetParam();
  sim::testing::power_on();
  vga_test::enter_unchained_320x200();
  vga_test::enter_480_lines();  // a state far from either mode
  platform::bios_set_video_mode(c.mode);

  EXPECT_EQ(in_byte(0x3CC), c.misc);
  for (std::uint8_t i = 0; i < c.sequencer.size(); ++i) {
    EXPECT_EQ(read_indexed(0x3C4, i), c.sequencer[i]) << "sequencer " << int{i};
  }
  for (std::uint8_t i = 0; i < c.crtc.size(); ++i) {
    EXPECT_EQ(read_indexed(0x3D4, i), c.crtc[i]) << "crtc " << int{i};
  }
  for (std::uint8_t i = 0; i < c.graphics.size(); ++i) {
    EXPECT_EQ(read_indexed(0x3CE, i), c.graphics[i]) << "graphics " << int{i};
  }
  // The BIOS leaves the attribute index at 20 with the flip-flop at index: the next write to
  // 0x3C0 is an index.
  EXPECT_EQ(in_byte(0x3C0), 0x20);
  out_byte(0x3C0, 0x31);
  EXPECT_EQ(in_byte(0x3C0), 0x31);
  for (std::uint8_t i = 0; i < c.attribute.size(); ++i) {
    static_cast<void>(in_byte(0x3DA));
    out_byte(0x3C0, static_cast<std::uint8_t>(0x20 | i));
    EXPECT_EQ(in_byte(0x3C1), c.attribute[i]) << "attribute " << int{i};
  }
  EXPECT_EQ(in_byte(0x3C6), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Table, StandardModes, ::testing::ValuesIn(mode_cases),
                         [](const auto& info) {
                           return info.param.mode == 0x13 ? "mode13h" : "mode03h";
                         });

std::vector<std::uint32_t> dac_colours(std::uint8_t first, unsigned count) {
  out_byte(0x3C7, first);
  std::vector<std::uint32_t> colours;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint32_t red = in_byte(0x3C9);
    const std::uint32_t green = in_byte(0x3C9);
    const std::uint32_t blue = in_byte(0x3C9);
    colours.push_back(red << 16 | green << 8 | blue);
  }
  return colours;
}

TEST(DefaultPalette, Mode13hHasTheCgaColoursTheGreyRampAndTheHueRuns) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  const std::vector<std::uint32_t> cga = {
      0x000000, 0x00002A, 0x002A00, 0x002A2A, 0x2A0000, 0x2A002A, 0x2A1500, 0x2A2A2A,
      0x151515, 0x15153F, 0x153F15, 0x153F3F, 0x3F1515, 0x3F153F, 0x3F3F15, 0x3F3F3F};
  EXPECT_EQ(dac_colours(0x00, 16), cga);
  const std::vector<std::uint32_t> greys = {
      0x000000, 0x050505, 0x080808, 0x0B0B0B, 0x0E0E0E, 0x111111, 0x141414, 0x181818,
      0x1C1C1C, 0x202020, 0x242424, 0x282828, 0x2D2D2D, 0x323232, 0x383838, 0x3F3F3F};
  EXPECT_EQ(dac_colours(0x10, 16), greys);
  const std::vector<std::uint32_t> first_run = {0x00003F, 0x10003F, 0x1F003F, 0x2F003F, 0x3F003F,
                                                0x3F002F, 0x3F001F, 0x3F0010, 0x3F0000, 0x3F1000};
  EXPECT_EQ(dac_colours(0x20, 10), first_run);
  // The run closes the circle back towards blue, and the next run starts at a paler blue.
  EXPECT_EQ(dac_colours(0x35, 4),
            (std::vector<std::uint32_t>{0x002F3F, 0x001F3F, 0x00103F, 0x1F1F3F}));
  // The last run: the darkest, palest; then eight blacks.
  EXPECT_EQ(dac_colours(0xE0, 1), std::vector<std::uint32_t>{0x0B0B10});
  EXPECT_EQ(dac_colours(0xF7, 1), std::vector<std::uint32_t>{0x0B0C10});
  EXPECT_EQ(dac_colours(0xF8, 8), std::vector<std::uint32_t>(8, 0));
}

TEST(DefaultPalette, TextModeHasTheEgaColoursTheAttributePaletteNames) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x03);
  EXPECT_EQ(dac_colours(0x07, 1), std::vector<std::uint32_t>{0x2A2A2A});  // light grey
  EXPECT_EQ(dac_colours(0x14, 1), std::vector<std::uint32_t>{0x2A1500});  // brown
  EXPECT_EQ(dac_colours(0x38, 1), std::vector<std::uint32_t>{0x151515});  // dark grey
  EXPECT_EQ(dac_colours(0x3F, 1), std::vector<std::uint32_t>{0x3F3F3F});  // white
}

class MemoryClear : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on();
    platform::bios_set_video_mode(0x13);
    platform::out_word(0x3C4, 0x0604);
    platform::window_fill32(platform::video_window_base, 0x5A5A5A5A, 0x4000);
  }
  static std::uint8_t plane_byte(unsigned plane, std::uint32_t offset) {
    return sim::vga().memory().plane_byte(plane, offset);
  }
};

TEST_F(MemoryClear, GraphicsModeClearsAllFourPlanes) {
  platform::bios_set_video_mode(0x13);
  for (unsigned plane = 0; plane < 4; ++plane) {
    EXPECT_EQ(plane_byte(plane, 0x0000), 0);
    EXPECT_EQ(plane_byte(plane, 0xFFFF), 0);
  }
}

TEST_F(MemoryClear, TextModeFillsTheTextBufferWithGreyBlanks) {
  platform::bios_set_video_mode(0x03);
  EXPECT_EQ(plane_byte(0, 0x0000), 0x20);
  EXPECT_EQ(plane_byte(1, 0x0000), 0x07);
  EXPECT_EQ(plane_byte(0, 0x7FFE), 0x20);
  EXPECT_EQ(plane_byte(1, 0x7FFE), 0x07);
  EXPECT_EQ(plane_byte(0, 0x8000), 0x00);
  EXPECT_EQ(plane_byte(2, 0x0000), 0x00);
}

TEST_F(MemoryClear, BitSevenOfTheModeKeepsTheMemory) {
  platform::bios_set_video_mode(0x93);
  EXPECT_EQ(plane_byte(0, 0), 0x5A);
  EXPECT_EQ(plane_byte(3, 0xFFFF), 0x5A);
  platform::bios_set_video_mode(0x83);
  EXPECT_EQ(plane_byte(1, 0x1234), 0x5A);
}

TEST_F(MemoryClear, AModeThisBiosDoesNotHaveChangesNothing) {
  platform::bios_set_video_mode(0x12);
  EXPECT_EQ(plane_byte(0, 0), 0x5A);
  EXPECT_EQ(read_indexed(0x3C4, 0x04), 0x06);
}

}  // namespace

// The video BIOS's mode set: the IBM VGA's standard register values, the default palettes, the
// attribute controller left with the picture on, and the memory cleared unless bit 7 is set.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ports.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "sim/vga/bios_modes.h"
#include "support/vga_ports.h"

namespace {

using platform::in_byte;
using platform::out_byte;
using vga_test::read_indexed;

// The IBM VGA's published register values, typed as its register tables print them: one string
// of hexadecimal bytes a register block, from index 0.
struct PublishedMode {
  // It becomes the last part of the test's name, so it holds letters and digits alone, as
  // GoogleTest requires of parameter names.
  const char* name;
  std::uint8_t mode;
  const char* miscellaneous_output;
  const char* sequencer;           // 00-04
  const char* crtc;                // 00-18
  const char* graphics;            // 00-08
  const char* attribute_palette;   // 00-0F
  const char* attribute_controls;  // 10-14
};

// clang-format off
constexpr PublishedMode published_modes[] = {
    {"mode13h", 0x13, "63",
     "03 01 0F 00 0E",
     "5F 4F 50 82 54 80 BF 1F 00 41 00 00 00 00 00 00 9C 8E 8F 28 40 96 B9 A3 FF",
     "00 00 00 00 00 40 05 0F FF",
     "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
     "41 00 0F 00 00"},
    {"mode03h", 0x03, "67",
     "03 00 03 00 02",
     "5F 4F 50 82 55 81 BF 1F 00 4F 0D 0E 00 00 00 00 9C 8E 8F 28 1F 96 B9 A3 FF",
     "00 00 00 00 00 10 0E 0F FF",
     "00 01 02 03 04 05 14 07 38 39 3A 3B 3C 3D 3E 3F",
     "0C 00 0F 08 00"},
    {"mode02h", 0x02, "67",
     "03 00 03 00 02",
     "5F 4F 50 82 55 81 BF 1F 00 4F 0D 0E 00 00 00 00 9C 8E 8F 28 1F 96 B9 A3 FF",
     "00 00 00 00 00 10 0E 0F FF",
     "00 01 02 03 04 05 14 07 38 39 3A 3B 3C 3D 3E 3F",
     "0C 00 0F 08 00"},
    {"mode01h", 0x01, "67",
     "03 08 03 00 02",
     "2D 27 28 90 2B A0 BF 1F 00 4F 0D 0E 00 00 00 00 9C 8E 8F 14 1F 96 B9 A3 FF",
     "00 00 00 00 00 10 0E 0F FF",
     "00 01 02 03 04 05 14 07 38 39 3A 3B 3C 3D 3E 3F",
     "0C 00 0F 08 00"},
    {"mode00h", 0x00, "67",
     "03 08 03 00 02",
     "2D 27 28 90 2B A0 BF 1F 00 4F 0D 0E 00 00 00 00 9C 8E 8F 14 1F 96 B9 A3 FF",
     "00 00 00 00 00 10 0E 0F FF",
     "00 01 02 03 04 05 14 07 38 39 3A 3B 3C 3D 3E 3F",
     "0C 00 0F 08 00"},
};
// clang-format on

std::vector<std::uint8_t> bytes(const std::string& text) {
  // The text is split at its spaces, so "03 01 0F" gives the three bytes 3, 1 and 15, and an empty
  // text gives none.
  std::istringstream in(text);
  std::vector<std::uint8_t> values;
  // An unsigned, not a std::uint8_t, which the stream would read as a single character: "63" would
  // come out as '6' and then '3'.
  unsigned value = 0;
  while (in >> std::hex >> value) {
    values.push_back(static_cast<std::uint8_t>(value));
  }
  return values;
}

// The BIOS's arrays as vectors too, so that a comparison with the published bytes covers the
// length as well as the values.
template <std::size_t count>
std::vector<std::uint8_t> bytes(const std::array<std::uint8_t, count>& table) {
  return {table.begin(), table.end()};
}

// Each TEST_P below runs once for each entry of published_modes.
class StandardModes : public ::testing::TestWithParam<PublishedMode> {};

// The whole of each byte of the BIOS's table, bits that no register keeps included.
TEST_P(StandardModes, TheBiosTableHoldsThePublishedValues) {
  const PublishedMode& published = GetParam();
  const sim::StandardMode* table = sim::find_standard_mode(published.mode);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>{table->miscellaneous_output},
            bytes(published.miscellaneous_output));
  EXPECT_EQ(bytes(table->sequencer), bytes(published.sequencer));
  EXPECT_EQ(bytes(table->crtc), bytes(published.crtc));
  EXPECT_EQ(bytes(table->graphics_controller), bytes(published.graphics));
  EXPECT_EQ(bytes(table->attribute),
            bytes(std::string(published.attribute_palette) + " " + published.attribute_controls));
}

// The same values read back through the ports after a mode set, which also covers the loading of
// the table and the bits the registers return.
TEST_P(StandardModes, LoadTheIbmRegisterValuesWithThePictureOn) {
  const PublishedMode& published = GetParam();
  const std::vector<std::uint8_t> sequencer = bytes(published.sequencer);
  const std::vector<std::uint8_t> crtc = bytes(published.crtc);
  const std::vector<std::uint8_t> graphics = bytes(published.graphics);
  const std::vector<std::uint8_t> attribute =
      bytes(std::string(published.attribute_palette) + " " + published.attribute_controls);
  // The loops below run to the published sizes, so a byte dropped from a string would leave a
  // register unchecked without these.
  ASSERT_EQ(sequencer.size(), 5u);
  ASSERT_EQ(crtc.size(), 25u);
  ASSERT_EQ(graphics.size(), 9u);
  ASSERT_EQ(attribute.size(), 21u);
  sim::testing::power_on();
  // A register that the mode set failed to load would otherwise pass whenever it already held the
  // published value.
  vga_test::enter_unchained_320x200();
  vga_test::enter_480_lines();  // a state far from either mode
  platform::bios_set_video_mode(published.mode);

  // Miscellaneous Output is read at 0x3CC, though it is written at 0x3C2.
  EXPECT_EQ(std::vector<std::uint8_t>{in_byte(0x3CC)}, bytes(published.miscellaneous_output));
  for (std::uint8_t i = 0; i < sequencer.size(); ++i) {
    EXPECT_EQ(read_indexed(0x3C4, i), sequencer[i]) << "sequencer " << int{i};
  }
  for (std::uint8_t i = 0; i < crtc.size(); ++i) {
    EXPECT_EQ(read_indexed(0x3D4, i), crtc[i]) << "crtc " << int{i};
  }
  for (std::uint8_t i = 0; i < graphics.size(); ++i) {
    EXPECT_EQ(read_indexed(0x3CE, i), graphics[i]) << "graphics " << int{i};
  }
  // The BIOS leaves the attribute index at 20 with the flip-flop at index: the next write to
  // 0x3C0 is an index.
  EXPECT_EQ(in_byte(0x3C0), 0x20);
  // Index 11h with bit 5, which keeps the picture on. Were the flip-flop at data, 0x31 would go
  // into palette entry 0 and the index would still read 0x20.
  out_byte(0x3C0, 0x31);
  EXPECT_EQ(in_byte(0x3C0), 0x31);
  for (std::uint8_t i = 0; i < attribute.size(); ++i) {
    // Reading 0x3DA puts the flip-flop back to index. The write below moves it to data and the
    // read of 0x3C1 does not move it back, so without this the next index would be stored as a
    // register's value.
    static_cast<void>(in_byte(0x3DA));
    // Bit 5 leaves the palette to the display. The indexes end at 0x14, below that bit, so the
    // last write is 0x34.
    out_byte(0x3C0, static_cast<std::uint8_t>(0x20 | i));
    EXPECT_EQ(in_byte(0x3C1), attribute[i]) << "attribute " << int{i};
  }
  // The DAC's pixel mask: with all its bits set, every colour index reaches the DAC unchanged.
  EXPECT_EQ(in_byte(0x3C6), 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Table, StandardModes, ::testing::ValuesIn(published_modes),
                         [](const auto& info) { return std::string(info.param.name); });

// Each colour is its three 6-bit parts packed as red, green, blue, one to a byte: 2A, 15, 00 is
// 0x2A1500, and the brightest white is 0x3F3F3F. The DAC moves to the next entry after every third
// read, so the first index is written just once.
std::vector<std::uint32_t> dac_colours(std::uint8_t first, unsigned count) {
  out_byte(0x3C7, first);
  std::vector<std::uint32_t> colours;
  for (unsigned i = 0; i < count; ++i) {
    // Three statements, because the operands of one expression may be evaluated in any order and
    // each read takes the next part.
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
  // The hue runs start at 0x20 and take 24 entries each, so the second starts at 0x38.
  const std::vector<std::uint32_t> first_run = {0x00003F, 0x10003F, 0x1F003F, 0x2F003F, 0x3F003F,
                                                0x3F002F, 0x3F001F, 0x3F0010, 0x3F0000, 0x3F1000};
  EXPECT_EQ(dac_colours(0x20, 10), first_run);
  // The run closes the circle back towards blue, and the next run starts at a paler blue.
  EXPECT_EQ(dac_colours(0x35, 4),
            (std::vector<std::uint32_t>{0x002F3F, 0x001F3F, 0x00103F, 0x1F1F3F}));
  // The last run: the darkest, palest; then eight blacks.
  EXPECT_EQ(dac_colours(0xE0, 1), std::vector<std::uint32_t>{0x0B0B10});
  // Nine runs of 24 are 216 entries: 0x20 + 216 is 0xF8, so 0xF7 is the last hue and the blacks
  // fill the rest.
  EXPECT_EQ(dac_colours(0xF7, 1), std::vector<std::uint32_t>{0x0B0C10});
  EXPECT_EQ(dac_colours(0xF8, 8), std::vector<std::uint32_t>(8, 0));
}

// The indexes are values of mode 03h's attribute palette, whose bits 0-2 add 2A to blue, green and
// red and bits 3-5 add 15. So 0x14, bits 2 and 4, is red 2A with green 15.
TEST(DefaultPalette, TextModeHasTheEgaColoursTheAttributePaletteNames) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x03);
  EXPECT_EQ(dac_colours(0x07, 1), std::vector<std::uint32_t>{0x2A2A2A});  // light grey
  EXPECT_EQ(dac_colours(0x14, 1), std::vector<std::uint32_t>{0x2A1500});  // brown
  EXPECT_EQ(dac_colours(0x38, 1), std::vector<std::uint32_t>{0x151515});  // dark grey
  EXPECT_EQ(dac_colours(0x3F, 1), std::vector<std::uint32_t>{0x3F3F3F});  // white
}

// Every test starts with 0x5A in all four planes, a value that neither a clear nor the blanks
// leave behind.
class MemoryClear : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on();
    platform::bios_set_video_mode(0x13);
    // Index 04 in the low byte, value 06 in the high one: mode 13h's 0E without its chain-4 bit.
    // Chained, a byte would reach only the plane its address picks.
    platform::out_word(0x3C4, 0x0604);
    // 0x4000 doublewords are 0x10000 bytes, one for each offset, and mode 13h's map mask of 0F
    // puts each into all four planes.
    platform::window_fill32(platform::video_window_base, 0x5A5A5A5A, 0x4000);
  }
  // Read from the adapter's memory itself, so the mode a test has just set does not affect what is
  // seen.
  static std::uint8_t plane_byte(unsigned plane, std::uint32_t offset) {
    return sim::testing::adapter().memory().plane_byte(plane, offset);
  }
};

TEST_F(MemoryClear, GraphicsModeClearsAllFourPlanes) {
  platform::bios_set_video_mode(0x13);
  for (unsigned plane = 0; plane < 4; ++plane) {
    EXPECT_EQ(plane_byte(plane, 0x0000), 0);
    EXPECT_EQ(plane_byte(plane, 0xFFFF), 0);
  }
}

// The blanks lie at even offsets, the character in plane 0 and its attribute in plane 1; 0x7FFE is
// the last such offset of the 32 KB buffer. Past it, at 0x8000, the 0x5A is gone too, but to zero.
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
  // Mode 03h with bit 7. Offset 0x1234 lies in the text buffer, where a clearing mode set would
  // leave attribute 07.
  platform::bios_set_video_mode(0x83);
  EXPECT_EQ(plane_byte(1, 0x1234), 0x5A);
}

TEST_F(MemoryClear, AModeThisBiosDoesNotHaveChangesNothing) {
  platform::bios_set_video_mode(0x12);
  EXPECT_EQ(plane_byte(0, 0), 0x5A);
  // Still the value from SetUp. Mode 13h would have loaded 0E and the text modes 02, so a load of
  // either would show.
  EXPECT_EQ(read_indexed(0x3C4, 0x04), 0x06);
}

}  // namespace

// The graphics controller between the processor and the planes: write modes 0 to 3, set/reset,
// data rotate and its logical functions, the bit mask, the latches, and read mode 1.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "support/vga_ports.h"

namespace {

using Planes = std::array<std::uint8_t, 4>;
using vga_test::graphics_port;
using vga_test::sequencer_port;
using vga_test::write_indexed;

// Offsets below are added to this base, so every load and store in this file goes the way a
// processor access would.
constexpr platform::FlatAddress window = platform::video_window_base;
constexpr std::uint32_t latch_offset = 0x100;
constexpr std::uint32_t target_offset = 0x200;
// The four bytes differ, so a swapped plane shows up in the expected bytes.
constexpr Planes latched = {0x0F, 0xF0, 0x3C, 0xFF};
// A plane that the map mask shuts out still reads 0x99 afterwards, as planes 0 and 3 do in
// mode0_map_mask.
constexpr Planes untouched = {0x99, 0x99, 0x99, 0x99};

// Reads the planes straight from the display memory, not through the window, so the result does
// not depend on the read mode or the selected read plane.
Planes planes_at(std::uint32_t offset) {
  Planes planes{};
  for (unsigned plane = 0; plane < 4; ++plane) {
    planes[plane] = sim::testing::adapter().memory().plane_byte(plane, offset);
  }
  return planes;
}

// Unchained, with `latched` in the latches and `untouched` at the target offset.
class GraphicsController : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on();
    platform::bios_set_video_mode(0x13);
    // Clears the chain-4 bit that mode 13h needs. From here on the map mask, not the low address
    // bits, picks the planes a store reaches.
    write_indexed(sequencer_port, 0x04, 0x06);
    for (unsigned plane = 0; plane < 4; ++plane) {
      // One plane at a time, masks 1, 2, 4 and 8, since a plain store puts the same byte in every
      // enabled plane.
      write_indexed(sequencer_port, 0x02, static_cast<std::uint8_t>(1 << plane));
      platform::window_store8(window + latch_offset, latched[plane]);
      platform::window_store8(window + target_offset, untouched[plane]);
    }
    write_indexed(sequencer_port, 0x02, 0x0F);
    // Must come after the stores: only a load fills the latches. The returned byte does not
    // matter.
    static_cast<void>(platform::window_load8(window + latch_offset));
  }
};

struct WriteCase {
  const char* name;
  std::uint8_t graphics_mode;     // GC 05
  // A set bit makes that plane take its set/reset bit instead of the processor's byte. With 0x05
  // here and set/reset 0x01, plane 0 becomes FF, plane 2 becomes 00, and planes 1 and 3 keep A5.
  // The mode 3 rows leave this at 0 and still use set/reset.
  std::uint8_t enable_set_reset;  // GC 01
  std::uint8_t set_reset;         // GC 00
  // Bits 2-0 are the rotate count, bits 4-3 the function: 0x08 is AND, 0x10 OR, 0x18 XOR with the
  // latches.
  std::uint8_t data_rotate;       // GC 03
  // Set bits come from the new data, clear bits from the latch: mask 0x0F, value A5 and latch F0
  // give F5. In mode 3 the rotated value narrows this mask: 0F rotated by 1 is 87, so plane 0
  // becomes 87 | (0F & 78) = 8F.
  std::uint8_t bit_mask;          // GC 08
  std::uint8_t map_mask;          // sequencer 02
  // Mode 1 ignores it; mode 2 takes one bit per plane from its low half, so 0x05 fills planes 0
  // and 2 with ones.
  std::uint8_t value;
  Planes expected;
};

// clang-format off
constexpr WriteCase write_cases[] = {
  //  name                      mode  esr   sr    rot   mask  planes value  expected planes 0-3
    {"mode0_plain",             0x00, 0x00, 0x00, 0x00, 0xFF, 0x0F, 0xA5, {0xA5, 0xA5, 0xA5, 0xA5}},
    {"mode0_set_reset",         0x00, 0x05, 0x01, 0x00, 0xFF, 0x0F, 0xA5, {0xFF, 0xA5, 0x00, 0xA5}},
    {"mode0_rotate_4",          0x00, 0x00, 0x00, 0x04, 0xFF, 0x0F, 0x12, {0x21, 0x21, 0x21, 0x21}},
    // The rotation is to the right: a count other than 4 tells it from a rotation to the left.
    {"mode0_rotate_1",          0x00, 0x00, 0x00, 0x01, 0xFF, 0x0F, 0x12, {0x09, 0x09, 0x09, 0x09}},
    {"mode0_rotate_3",          0x00, 0x00, 0x00, 0x03, 0xFF, 0x0F, 0x81, {0x30, 0x30, 0x30, 0x30}},
    {"mode0_and_latches",       0x00, 0x00, 0x00, 0x08, 0xFF, 0x0F, 0xA5, {0x05, 0xA0, 0x24, 0xA5}},
    {"mode0_or_latches",        0x00, 0x00, 0x00, 0x10, 0xFF, 0x0F, 0xA5, {0xAF, 0xF5, 0xBD, 0xFF}},
    {"mode0_xor_latches",       0x00, 0x00, 0x00, 0x18, 0xFF, 0x0F, 0xA5, {0xAA, 0x55, 0x99, 0x5A}},
    {"mode0_bit_mask",          0x00, 0x00, 0x00, 0x00, 0x0F, 0x0F, 0xA5, {0x05, 0xF5, 0x35, 0xF5}},
    {"mode0_map_mask",          0x00, 0x00, 0x00, 0x00, 0xFF, 0x06, 0xA5, {0x99, 0xA5, 0xA5, 0x99}},
    {"mode1_copies_latches",    0x01, 0x0F, 0x0A, 0x18, 0x0F, 0x0F, 0x00, {0x0F, 0xF0, 0x3C, 0xFF}},
    {"mode1_map_mask",          0x01, 0x00, 0x00, 0x00, 0xFF, 0x09, 0x00, {0x0F, 0x99, 0x99, 0xFF}},
    {"mode2_colour",            0x02, 0x00, 0x00, 0x00, 0xFF, 0x0F, 0x05, {0xFF, 0x00, 0xFF, 0x00}},
    {"mode2_bit_mask",          0x02, 0x00, 0x00, 0x00, 0xF0, 0x0F, 0x05, {0xFF, 0x00, 0xFC, 0x0F}},
    {"mode2_xor",               0x02, 0x00, 0x00, 0x18, 0xFF, 0x0F, 0x01, {0xF0, 0xF0, 0x3C, 0xFF}},
    {"mode3_value_masks",       0x03, 0x00, 0x03, 0x00, 0xFF, 0x0F, 0xF0, {0xFF, 0xF0, 0x0C, 0x0F}},
    {"mode3_rotated_value",     0x03, 0x00, 0x03, 0x04, 0xFF, 0x0F, 0x0F, {0xFF, 0xF0, 0x0C, 0x0F}},
    {"mode3_rotate_1",          0x03, 0x00, 0x03, 0x01, 0xFF, 0x0F, 0x0F, {0x8F, 0xF7, 0x38, 0x78}},
};
// clang-format on

class WriteModes : public GraphicsController, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteModes, ProcessorWriteMakesThePlaneBytes) {
  const WriteCase& c = GetParam();
  write_indexed(graphics_port, 0x05, c.graphics_mode);
  write_indexed(graphics_port, 0x01, c.enable_set_reset);
  write_indexed(graphics_port, 0x00, c.set_reset);
  write_indexed(graphics_port, 0x03, c.data_rotate);
  write_indexed(graphics_port, 0x08, c.bit_mask);
  write_indexed(sequencer_port, 0x02, c.map_mask);
  // The latches still hold what SetUp loaded, as no load comes between.
  platform::window_store8(window + target_offset, c.value);
  EXPECT_EQ(planes_at(target_offset), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, WriteModes, ::testing::ValuesIn(write_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphicsController, WriteModeOneCopiesFourPlanesPerByte) {
  // The copy loop of a planar blit: load a byte to fill the latches, store it elsewhere.
  write_indexed(graphics_port, 0x05, 0x01);
  static_cast<void>(platform::window_load8(window + latch_offset));
  platform::window_store8(window + 0x300, 0x00);
  // Replaces the latches with the 0x99 bytes, so the next store copies those and not its own 0xFF.
  static_cast<void>(platform::window_load8(window + target_offset));
  platform::window_store8(window + 0x301, 0xFF);
  EXPECT_EQ(planes_at(0x300), latched);
  EXPECT_EQ(planes_at(0x301), untouched);
}

TEST_F(GraphicsController, EveryReadLoadsTheLatchesWhateverTheMode) {
  write_indexed(graphics_port, 0x05, 0x08);  // read mode 1
  static_cast<void>(platform::window_load8(window + target_offset));
  EXPECT_EQ(sim::testing::adapter().latches(), 0x99999999u);
  // The four bytes end at latch_offset, so the latches must keep the last byte read. Plane 0 is
  // the low byte of the value compared.
  static_cast<void>(platform::window_load32(window + latch_offset - 3));
  EXPECT_EQ(sim::testing::adapter().latches(), 0xFF3CF00Fu);
}

struct CompareCase {
  std::uint8_t colour_compare;
  // A set bit makes its plane take part in the comparison. With 0x00 nothing is compared and all
  // eight bits match, giving FF.
  std::uint8_t colour_dont_care;
  std::uint8_t expected;
};

class ReadModeOne : public GraphicsController, public ::testing::WithParamInterface<CompareCase> {};

// Of the latched planes 0F F0 3C FF, bits 7-6 have colour A, 5-4 colour E, 3-2 D and 1-0 9.
TEST_P(ReadModeOne, SetsTheBitsWhoseColourMatches) {
  const CompareCase& c = GetParam();
  write_indexed(graphics_port, 0x05, 0x08);
  write_indexed(graphics_port, 0x02, c.colour_compare);
  write_indexed(graphics_port, 0x07, c.colour_dont_care);
  EXPECT_EQ(platform::window_load8(window + latch_offset), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadModeOne,
    ::testing::Values(CompareCase{0x0A, 0x0F, 0xC0}, CompareCase{0x0E, 0x0F, 0x30},
                      CompareCase{0x0D, 0x0F, 0x0C}, CompareCase{0x01, 0x0F, 0x00},
                      CompareCase{0x01, 0x01, 0x0F}, CompareCase{0x00, 0x00, 0xFF},
                      CompareCase{0x08, 0x08, 0xFF}),
    [](const auto& info) {
      // Two cases share compare value 1, so the name needs both numbers to be unique. The longest
      // possible name takes 24 bytes with its terminator.
      char name[32];
      std::snprintf(name, sizeof name, "compare_%X_dont_care_%X", info.param.colour_compare,
                    info.param.colour_dont_care);
      return std::string(name);
    });

}  // namespace

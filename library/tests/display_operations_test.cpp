/*
 * Checks the display operations on a simulated VGA, and the block copy and byte swaps on ordinary
 * memory as well. The DisplayTest fixture powers the machine on, sets a mode through the library
 * and empties the port record, so what a test then reads back comes from the operation under test.
 * Results are compared in two ways: as text lines of port accesses in bus order, and as registers,
 * colours and plane bytes read from inside the adapter. Parameter tables carry the expected values
 * written out, so the arithmetic of the library is checked against independent numbers. The
 * library's global screen_info supplies page base and stride to read_pixel and clear_screen, so a
 * test that alters it puts it back.
 */
#include "library/display_operations.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ios>
#include <string>
#include <vector>

#include "library/frame_timer.h"
#include "library/video_modes.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "sim/core/clock.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "support/modes_adapter.h"
#include "test_support/test_palette.h"

namespace {

using modes_test::port_events;
using Strings = std::vector<std::string>;

enum class Mode { x200, x240 };

void set_mode(Mode mode) {
  mode == Mode::x200 ? set_mode_x_200() : set_mode_x_240();
}

const char* mode_name(Mode mode) {
  return mode == Mode::x200 ? "320x200" : "320x240";
}

// Tests start in the 240-row mode; one whose parameter names a mode calls enter again, which
// starts over from power-on.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { enter(Mode::x240); }

  void enter(Mode mode) {
    sim::testing::power_on();
    set_mode(mode);
    // The result is dropped on purpose: taking the record empties it, and the many writes of the
    // mode set would otherwise precede those a test expects.
    port_events();
  }

  // Input status 1 reads the vertical retrace: the display is not being drawn.
  static void wait_for_vertical_retrace() {
    // These reads go into the port record too, so callers empty it again before the operation they
    // measure.
    while ((platform::in_byte(0x3DA) & 0x08) == 0) {
    }
  }

  // Initialised before SetUp powers the machine on, yet read afterwards: tests rely on it showing
  // the adapter's present state, not a snapshot. It is const; tests that change video memory do so
  // through a new sim::testing::adapter().
  const sim::testing::VgaInside adapter = sim::testing::adapter();
};

// --- set_line_width ---------------------------------------------------------------------------

struct LineWidth {
  std::uint32_t width;
  // The one word output expected, offset value in the high byte and register index 0x13 in the low
  // byte.
  const char* write;
  std::uint8_t offset;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one DisplayTest already has.
class LineWidthTest : public DisplayTest, public ::testing::WithParamInterface<LineWidth> {};

TEST_P(LineWidthTest, WritesAnEighthOfTheWidthToTheOffsetRegister) {
  set_line_width(GetParam().width);
  EXPECT_EQ(port_events(), Strings{GetParam().write});
  EXPECT_EQ(adapter.crtc().offset, GetParam().offset);
  EXPECT_EQ(screen_info.bytes_per_line, 80u);  // read_pixel and clear_screen keep their stride
}

// The offset is width / 8 rounded down, cut to eight bits: 330 gives 41 = 0x29, and 2048 gives
// 256, whose low byte is 0.
INSTANTIATE_TEST_SUITE_P(Widths, LineWidthTest,
                         ::testing::Values(LineWidth{320, "out 0x3d4 0x2813 16", 40},
                                           LineWidth{640, "out 0x3d4 0x5013 16", 80},
                                           LineWidth{330, "out 0x3d4 0x2913 16", 41},
                                           LineWidth{2048, "out 0x3d4 0x0013 16", 0}),
                         [](const auto& info) {
                           return "width_" + std::to_string(info.param.width);
                         });

// --- set_display_start ------------------------------------------------------------------------

struct DisplayStart {
  std::uint16_t start;
  std::uint8_t pan;
  const char* panning_write;
};

class DisplayStartTest : public DisplayTest, public ::testing::WithParamInterface<DisplayStart> {};

TEST_P(DisplayStartTest, WaitsForTheActiveDisplayThenWritesStartAndPanning) {
  // Starting inside the retrace makes the operation really wait; started while the picture is
  // drawn, its first status read would end the loop at once.
  wait_for_vertical_retrace();
  port_events();

  set_display_start(GetParam().start, GetParam().pan);

  // The polling loop shows as a single "in 0x3da", however many reads it took; the second one is
  // the read that resets the flip-flop. The start words are fixed text for 16000 = 0x3E80, 0x3E to
  // index 0x0C and 0x80 to index 0x0D, so a case with another start would fail here.
  EXPECT_EQ(port_events(), (Strings{"in 0x3da", "out 0x3d4 0x3e0c 16", "out 0x3d4 0x800d 16",
                                    "in 0x3da", "out 0x3c0 0x33 8", GetParam().panning_write}));
  EXPECT_EQ(adapter.crtc().start_address(), GetParam().start);
  EXPECT_EQ(adapter.attribute_controller().bytes()[0x13], GetParam().pan * 2);
  EXPECT_EQ(adapter.attribute_controller().read_address(), 0x33);  // the picture is on
}

TEST_F(DisplayTest, SetDisplayStartWritesNothingUntilTheDisplayIsBeingDrawn) {
  wait_for_vertical_retrace();
  sim::testing::take_trace();

  set_display_start(16000, 0);

  // The status reads before the first write: all in blanking but the last.
  std::vector<std::uint8_t> reads;
  // Needs the unfolded trace, with a value on every status read, where port_events gives the loop
  // as one line. Stopping at the first output leaves out the later read that resets the flip-flop.
  for (const std::string& line : sim::testing::take_trace_events()) {
    if (line.starts_with("out ")) {
      break;
    }
    if (modes_test::is_input_status_read(line)) {
      // "in 0x3da " is nine characters, so the value read starts at position 9; stoul in base 16
      // accepts its 0x and stops at the space after it.
      reads.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(9), nullptr, 16)));
    }
  }
  // At least one read in blanking and the one that ended the wait. It must be an ASSERT, because
  // back() below needs a non-empty vector.
  ASSERT_GE(reads.size(), 2u);
  for (std::size_t i = 0; i + 1 < reads.size(); ++i) {
    EXPECT_EQ(reads[i] & 0x01, 0x01) << "read " << i;
  }
  EXPECT_EQ(reads.back() & 0x01, 0x00);
}

INSTANTIATE_TEST_SUITE_P(SecondPage, DisplayStartTest,
                         ::testing::Values(DisplayStart{16000, 0, "out 0x3c0 0x00 8"},
                                           DisplayStart{16000, 3, "out 0x3c0 0x06 8"}),
                         [](const auto& info) {
                           // googletest accepts only letters, digits and underscores in these
                           // names, and they must be unique within the suite.
                           return "start_" + std::to_string(info.param.start) + "_pan_" +
                                  std::to_string(info.param.pan);
                         });

// The frame timer's handler reads input status 1 on every tick. A tick between the Horizontal
// PEL Panning index and its value would make the value land as an index (and, being below 0x20,
// switch the picture off). The tick is moved across the whole operation, one bus cycle at a time.
TEST_F(DisplayTest, ATickCannotSplitThePanningIndexFromItsValue) {
  install_frame_timer();
  constexpr int bus_cycles = 40;
  for (int cycle = 0; cycle < bus_cycles; ++cycle) {
    // A tick now, then the operation started `cycle` bus cycles before the next one, while the
    // display is being drawn (the tick comes a little before the retrace).
    sim::testing::step_to(sim::testing::next_timer_edge());
    // Cycle 0 starts right on the tick, and each later pass starts one port access earlier, so the
    // tick falls one access further into the operation.
    sim::testing::step_to(sim::testing::next_timer_edge() - cycle * sim::testing::port_access_ns);
    set_display_start(1000, 3);
    ASSERT_EQ(adapter.attribute_controller().bytes()[0x13], 6)
        << "tick after " << cycle << " cycles";
    // From the second pass on, register 0x13 already holds 6 from the pass before, so a split
    // shows up here: the 6 taken as an index would leave the address at 0x06 instead of 0x33.
    ASSERT_EQ(adapter.attribute_controller().read_address(), 0x33)
        << "tick after " << cycle << " cycles";
  }
  remove_frame_timer();
}

// --- set_split_line ---------------------------------------------------------------------------

std::string hex(std::uint8_t value) {
  char text[8] = {};
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

// The word output to the CRT controller for a line compare value, as the trace prints it: 0x8F
// gives "0x8f18". The longest text is six characters and its terminator, which fits the eight.
std::string register_word(std::uint8_t line_compare) {
  char text[8] = {};
  std::snprintf(text, sizeof text, "0x%02x18", line_compare);
  return text;
}

// The ten-bit compare value line * 2 + 1, split as the hardware holds it: the low eight bits, then
// bit 8 in Overflow and bit 9 in Maximum Scan Line.
struct SplitLine {
  Mode mode;
  std::uint32_t line;
  std::uint8_t line_compare;
  bool overflow_bit4;
  bool maximum_scan_line_bit6;
};

class SplitLineTest : public DisplayTest, public ::testing::WithParamInterface<SplitLine> {};

TEST_P(SplitLineTest, SpreadsTheSecondScanLineOfTheRowOverThreeRegisters) {
  enter(GetParam().mode);
  // Taken before the call, since they serve both as the values the operation must read back and as
  // the bits it must leave alone.
  const std::uint8_t overflow_before = adapter.crtc().bytes()[0x07];
  const std::uint8_t maximum_scan_line_before = adapter.crtc().bytes()[0x09];

  set_split_line(GetParam().line);

  const auto& crtc = adapter.crtc();
  EXPECT_EQ(crtc.bytes()[0x18], GetParam().line_compare);
  EXPECT_EQ((crtc.bytes()[0x07] & 0x10) != 0, GetParam().overflow_bit4);
  EXPECT_EQ((crtc.bytes()[0x09] & 0x40) != 0, GetParam().maximum_scan_line_bit6);
  // Overflow also holds high bits of the vertical timing, and Maximum Scan Line the row height, so
  // a plain overwrite of either register would break the picture.
  EXPECT_EQ(crtc.bytes()[0x07] & ~0x10, overflow_before & ~0x10);
  EXPECT_EQ(crtc.bytes()[0x09] & ~0x40, maximum_scan_line_before & ~0x40);
  EXPECT_EQ(crtc.maximum_scan_line.maximum_scan_line, 1u);
  EXPECT_EQ(crtc.line_compare_line(), (GetParam().line * 2 + 1) & 0x3FF);
  // The status wait comes first, then the low byte, then a read and write back of each shared
  // register. The written values are taken from the adapter, which is sound because their bits
  // were checked above.
  EXPECT_EQ(port_events(),
            (Strings{"in 0x3da", "out 0x3d4 " + register_word(GetParam().line_compare) + " 16",
                     "out 0x3d4 0x07 8", "in 0x3d5 " + hex(overflow_before) + " 8",
                     "out 0x3d5 " + hex(crtc.bytes()[0x07]) + " 8", "out 0x3d4 0x09 8",
                     "in 0x3d5 " + hex(maximum_scan_line_before) + " 8",
                     "out 0x3d5 " + hex(crtc.bytes()[0x09]) + " 8"}));
}

// Row 199 gives 399 = 0x18F: low byte 0x8F, bit 8 set, bit 9 clear. Row 511 gives 0x3FF, the
// largest value that fits; row 512 gives 0x401, which loses its top bit and acts as row 0. The
// 240-row mode starts with both high bits set (0x3E and 0x41 in its table), so its rows 0 and 512
// also prove that they are cleared.
INSTANTIATE_TEST_SUITE_P(Lines, SplitLineTest,
                         ::testing::Values(SplitLine{Mode::x200, 0, 0x01, false, false},
                                           SplitLine{Mode::x200, 199, 0x8F, true, false},
                                           SplitLine{Mode::x200, 511, 0xFF, true, true},
                                           SplitLine{Mode::x200, 512, 0x01, false, false},
                                           SplitLine{Mode::x240, 0, 0x01, false, false},
                                           SplitLine{Mode::x240, 199, 0x8F, true, false},
                                           SplitLine{Mode::x240, 511, 0xFF, true, true},
                                           SplitLine{Mode::x240, 512, 0x01, false, false}),
                         [](const auto& info) {
                           return std::string(mode_name(info.param.mode)) + "_line_" +
                                  std::to_string(info.param.line);
                         });

// --- what the screen shows --------------------------------------------------------------------

// Page content above the split, offset 0 below it, never panned.
TEST_F(DisplayTest, AFrameWithASplitShowsThePageAboveTheLineAndOffsetZeroBelowIt) {
  constexpr std::uint32_t page = 19200;  // the second 320 x 240 page
  constexpr std::uint32_t split_row = 99;
  // Colours 16 to 215 above the split and 230 to 236 below it: the ranges do not meet, so a pixel
  // from the wrong area cannot match by chance.
  const auto top_colour = [](std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint8_t>(16 + (x + 3 * y) % 200);
  };
  const auto bottom_colour = [](std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint8_t>(230 + (x + y) % 7);
  };
  test_support::load_test_palette();
  // The two pictures do not overlap: the lower one takes offsets 0 to 19199 of each plane and the
  // upper one starts at 19200.
  for (std::uint32_t y = 0; y < 240; ++y) {
    for (std::uint32_t x = 0; x < 320; ++x) {
      modes_test::set_pixel(page, 80, x, y, top_colour(x, y));
      modes_test::set_pixel(0, 80, x, y, bottom_colour(x, y));
    }
  }

  // One byte and three pixels in: the top shows from column 7 of the page.
  set_display_start(page + 1, 3);
  set_split_line(split_row);
  const sim::Frame frame = adapter.render_frame();

  ASSERT_EQ(frame.width, 320u);
  ASSERT_EQ(frame.height, 480u);  // every row on two scan lines
  for (std::uint32_t y = 0; y < 240; ++y) {
    // The last seven columns are left out, because there the shifted upper area has run past the
    // end of its row in memory.
    for (std::uint32_t x = 0; x + 7 < 320; ++x) {
      // The compare value is 99 * 2 + 1 = 199, the second scan line of row 99, so row 100 is the
      // first of the split area and shows row 100 - 99 - 1 = 0 from offset 0.
      const std::uint8_t expected =
          y <= split_row ? top_colour(x + 7, y) : bottom_colour(x, y - split_row - 1);
      ASSERT_EQ(frame.pixel(x, 2 * y), modes_test::shown_colour(expected))
          << "column " << x << " row " << y;
      ASSERT_EQ(frame.pixel(x, 2 * y + 1), frame.pixel(x, 2 * y));
    }
  }
}

// --- flash_colour_zero ------------------------------------------------------------------------

struct Flash {
  std::uint8_t on;
  const char* component_write;
  // What the DAC holds afterwards: it keeps six bits, so a written 0xFF reads as 0x3F.
  std::uint8_t component;
};

class FlashTest : public DisplayTest, public ::testing::WithParamInterface<Flash> {};

TEST_P(FlashTest, SetsColourZeroAloneBlackOrWhite) {
  test_support::load_test_palette();
  // The DAC moves on to the next colour after three components, so one write too many would land
  // in colour 1.
  const sim::DacColour colour_1 = adapter.dac().colours[1];
  port_events();

  flash_colour_zero(GetParam().on);

  // Three equal data writes are recorded as the first one and "repeat 2".
  EXPECT_EQ(port_events(), (Strings{"out 0x3c8 0x00 8", GetParam().component_write, "repeat 2"}));
  const std::uint8_t c = GetParam().component;
  EXPECT_EQ(adapter.dac().colours[0], (sim::DacColour{c, c, c}));
  EXPECT_EQ(adapter.dac().colours[1], colour_1);
}

// 0x80 shows that any non-zero flag means on, not just 1.
INSTANTIATE_TEST_SUITE_P(Flags, FlashTest,
                         ::testing::Values(Flash{0, "out 0x3c9 0x00 8", 0x00},
                                           Flash{1, "out 0x3c9 0xff 8", 0x3F},
                                           Flash{0x80, "out 0x3c9 0xff 8", 0x3F}),
                         [](const auto& info) { return "on_" + std::to_string(info.param.on); });

// --- read_pixel and clear_screen --------------------------------------------------------------

struct PixelRead {
  Mode mode;
  std::uint32_t x;
  std::uint32_t y;
  std::uint32_t offset;
  unsigned plane;
};

class ReadPixelTest : public DisplayTest, public ::testing::WithParamInterface<PixelRead> {};

TEST_P(ReadPixelTest, LoadsOneByteOfThePlaneOfTheColumn) {
  enter(GetParam().mode);
  for (unsigned plane = 0; plane < 4; ++plane) {
    // A different byte in each plane at the same offset, so the value returned tells which plane
    // was read.
    sim::testing::adapter().memory().set_plane_byte(plane, GetParam().offset, 0x10 + plane);
  }
  platform::out_word(0x3C4, 0x0302);  // a map mask of two planes, which read_pixel resets
  const std::uint64_t loads = adapter.window_loads();

  EXPECT_EQ(read_pixel(GetParam().x, GetParam().y), 0x10 + GetParam().plane);

  EXPECT_EQ(adapter.window_loads() - loads, 1u);
  EXPECT_EQ(adapter.graphics_controller().read_map_select.map_select, GetParam().plane);
  EXPECT_EQ(adapter.sequencer().map_mask.map_enable, 0x0F);
}

// The offset is y * 80 + x / 4 and the plane x % 4: (5, 2) gives 161 in plane 1, and the last
// pixel (319, 239) gives 239 * 80 + 79 = 19199 in plane 3.
INSTANTIATE_TEST_SUITE_P(Pixels, ReadPixelTest,
                         ::testing::Values(PixelRead{Mode::x200, 5, 2, 161, 1},
                                           PixelRead{Mode::x240, 5, 2, 161, 1},
                                           PixelRead{Mode::x240, 319, 239, 19199, 3}),
                         [](const auto& info) {
                           return std::string(mode_name(info.param.mode)) + "_" +
                                  std::to_string(info.param.x) + "_" + std::to_string(info.param.y);
                         });

TEST_F(DisplayTest, ReadPixelOutsideTheWindowReadsNothing) {
  const std::uint64_t loads = adapter.window_loads();
  // Row 1000 starts 80,000 bytes into the page, past the window's 65,536. The mode set has cleared
  // memory, so a 0 alone proves little; the load count below shows that nothing was accessed.
  EXPECT_EQ(read_pixel(0, 1000), 0);
  // Rows and columns whose address wraps at 32 bits back to the window's start, (256, 0) for
  // 80-byte rows: still outside.
  EXPECT_EQ(read_pixel(0, 53687092), 0);
  EXPECT_EQ(read_pixel(0xFFFFFFFF, 0), 0);
  EXPECT_EQ(adapter.window_loads(), loads);
}

struct PageClear {
  Mode mode;
  // Doubleword stores for one page, 80 * height / 4, while page_bytes is 80 * height, the bytes
  // cleared in each plane.
  std::uint64_t stores;
  std::uint32_t page_bytes;
};

class ClearScreenTest : public DisplayTest, public ::testing::WithParamInterface<PageClear> {};

TEST_P(ClearScreenTest, FillsThePageSixteenPixelsAStoreAndNothingBeyond) {
  enter(GetParam().mode);
  // A background unlike the clearing colour, so both a gap in the page and a store beyond it are
  // seen.
  sim::testing::adapter().memory().fill(0x55);
  const std::uint64_t stores = adapter.window_stores();

  clear_screen(0x2A);

  EXPECT_EQ(adapter.window_stores() - stores, GetParam().stores);
  for (unsigned plane = 0; plane < 4; ++plane) {
    for (std::uint32_t offset = 0; offset < 0x10000; ++offset) {
      const std::uint8_t expected = offset < GetParam().page_bytes ? 0x2A : 0x55;
      ASSERT_EQ(adapter.memory().plane_byte(plane, offset), expected)
          << "plane " << plane << " offset " << offset;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, ClearScreenTest,
                         ::testing::Values(PageClear{Mode::x200, 4000, 16000},
                                           PageClear{Mode::x240, 4800, 19200}),
                         [](const auto& info) { return std::string(mode_name(info.param.mode)); });

TEST_F(DisplayTest, ClearScreenOfAPageRunningPastTheWindowStopsAtItsEnd) {
  const ScreenInfo mode = screen_info;
  screen_info.page_base = 0xA0000 + 3 * 19200;  // a fourth page has 7,936 bytes left
  const std::uint64_t stores = adapter.window_stores();

  clear_screen(0x2A);

  // 65,536 - 57,600 leaves 7,936 bytes, or 1,984 stores in place of the 4,800 of a whole page.
  EXPECT_EQ(adapter.window_stores() - stores, (0x10000u - 3 * 19200) / 4);
  EXPECT_EQ(adapter.memory().plane_byte(2, 0xFFFF), 0x2A);
  // The checks above are EXPECTs, which do not leave the function on failure, so this line is
  // still reached.
  screen_info = mode;
}

// --- block_copy and block_fill ----------------------------------------------------------------

struct ByteCount {
  std::uint32_t count;
  std::uint64_t accesses;  // doublewords and single bytes
};

class BlockTest : public DisplayTest, public ::testing::WithParamInterface<ByteCount> {
 protected:
  // The blocks lie 256 bytes apart and the largest count is 7, so they never overlap and
  // block_copy takes its ascending path.
  static constexpr platform::FlatAddress source = 0xA0000 + 0x100;
  static constexpr platform::FlatAddress destination = 0xA0000 + 0x200;
};

TEST_P(BlockTest, CopiesDoublewordsThenTheLastBytesInTheWindow) {
  // Plane 0 alone is filled: loads from the window return the plane chosen by the read map select,
  // which the test expects to be 0 after the mode set.
  for (std::uint32_t i = 0; i < 16; ++i) {
    sim::testing::adapter().memory().set_plane_byte(0, 0x100 + i,
                                                    static_cast<std::uint8_t>(0xC0 + i));
  }
  const std::uint64_t stores = adapter.window_stores();
  const std::uint64_t loads = adapter.window_loads();

  block_copy(source, destination, GetParam().count);

  EXPECT_EQ(adapter.window_stores() - stores, GetParam().accesses);
  EXPECT_EQ(adapter.window_loads() - loads, GetParam().accesses);
  // Eight bytes are checked and no count exceeds 7, so at least one byte past the end must still
  // hold the 0 left by the mode set.
  for (std::uint32_t i = 0; i < 8; ++i) {
    const std::uint8_t expected = i < GetParam().count ? 0xC0 + i : 0x00;
    EXPECT_EQ(adapter.memory().plane_byte(0, 0x200 + i), expected) << "byte " << i;
  }
}

TEST_P(BlockTest, CopiesTheCountInTheProgramsMemory) {
  std::array<std::uint8_t, 8> from = {1, 2, 3, 4, 5, 6, 7, 8};
  std::array<std::uint8_t, 8> to = {};

  block_copy(platform::flat_address_of(from.data()), platform::flat_address_of(to.data()),
             GetParam().count);

  for (std::uint32_t i = 0; i < to.size(); ++i) {
    EXPECT_EQ(to[i], i < GetParam().count ? from[i] : 0) << "byte " << i;
  }
}

TEST_P(BlockTest, FillsDoublewordsThenTheLastBytes) {
  const std::uint64_t stores = adapter.window_stores();

  block_fill(destination, GetParam().count, 0xAB);

  EXPECT_EQ(adapter.window_stores() - stores, GetParam().accesses);
  for (std::uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(adapter.memory().plane_byte(3, 0x200 + i), i < GetParam().count ? 0xAB : 0x00);
  }
}

// Accesses are count / 4 + count % 4: 7 bytes take one doubleword and three single bytes, 4 in
// all. The counts cover nothing, bytes alone, a doubleword alone and both together.
INSTANTIATE_TEST_SUITE_P(Counts, BlockTest,
                         ::testing::Values(ByteCount{0, 0}, ByteCount{3, 3}, ByteCount{4, 1},
                                           ByteCount{6, 3}, ByteCount{7, 4}),
                         [](const auto& info) {
                           return "bytes_" + std::to_string(info.param.count);
                         });

TEST(BlockCopy, OverlappingBlocksAreCopiedWholeInEitherDirection) {
  std::array<std::uint8_t, 9> down = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The destination is below the source, so the copy ascends: the first doubleword is read from
  // elements 1 to 4 before 0 to 3 are stored. The final 9 lies outside the destination and stays.
  block_copy(platform::flat_address_of(&down[1]), platform::flat_address_of(&down[0]), 8);
  EXPECT_EQ(down, (std::array<std::uint8_t, 9>{2, 3, 4, 5, 6, 7, 8, 9, 9}));

  std::array<std::uint8_t, 9> up = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The destination is one byte above the source, so the upper doubleword moves first. Ascending,
  // the first store would replace element 4, the 5, with a 4 before the second load had read it.
  block_copy(platform::flat_address_of(&up[0]), platform::flat_address_of(&up[1]), 8);
  EXPECT_EQ(up, (std::array<std::uint8_t, 9>{1, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// --- byte swaps -------------------------------------------------------------------------------

// Each value beside its bytes in reverse order, written out: a swap that leaves a value as it is,
// or exchanges its halves, fails both ways of the round trip.
TEST(ByteSwap, ReversesTheBytesAndTwiceGivesTheValueBack) {
  struct Swapped32 {
    std::uint32_t value;
    std::uint32_t reversed;
  };
  for (const Swapped32 c :
       {Swapped32{0x12345678u, 0x78563412u}, Swapped32{0x000000FFu, 0xFF000000u},
        Swapped32{0x80000001u, 0x01000080u}, Swapped32{0xDEADBEEFu, 0xEFBEADDEu},
        Swapped32{0x00000000u, 0x00000000u}}) {
    // 0x12345678 is put together from 0x78000000, 0x00560000, 0x00003400 and 0x00000012.
    EXPECT_EQ(swap_bytes32(c.value), c.reversed) << std::hex << c.value;
    EXPECT_EQ(swap_bytes32(c.reversed), c.value) << std::hex << c.reversed;
  }
  struct Swapped16 {
    std::uint16_t value;
    std::uint16_t reversed;
  };
  for (const Swapped16 c : {Swapped16{0x1234, 0x3412}, Swapped16{0x00FF, 0xFF00},
                            Swapped16{0x8001, 0x0180}, Swapped16{0xBEEF, 0xEFBE}}) {
    // The shifts work on a promoted int: 0x1234 becomes 0x123412, and the narrowing to 16 bits
    // leaves 0x3412.
    EXPECT_EQ(swap_bytes16(c.value), c.reversed) << std::hex << c.value;
    EXPECT_EQ(swap_bytes16(c.reversed), c.value) << std::hex << c.reversed;
  }
}

}  // namespace

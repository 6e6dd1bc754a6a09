#include "library/video_modes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "library/display_operations.h"
#include "library/exit_paths.h"
#include "library/frame_timer.h"
#include "platform/ports.h"
#include "sim/core/clock.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "support/modes_adapter.h"
#include "test_support/test_palette.h"

namespace {

using modes_test::port_events;
using Strings = std::vector<std::string>;

// The descriptor's layout is part of the interface: twelve 32-bit fields in this order.
static_assert(sizeof(ScreenInfo) == 12 * 4);
static_assert(offsetof(ScreenInfo, max_x) == 0 && offsetof(ScreenInfo, height) == 12 &&
              offsetof(ScreenInfo, page_base) == 20 && offsetof(ScreenInfo, map_mask_word) == 32 &&
              offsetof(ScreenInfo, vram_size) == 44);

struct Setter {
  const char* name;
  void (*set)();
  ScreenInfo screen;
  Strings ports;  // what the setter writes and reads, in order
};

void PrintTo(const Setter& setter, std::ostream* out) {
  *out << setter.name;
}

const Strings mode_13h_black_unchained = {
    "bios int=0x10 ax=0x0013",
    "out 0x3c8 0x00 8",  // DAC write index 0
    "out 0x3c9 0x00 8",  // 768 components, all 0
    "repeat 767",
    "out 0x3c4 0x0604 16",  // Memory Mode: chain-4 off
    "out 0x3d4 0xe317 16",  // CRTC Mode Control: byte addressing
    "out 0x3d4 0x0014 16",  // Underline Location: doubleword addressing off
};

const Strings attribute_mode_control = {"in 0x3da", "out 0x3c0 0x10 8", "out 0x3c0 0x61 8"};

Strings joined(std::initializer_list<Strings> parts) {
  Strings all;
  for (const Strings& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

const Setter setters[] = {
    {"320x200",
     set_mode_x_200,
     {319, 199, 320, 200, 80, 0xA0000, 0, 0x0104, 0x1102, 0xA0000, 0xB0000, 0x10000},
     joined({mode_13h_black_unchained, attribute_mode_control})},
    {"320x240",
     set_mode_x_240,
     {319, 239, 320, 240, 80, 0xA0000, 0, 0x0104, 0x1102, 0xA0000, 0xAE000, 0xE000},
     joined({mode_13h_black_unchained,
             {
                 "out 0x3c4 0x0100 16",  // sequencer halted
                 "out 0x3c2 0xe3 8",     // Miscellaneous Output: 480-line sync polarity
                 "out 0x3c4 0x0300 16",  // sequencer running
                 "out 0x3d4 0x11 8",     // Vertical Retrace End, as mode 13h left it...
                 "in 0x3d5 0x8e 8",
                 "out 0x3d5 0x0e 8",  // ...with the protection of 0x00-0x07 lifted
                 "out 0x3d4 0x0d06 16",
                 "out 0x3d4 0x3e07 16",
                 "out 0x3d4 0x4109 16",
                 "out 0x3d4 0xea10 16",
                 "out 0x3d4 0xac11 16",
                 "out 0x3d4 0xdf12 16",
                 "out 0x3d4 0xe715 16",
                 "out 0x3d4 0x0616 16",
             },
             attribute_mode_control})},
};

class VideoModeTest : public ::testing::TestWithParam<Setter> {
 protected:
  void SetUp() override {
    sim::testing::power_on();
    text_mode_active = 1;
  }
};

INSTANTIATE_TEST_SUITE_P(BothModes, VideoModeTest, ::testing::ValuesIn(setters),
                         [](const auto& info) { return std::string("mode_") + info.param.name; });

TEST_P(VideoModeTest, WritesTheRegistersInTheOrderOfTheModeTable) {
  port_events();
  GetParam().set();
  EXPECT_EQ(port_events(), GetParam().ports);
}

TEST_P(VideoModeTest, ClearsAllFourPlanesWithOnePassOfDoublewordStores) {
  // Leftovers in every plane, where mode 13h's chain-4 clear would not reach them all.
  GetParam().set();
  sim::testing::adapter().memory().fill(0x5A);
  const std::uint64_t stores_before = sim::testing::adapter().window_stores();

  GetParam().set();

  EXPECT_EQ(sim::testing::adapter().window_stores() - stores_before, 16384u);
  std::uint32_t nonzero = 0;
  for (unsigned plane = 0; plane < 4; ++plane) {
    for (std::uint32_t offset = 0; offset < 0x10000; ++offset) {
      nonzero += sim::testing::adapter().memory().plane_byte(plane, offset) != 0;
    }
  }
  EXPECT_EQ(nonzero, 0u);
}

TEST_P(VideoModeTest, LeavesEveryColourBlackAndTheScreenDescribed) {
  GetParam().set();

  for (unsigned index = 0; index < 256; ++index) {
    ASSERT_EQ(sim::testing::adapter().dac().colours[index], sim::DacColour{}) << "colour " << index;
  }
  const ScreenInfo& expected = GetParam().screen;
  EXPECT_EQ(screen_info.max_x, expected.max_x);
  EXPECT_EQ(screen_info.max_y, expected.max_y);
  EXPECT_EQ(screen_info.width, expected.width);
  EXPECT_EQ(screen_info.height, expected.height);
  EXPECT_EQ(screen_info.bytes_per_line, expected.bytes_per_line);
  EXPECT_EQ(screen_info.page_base, expected.page_base);
  EXPECT_EQ(screen_info.reserved_a, expected.reserved_a);
  EXPECT_EQ(screen_info.reserved_b, expected.reserved_b);
  EXPECT_EQ(screen_info.map_mask_word, expected.map_mask_word);
  EXPECT_EQ(screen_info.vram_start, expected.vram_start);
  EXPECT_EQ(screen_info.vram_end, expected.vram_end);
  EXPECT_EQ(screen_info.vram_size, expected.vram_size);
  EXPECT_EQ(screen_info.vram_end, screen_info.vram_start + screen_info.vram_size);
  EXPECT_EQ(text_mode_active, 0);
}

TEST_P(VideoModeTest, KeepsTheMode13hStateTheDisplayOperationsRelyOn) {
  GetParam().set();

  const sim::testing::VgaInside adapter = sim::testing::adapter();
  EXPECT_EQ(adapter.sequencer().map_mask.map_enable, 0x0F);
  EXPECT_FALSE(adapter.sequencer().memory_mode.chain4);
  EXPECT_TRUE(adapter.sequencer().memory_mode.odd_even_disable);
  EXPECT_EQ(adapter.graphics_controller().graphics_mode.write_mode, 0u);
  EXPECT_EQ(adapter.graphics_controller().graphics_mode.read_mode, 0u);
  EXPECT_EQ(adapter.graphics_controller().bit_mask, 0xFF);
  EXPECT_EQ(adapter.crtc().start_address(), 0u);
  EXPECT_EQ(adapter.crtc().offset, 40u);
  EXPECT_TRUE(adapter.crtc().mode_control.word_byte_mode);
  EXPECT_FALSE(adapter.crtc().underline_location.double_word_mode);
  // Every pixel row on two scan lines.
  EXPECT_EQ(adapter.crtc().maximum_scan_line.maximum_scan_line, 1u);
  EXPECT_EQ(adapter.crtc().line_compare_line(), 0x3FFu);
  EXPECT_TRUE(adapter.crtc().vertical_retrace_end.protect_registers_0_7);
  EXPECT_EQ(adapter.attribute_controller().bytes()[0x10], 0x61);
  EXPECT_EQ(adapter.attribute_controller().horizontal_pel_panning.pel_panning, 0u);
}

TEST_P(VideoModeTest, ShowsNothingUntilSetDisplayStart) {
  GetParam().set();
  test_support::load_test_palette();
  for (std::uint32_t x = 0; x < 320; ++x) {
    modes_test::set_pixel(0, 80, x, 10, static_cast<std::uint8_t>(x));
  }

  const sim::Frame dark = sim::testing::adapter().render_frame();
  ASSERT_GT(dark.width, 0u);
  std::uint32_t lit = 0;
  for (std::uint8_t byte : dark.rgb) {
    lit += byte != 0;
  }
  EXPECT_EQ(lit, 0u);

  set_display_start(0, 0);
  const sim::Frame shown = sim::testing::adapter().render_frame();
  EXPECT_EQ(shown.pixel(200, 2 * 10), modes_test::shown_colour(200));
}

TEST(VideoModes, MaximumScanLineAndOverflowGetThe480LineTiming) {
  sim::testing::power_on();
  set_mode_x_240();

  const sim::testing::VgaInside adapter = sim::testing::adapter();
  EXPECT_EQ(adapter.crtc().bytes()[0x11], 0xAC);
  EXPECT_EQ(adapter.miscellaneous_output().value, 0xE3);
  EXPECT_EQ(adapter.crtc().vertical_total_lines(), 527u);
  EXPECT_EQ(adapter.crtc().displayed_lines(), 480u);
  EXPECT_EQ(adapter.crtc().retrace_start_line(), 0x1EAu);

  // Registers 0x00 to 0x07 are protected again: a vertical total written now does not take.
  platform::out_word(0x3D4, 0x5506);
  EXPECT_EQ(adapter.crtc().bytes()[0x06], 0x0D);
}

struct AdapterState {
  std::uint8_t misc = 0;
  std::array<std::uint8_t, 5> sequencer{};
  std::array<std::uint8_t, 0x19> crtc{};
  std::array<std::uint8_t, 9> graphics{};
  std::array<std::uint8_t, 0x15> attribute{};
  std::uint8_t attribute_address = 0;
  bool operator==(const AdapterState&) const = default;
};

AdapterState adapter_state() {
  const sim::testing::VgaInside adapter = sim::testing::adapter();
  return {adapter.miscellaneous_output().value,
          adapter.sequencer().bytes(),
          adapter.crtc().bytes(),
          adapter.graphics_controller().bytes(),
          adapter.attribute_controller().bytes(),
          adapter.attribute_controller().read_address()};
}

TEST(VideoModes, The200LineSetterAfterThe240LineOneGivesTheStateItGivesFromTextMode) {
  sim::testing::power_on();
  set_mode_x_200();
  const AdapterState from_text_mode = adapter_state();

  set_mode_x_240();
  ASSERT_NE(adapter_state(), from_text_mode);
  set_mode_x_200();

  EXPECT_EQ(adapter_state(), from_text_mode);
}

// The frame timer's handler reads input status 1 on every tick. Were a tick to come between the
// attribute controller's index and its value, the value 0x61 would land as an index: the picture
// would come on and Attribute Mode Control keep mode 13h's 0x41, which pans the split area.
// Moving the tick across the end of the setter, where the pair is, one bus cycle at a time, finds
// that moment if it is open.
TEST_P(VideoModeTest, ATickCannotSplitTheAttributeControllerPair) {
  install_frame_timer();
  // Just after a tick the next is a frame away: the setter runs untouched, and takes its time.
  sim::testing::step_to(sim::testing::next_timer_edge());
  const sim::Nanoseconds start = sim::machine_time();
  GetParam().set();
  const sim::Nanoseconds setter_ns = sim::machine_time() - start;

  const std::uint32_t ticks_before = tick_count.load();
  constexpr int bus_cycles = 64;
  for (int cycle = 1; cycle <= bus_cycles; ++cycle) {
    const sim::Nanoseconds before_end = cycle * sim::testing::port_access_ns;
    sim::testing::step_to(sim::testing::next_timer_edge() - setter_ns + before_end);
    GetParam().set();
    const auto& attribute = sim::testing::adapter().attribute_controller();
    ASSERT_EQ(attribute.bytes()[0x10], 0x61) << "tick " << cycle << " bus cycles before the end";
    ASSERT_EQ(attribute.read_address(), 0x10) << "tick " << cycle << " bus cycles before the end";
  }
  // Every run took a tick inside it. The 480-line timing changes part-way through the setter, and
  // a handler that then waits longer than a timer period for its retrace is followed by the edge
  // that the interrupt controller latched meanwhile, so some runs take two.
  EXPECT_GE(tick_count.load() - ticks_before, std::uint32_t{bus_cycles});
  remove_frame_timer();
}

// A fresh process, in which no setter has run.
TEST(VideoModesDeathTest, ScreenInfoIsAllZeroAndClearScreenStoresNothingBeforeAnySetter) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        sim::testing::power_on();
        const bool all_zero = screen_info == ScreenInfo{};
        const std::uint64_t stores = sim::testing::adapter().window_stores();
        clear_screen(0x2A);
        std::exit(all_zero && sim::testing::adapter().window_stores() == stores ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

// The colours the tests expect: the table that widens the DAC's six-bit components is pinned by
// value, and is what the adapter's picture shows for every component.

#include "test_support/test_palette.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/ports.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"

namespace {

using test_support::dac_eight_bit;

TEST(DacTable, WidensSixBitComponentsToFullScaleRoundedDown) {
  EXPECT_EQ(dac_eight_bit[0], 0);
  EXPECT_EQ(dac_eight_bit[32], 129);
  EXPECT_EQ(dac_eight_bit[63], 255);
  for (std::size_t component = 1; component < dac_eight_bit.size(); ++component) {
    EXPECT_GT(dac_eight_bit[component], dac_eight_bit[component - 1]) << component;
  }
}

// Mode 13h with pixel n of the first row in colour n, and colour n made of the components n,
// 63 - n and n / 2: every component shows in every channel.
TEST(DacTable, IsWhatThePictureShowsForEveryComponent) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  platform::out_byte(0x3C8, 0);
  for (std::uint8_t index = 0; index < 64; ++index) {
    platform::out_byte(0x3C9, index);
    platform::out_byte(0x3C9, static_cast<std::uint8_t>(63 - index));
    platform::out_byte(0x3C9, static_cast<std::uint8_t>(index / 2));
    platform::window_store8(platform::video_window_base + index, index);
  }
  const sim::Frame frame = sim::testing::adapter().render_frame();
  for (std::uint8_t index = 0; index < 64; ++index) {
    EXPECT_EQ(frame.pixel(index, 0),
              (sim::Frame::Rgb{dac_eight_bit[index], dac_eight_bit[63 - index],
                               dac_eight_bit[index / 2]}))
        << int{index};
  }
}

TEST(TestPalette, GivesEveryIndexAColourOfItsOwn) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  test_support::load_test_palette();
  for (unsigned index = 0; index < 256; ++index) {
    platform::window_store8(platform::video_window_base + index, static_cast<std::uint8_t>(index));
  }
  const sim::Frame frame = sim::testing::adapter().render_frame();
  for (unsigned index = 0; index < 256; ++index) {
    const auto byte = static_cast<std::uint8_t>(index);
    EXPECT_EQ(frame.pixel(index, 0), test_support::test_palette_shown(byte)) << index;
    for (unsigned other = 0; other < index; ++other) {
      EXPECT_FALSE(test_support::test_palette_shown(static_cast<std::uint8_t>(other)) ==
                   test_support::test_palette_shown(byte))
          << other << " " << index;
    }
  }
}

}  // namespace

#pragma once

// Colours as the tests expect the picture to show them. The DAC's six-bit components are widened
// to eight bits by a table written out by value, so that a wrong conversion in the adapter shows
// as a failure instead of being mirrored into every expectation; and the test palette gives every
// colour index a colour of its own.

#include <array>
#include <cstdint>

#include "platform/ports.h"
#include "sim/display/picture.h"

namespace test_support {

// The eight-bit value the picture shows for each six-bit DAC component: 0 -> 0, 32 -> 129,
// 63 -> 255 (the component at full scale, rounded down).
// clang-format off
inline constexpr std::array<std::uint8_t, 64> dac_eight_bit = {
    0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
    64,  68,  72,  76,  80,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125,
    129, 133, 137, 141, 145, 149, 153, 157, 161, 165, 170, 174, 178, 182, 186, 190,
    194, 198, 202, 206, 210, 214, 218, 222, 226, 230, 234, 238, 242, 246, 250, 255};
// clang-format on

// A colour of six-bit components (a DAC entry, a program's palette colour) as the picture
// shows it.
template <typename SixBitColour>
sim::Frame::Rgb shown(const SixBitColour& colour) {
  return {dac_eight_bit[colour.red & 0x3Fu], dac_eight_bit[colour.green & 0x3Fu],
          dac_eight_bit[colour.blue & 0x3Fu]};
}

struct SixBitColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// The test palette's colour at `index`: no two indexes share one.
constexpr SixBitColour test_palette_colour(std::uint8_t index) {
  return {static_cast<std::uint8_t>(index & 0x3Fu), static_cast<std::uint8_t>(index >> 2),
          static_cast<std::uint8_t>(0x3Fu - (index & 0x3Fu))};
}

// What the picture shows for `index` with the test palette loaded.
inline sim::Frame::Rgb test_palette_shown(std::uint8_t index) {
  return shown(test_palette_colour(index));
}

// Loads the test palette into the DAC through its ports, as a program loads its palette.
inline void load_test_palette() {
  platform::out_byte(0x3C8, 0);
  for (unsigned index = 0; index < 256; ++index) {
    const SixBitColour colour = test_palette_colour(static_cast<std::uint8_t>(index));
    platform::out_byte(0x3C9, colour.red);
    platform::out_byte(0x3C9, colour.green);
    platform::out_byte(0x3C9, colour.blue);
  }
}

}  // namespace test_support

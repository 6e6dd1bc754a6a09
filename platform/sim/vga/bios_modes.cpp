#include "sim/vga/bios_modes.h"

namespace sim {

namespace {

constexpr std::array<DacColour, 16> cga_colours = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0x2A},
    {0x00, 0x2A, 0x00},
    {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00},
    {0x2A, 0x00, 0x2A},
    {0x2A, 0x15, 0x00},
    {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15},
    {0x15, 0x15, 0x3F},
    {0x15, 0x3F, 0x15},
    {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15},
    {0x3F, 0x15, 0x3F},
    {0x3F, 0x3F, 0x15},
    {0x3F, 0x3F, 0x3F},
}};

constexpr std::array<std::uint8_t, 16> grey_ramp = {
    0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F,
};

// The five component levels of each of the nine hue runs from 0x20: three intensities, each at
// three saturations.
// clang-format off
constexpr std::uint8_t hue_run_levels[9][5] = {
    {0x00, 0x10, 0x1F, 0x2F, 0x3F},
    {0x1F, 0x27, 0x2F, 0x37, 0x3F},
    {0x2D, 0x31, 0x36, 0x3A, 0x3F},
    {0x00, 0x07, 0x0E, 0x15, 0x1C},
    {0x0E, 0x11, 0x15, 0x18, 0x1C},
    {0x14, 0x16, 0x18, 0x1A, 0x1C},
    {0x00, 0x04, 0x08, 0x0C, 0x10},
    {0x08, 0x0A, 0x0C, 0x0E, 0x10},
    {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
};
// clang-format on

constexpr unsigned hue_run_length = 24;

// A run goes round the hue circle from blue: six legs of four steps, each moving one component
// (0 red, 1 green, 2 blue) one level up or down: blue to magenta, to red, to yellow, to green, to
// cyan and back towards blue.
struct HueLeg {
  unsigned component;
  int direction;
};
constexpr HueLeg hue_legs[6] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};

constexpr std::array<DacColour, 256> make_256_colour_palette() {
  std::array<DacColour, 256> palette{};
  unsigned index = 0;
  for (const DacColour& colour : cga_colours) {
    palette[index++] = colour;
  }
  for (const std::uint8_t grey : grey_ramp) {
    palette[index++] = DacColour{grey, grey, grey};
  }
  for (const auto& levels : hue_run_levels) {
    int level[3] = {0, 0, 4};  // the level of red, green and blue: blue first
    for (unsigned step = 0; step < hue_run_length; ++step) {
      palette[index++] = DacColour{levels[level[0]], levels[level[1]], levels[level[2]]};
      const HueLeg& leg = hue_legs[step / 4];
      level[leg.component] += leg.direction;
    }
  }
  return palette;  // 0xF8-0xFF stay black
}

// The EGA's 64 colours: bits 0-2 add 2/3 of blue, green and red, bits 3-5 a third.
constexpr std::array<DacColour, 256> make_text_palette() {
  std::array<DacColour, 256> palette{};
  for (unsigned index = 0; index < 64; ++index) {
    const auto component = [index](unsigned high_bit, unsigned low_bit) {
      return static_cast<std::uint8_t>((index >> high_bit & 1u) * 0x2A +
                                       (index >> low_bit & 1u) * 0x15);
    };
    palette[index] = DacColour{component(2, 5), component(1, 4), component(0, 3)};
  }
  return palette;
}

constexpr std::array<DacColour, 256> palette_256 = make_256_colour_palette();
constexpr std::array<DacColour, 256> palette_text = make_text_palette();

// clang-format off
constexpr StandardMode standard_modes[] = {
    {
        .number = 0x13,
        .graphics = true,
        .miscellaneous_output = 0x63,
        .sequencer = {0x03, 0x01, 0x0F, 0x00, 0x0E},
        .crtc = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
                 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
        .graphics_controller = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
        .attribute = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                      0x41, 0x00, 0x0F, 0x00, 0x00},
        .palette = &palette_256,
    },
    {
        .number = 0x03,
        .graphics = false,
        .miscellaneous_output = 0x67,
        .sequencer = {0x03, 0x00, 0x03, 0x00, 0x02},
        .crtc = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                 0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
        .graphics_controller = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x0F, 0xFF},
        .attribute = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                      0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
                      0x0C, 0x00, 0x0F, 0x08, 0x00},
        .palette = &palette_text,
    },
};
// clang-format on

}  // namespace

const StandardMode* find_standard_mode(std::uint8_t mode) {
  for (const StandardMode& standard : standard_modes) {
    if (standard.number == mode) {
      return &standard;
    }
  }
  return nullptr;
}

const std::array<DacColour, 256>& default_256_colour_palette() {
  return palette_256;
}
const std::array<DacColour, 256>& default_text_palette() {
  return palette_text;
}

}  // namespace sim

#pragma once

#include <array>
#include <cstdint>

#include "sim/vga/register_bits.h"

namespace sim {

// The attribute controller (port 0x3C0 index and data, 0x3C1 data read). One port takes both the
// index and the value, told apart by a flip-flop that every read of Input Status 1 returns to the
// index state.
struct AttributeControllerRegisters {
  using Field = vga_bits::Field;

  enum Index : std::uint8_t {
    palette_first = 0x00,
    palette_last = 0x0F,
    mode_control = 0x10,
    overscan_color = 0x11,
    color_plane_enable = 0x12,
    horizontal_pel_panning = 0x13,
    color_select = 0x14,
  };
  static constexpr std::uint8_t count = 0x15;

  // The fields of each register, by their documented names.
  // clang-format off
  struct Address {
    static constexpr Field attribute_address{0, 5};
    static constexpr Field palette_address_source{5};  // clear hands the palette to the processor
    static constexpr std::uint8_t all_fields =
        vga_bits::mask_of(attribute_address, palette_address_source);
  };
  // Internal Palette registers 00-0F: the colour each of the sixteen attribute values shows.
  struct Palette {
    static constexpr Field colour{0, 6};
    static constexpr std::uint8_t all_fields = vga_bits::mask_of(colour);
  };
  // Attribute Mode Control register. PEL Panning Compatibility set holds the Horizontal PEL
  // Panning at 0 from a line compare match to the end of the frame, so that the split screen
  // stays still while the picture above it pans. PEL Width set gives each pixel eight bits, for
  // the 256-colour mode.
  struct ModeControl {
    static constexpr Field graphics_mode{0};     // Graphics/Alphanumeric Mode
    static constexpr Field mono_emulation{1};
    static constexpr Field enable_line_graphics{2};
    static constexpr Field enable_blink{3};
    static constexpr Field pel_panning_compatibility{5};
    static constexpr Field pel_width{6};
    static constexpr Field p5_p4_select{7};      // palette bits 5-4 from Color Select bits 1-0
    static constexpr std::uint8_t all_fields =
        vga_bits::mask_of(graphics_mode, mono_emulation, enable_line_graphics, enable_blink,
                          pel_panning_compatibility, pel_width, p5_p4_select);
  };
  struct ColorPlaneEnable {
    static constexpr Field enable_color_plane{0, 4};
    static constexpr Field video_status_mux{4, 2};
    static constexpr std::uint8_t all_fields =
        vga_bits::mask_of(enable_color_plane, video_status_mux);
  };
  struct HorizontalPelPanning {
    static constexpr Field pel_panning{0, 4};
    static constexpr std::uint8_t all_fields = vga_bits::mask_of(pel_panning);
  };
  // Color Select register: the DAC index bits that the palette does not give.
  struct ColorSelect {
    static constexpr Field s_color_5_4{0, 2};  // used when P5, P4 Select is set
    static constexpr Field s_color_7_6{2, 2};  // used in every 16-colour mode
    static constexpr std::uint8_t all_fields = vga_bits::mask_of(s_color_5_4, s_color_7_6);
  };
  // clang-format on
  static constexpr std::uint8_t palette_address_source_bit = Address::palette_address_source.mask();

  std::uint8_t address = 0;     // Attribute Address register
  bool expecting_data = false;  // the flip-flop: the next write to 0x3C0 is a value
  std::array<std::uint8_t, count> reg{};

  std::uint8_t index() const {
    return static_cast<std::uint8_t>(Address::attribute_address.of(address));
  }
  // Palette Address Source: clear hands the palette to the processor and the screen goes black.
  bool picture_on() const { return Address::palette_address_source.set_in(address); }

  // Attribute Mode Control register.
  bool graphics() const { return ModeControl::graphics_mode.set_in(reg[mode_control]); }
  bool pixel_panning_reset_at_split() const {
    return ModeControl::pel_panning_compatibility.set_in(reg[mode_control]);
  }
  bool eight_bit_colour() const { return ModeControl::pel_width.set_in(reg[mode_control]); }
  bool palette_bits_5_4_select() const {
    return ModeControl::p5_p4_select.set_in(reg[mode_control]);
  }

  std::uint8_t palette(unsigned entry) const { return reg[entry & 0x0Fu]; }  // sixteen entries
  std::uint8_t enabled_planes() const {
    return static_cast<std::uint8_t>(
        ColorPlaneEnable::enable_color_plane.of(reg[color_plane_enable]));
  }
  unsigned panning() const {
    return HorizontalPelPanning::pel_panning.of(reg[horizontal_pel_panning]);
  }
  std::uint8_t colour_select() const {
    return static_cast<std::uint8_t>(ColorSelect::all_fields & reg[color_select]);
  }
  // The DAC index bits 5-4 and 7-6 that the Color Select register gives, shifted down to bit 0.
  unsigned colour_select_5_4() const { return ColorSelect::s_color_5_4.of(reg[color_select]); }
  unsigned colour_select_7_6() const { return ColorSelect::s_color_7_6.of(reg[color_select]); }

  // Input Status 1 was read.
  void reset_flip_flop() { expecting_data = false; }
  void write(std::uint8_t value);                                                   // port 0x3C0
  std::uint8_t read_address() const { return address; }                             // port 0x3C0
  std::uint8_t read_data() const { return index() < count ? reg[index()] : 0x00; }  // 0x3C1
};

}  // namespace sim

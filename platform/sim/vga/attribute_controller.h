#pragma once

#include <cstdint>

#include "sim/vga/register_file.h"

namespace sim {

// The attribute controller's registers (index and data at port 0x3C0, data read at 0x3C1), in
// index order.
struct AttributeControllerRegisters {
  template <unsigned position, unsigned width = 1>
  using Bits = vga_registers::Bits<position, width>;

  // clang-format off
  // Internal Palette registers 00-0F: the colour each of the sixteen attribute values shows.
  union Palette {
    static constexpr std::uint8_t implemented = 0x3F;
    vga_registers::Byte value{};
    Bits<0, 6> colour;
  };
  // Attribute Mode Control register. PEL Panning Compatibility set holds the Horizontal PEL
  // Panning at 0 from a line compare match to the end of the frame, so that the split screen
  // stays still while the picture above it pans. PEL Width set gives each pixel eight bits, for
  // the 256-colour mode.
  union ModeControl {
    static constexpr std::uint8_t implemented = 0xEF;
    vga_registers::Byte value{};
    Bits<0> graphics_mode;     // Graphics/Alphanumeric Mode
    Bits<1> mono_emulation;
    Bits<2> enable_line_graphics;
    Bits<3> enable_blink;
    Bits<5> pel_panning_compatibility;
    Bits<6> pel_width;
    Bits<7> p5_p4_select;      // palette bits 5-4 from Color Select bits 1-0
  };
  union ColorPlaneEnable {
    static constexpr std::uint8_t implemented = 0x3F;
    vga_registers::Byte value{};
    Bits<0, 4> enable_color_plane;
    Bits<4, 2> video_status_mux;
  };
  union HorizontalPelPanning {
    static constexpr std::uint8_t implemented = 0x0F;
    vga_registers::Byte value{};
    Bits<0, 4> pel_panning;
  };
  // Color Select register: the DAC index bits that the palette does not give.
  union ColorSelect {
    static constexpr std::uint8_t implemented = 0x0F;
    vga_registers::Byte value{};
    Bits<0, 2> s_color_5_4;    // used when P5, P4 Select is set
    Bits<2, 2> s_color_7_6;    // used in every 16-colour mode
  };
  // clang-format on

  Palette palette[16];                          // 00-0F
  ModeControl mode_control;                     // 10
  std::uint8_t overscan_color = 0;              // 11: the border's colour
  ColorPlaneEnable color_plane_enable;          // 12
  HorizontalPelPanning horizontal_pel_panning;  // 13
  ColorSelect color_select;                     // 14
};

// The attribute controller. One port takes both the index and the value, told apart by a
// flip-flop that every read of Input Status 1 returns to the index state.
struct AttributeController : vga_registers::RegisterFile<AttributeControllerRegisters> {
  // clang-format off
  union Address {
    static constexpr std::uint8_t implemented = 0x3F;
    vga_registers::Byte value{};
    Bits<0, 5> attribute_address;
    Bits<5> palette_address_source;  // clear hands the palette to the processor
  };
  // clang-format on

  Address address;              // Attribute Address register
  bool expecting_data = false;  // the flip-flop: the next write to 0x3C0 is a value

  std::uint8_t index() const { return static_cast<std::uint8_t>(address.attribute_address); }
  // Palette Address Source: clear hands the palette to the processor and the screen goes black.
  bool picture_on() const { return address.palette_address_source; }

  // Input Status 1 was read.
  void reset_flip_flop() { expecting_data = false; }
  void write(std::uint8_t value);                                    // port 0x3C0
  std::uint8_t read_address() const { return address.value.byte; }   // port 0x3C0
  std::uint8_t read_data() const { return read_register(index()); }  // 0x3C1
};

}  // namespace sim

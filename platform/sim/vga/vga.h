#pragma once

#include <cstdint>

namespace sim {

// The IBM VGA: its registers, its 256 KB of planar memory behind the window at 0xA0000, its
// raster timing on the machine's clock, and the picture it shows.
//
// This is the adapter's side of the machine: the machine routes the VGA's ports here and calls
// the BIOS mode set. The window operations of platform/video_window.h reach the memory directly.
class Vga {
 public:
  // Ports 0x3C0 to 0x3CF and 0x3D4, 0x3D5, 0x3DA (and the monochrome ones, which read 0xFF).
  static bool owns_port(std::uint16_t port) noexcept;
  std::uint8_t read_port(std::uint16_t port) noexcept;
  void write_port(std::uint16_t port, std::uint8_t value) noexcept;

  // Interrupt 10h function 00h for modes 13h and 03h: the standard register values, the default
  // palette, and with bit 7 of `mode` clear the memory cleared.
  void bios_set_mode(std::uint8_t mode) noexcept;

  // Window accesses since power-on, stores and loads apart.
  std::uint64_t window_stores() const noexcept;
  std::uint64_t window_loads() const noexcept;

  // Writes the displayed graphics frame to a PNG file; false when it cannot be written.
  bool render_png(const char* path) const;

  // The process is ending: the screenshot, if one is asked for and a graphics mode is on display.
  void at_exit() noexcept;

  void power_on() noexcept;

  // One byte access at `offset` in the window (0 to 0xFFFF).
  void store8(std::uint32_t offset, std::uint8_t value) noexcept;
  std::uint8_t load8(std::uint32_t offset) noexcept;
};

// The machine's one adapter.
Vga& vga() noexcept;

}  // namespace sim

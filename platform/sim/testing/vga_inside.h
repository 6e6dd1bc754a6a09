#pragma once

// Inside the machine's VGA adapter, for tests and benchmarks only: its registers, its memory, its
// beam and the frames its registers give, as a program could not see them.

#include <cstdint>

#include "sim/vga/vga.h"

namespace sim::testing {

// A view of the adapter's state: the registers read only; the memory, which a test may also fill
// before it looks at a frame. The beam and the last frame as they are at the present time.
class VgaInside {
 public:
  explicit VgaInside(Vga& vga) noexcept : vga_{vga} {}

  const MiscellaneousOutput& miscellaneous_output() const { return vga_.misc_; }
  const Sequencer& sequencer() const { return vga_.sequencer_; }
  const CrtController& crtc() const { return vga_.crtc_; }
  const GraphicsController& graphics_controller() const { return vga_.graphics_; }
  const AttributeController& attribute_controller() const { return vga_.attribute_; }
  const Dac& dac() const { return vga_.dac_; }
  PictureRegisters picture_registers() const { return vga_.display().picture_registers(); }
  bool graphics_on_display() const { return vga_.graphics_on_display(); }

  VideoMemory& memory() const { return vga_.window().memory(); }
  // The addresses the Memory Map Select decodes, from 0xA0000.
  VideoWindow::Range window_range() const { return vga_.window().mapped(); }
  std::uint32_t latches() const { return vga_.window().latches(); }
  // Window accesses since power-on, stores and loads apart.
  std::uint64_t window_stores() const { return vga_.window().stores(); }
  std::uint64_t window_loads() const { return vga_.window().loads(); }

  const RasterTiming& timing() const { return vga_.timing(); }
  const Raster& raster() const { return vga_.raster(); }
  RasterPosition raster_position(Nanoseconds now) const { return vga_.raster().position(now); }

  // The frame that the registers as they are now give, every line drawn with them from memory as
  // it is now: what the next frame shows if nothing changes.
  Frame render_frame() const;    // one row per scan line
  Frame render_picture() const;  // one row per row of the mode
  Screen render_screen() const;  // with the border, as the monitor shows it
  // The last whole frame the beam drew (Display::last_whole_frame); a line whose fetch was not kept
  // from memory as it is now.
  Frame render_last_frame(Nanoseconds now) const;  // one row per row of the mode
  Screen render_last_screen(Nanoseconds now) const;
  // Writes render_picture to a PNG file; false when it cannot be written or no graphics mode is
  // on display.
  bool render_png(const char* path) const;

 private:
  Vga& vga_;
};

// The machine's adapter, seen from inside.
VgaInside adapter() noexcept;

}  // namespace sim::testing

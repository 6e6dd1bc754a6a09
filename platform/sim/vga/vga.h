#pragma once

#include <cstdint>

#include "platform_implementation/video_window.h"
#include "sim/bios/bios_data_area.h"
#include "sim/display/display.h"
#include "sim/vga/attribute_controller.h"
#include "sim/vga/crt_controller.h"
#include "sim/vga/dac.h"
#include "sim/vga/graphics_controller.h"
#include "sim/vga/miscellaneous_output.h"
#include "sim/vga/raster_timing.h"
#include "sim/vga/sequencer.h"
#include "sim/vga/video_window.h"

namespace sim {

namespace testing {
class VgaInside;
}

// The IBM VGA: its registers, its 256 KB of planar memory behind the window at 0xA0000 and its
// raster timing on the machine's clock. What the beam draws of them, frame by frame, is its
// display's (sim/display/display.h), which it tells of every write that changes the picture.
//
// The machine routes the VGA's ports here and calls the BIOS mode set; the window operations of
// platform/video_window.h reach the adapter's window, whose paths the adapter chooses each time
// its mode registers change.
class Vga {
 public:
  // Its window sits on `bus`, keeps in `fast` what the inline window accesses read, and its
  // memory in `planes` (VideoMemory::size_bytes), where they read it.
  Vga(Bus& bus, WindowFastPath& fast, std::uint8_t* planes) noexcept
      : window_(fast, planes, bus),
        display_(sequencer_, crtc_, attribute_, dac_, raster_, window_.memory()) {}
  Vga(const Vga&) = delete;
  Vga& operator=(const Vga&) = delete;

  // Ports 0x3C0 to 0x3CF, and the CRT controller and Input Status 1 at 0x3D4, 0x3D5, 0x3DA or,
  // with the I/O Address Select bit of the Miscellaneous Output register clear, at 0x3B4, 0x3B5,
  // 0x3BA; the set not selected reads 0xFF.
  // Like every device, the adapter is handed the machine's time of each access.
  static bool owns_port(std::uint16_t port) noexcept;
  std::uint8_t read_port(std::uint16_t port, Nanoseconds now) noexcept;
  void write_port(std::uint16_t port, std::uint8_t value, Nanoseconds now) noexcept;

  // Input Status 1, which a program waiting for the beam reads over and over, answered the short
  // way: whether `port` is where it answers now, and the read itself, as read_port does it.
  bool input_status_1_at(std::uint16_t port) const noexcept {
    return port == (misc_.colour_io_addresses() ? 0x3DA : 0x3BA);
  }
  std::uint8_t read_input_status_1(Nanoseconds now) noexcept {
    attribute_.reset_flip_flop();
    return raster_.input_status(now);
  }

  // Interrupt 10h function 00h for modes 13h and 03h: the standard register values, the default
  // palette, and with bit 7 of `mode` clear the memory cleared. Other modes are not in this
  // BIOS and change nothing: false.
  bool bios_set_mode(std::uint8_t mode, Nanoseconds now) noexcept;

  // Interrupt 10h function 0Eh (Teletype Output) on page 0 of an alphanumeric mode: `character`
  // at the cursor that `bios` keeps, the attribute there kept, the cursor moved on; carriage
  // return, line feed, backspace and bell as a terminal has them, and the page scrolled up a line
  // when the cursor passes the last. The cursor's registers follow. False, and nothing done, in a
  // graphics mode.
  bool bios_teletype(std::uint8_t character, BiosDataArea& bios, Nanoseconds now) noexcept;

  // The memory window at 0xA0000.
  VideoWindow& window() noexcept { return window_; }
  const VideoWindow& window() const noexcept { return window_; }

  // What the beam draws: the frame records, the beam's fetch, the screenshots.
  constexpr Display& display() noexcept { return display_; }
  constexpr const Display& display() const noexcept { return display_; }

  // The process is ending: the screenshot of the mode on display, graphics or text, if one is
  // asked for.
  void at_exit(Nanoseconds now) noexcept;

  // As the BIOS leaves the adapter at start-up: mode 03h, the counters at 0, the raster starting
  // a frame now; a window access costs what the bus's profile says, the bus being powered on
  // first. Screenshots go to `screenshot_path` (numbered after the first), none when it is null
  // or empty.
  void reset(Nanoseconds now, const char* screenshot_path);

  // The beam, its timing, and whether the attribute controller shows a graphics mode.
  const RasterTiming& timing() const { return raster_.timing(); }
  const Raster& raster() const { return raster_; }
  bool graphics_on_display() const { return attribute_.mode_control.graphics_mode; }

 private:
  // Tests look inside through it (sim/testing/vga_inside.h).
  friend class testing::VgaInside;

  std::uint16_t decoded_port(std::uint16_t port) const;
  bool memory_decoded() const;
  VideoWindow::Range mapped_range() const;
  void mode_registers_changed();
  void timing_registers_changed(Nanoseconds now);
  void load_standard_mode(std::uint8_t mode, Nanoseconds now);
  // The writes of the ports that reach registers, each told to the display when it may change
  // the picture.
  void write_attribute(std::uint8_t value, Nanoseconds now);
  void write_miscellaneous_output(std::uint8_t value, Nanoseconds now);
  void write_sequencer_data(std::uint8_t value, Nanoseconds now);
  void write_pel_mask(std::uint8_t value, Nanoseconds now);
  void write_dac_data(std::uint8_t value, Nanoseconds now);
  void write_graphics_data(std::uint8_t value);
  void write_crtc_data(std::uint8_t value, Nanoseconds now);
  void move_cursor(unsigned address, Nanoseconds now);

  MiscellaneousOutput misc_;
  Sequencer sequencer_;
  CrtController crtc_;
  GraphicsController graphics_;
  AttributeController attribute_;
  Dac dac_;
  std::uint8_t feature_control_ = 0;
  Raster raster_;
  VideoWindow window_;
  Display display_;
};

}  // namespace sim

#pragma once

#include <cstdint>
#include <memory>

#include "platform_implementation/video_window.h"
#include "sim/vga/attribute_controller.h"
#include "sim/vga/crt_controller.h"
#include "sim/vga/dac.h"
#include "sim/vga/frame_record.h"
#include "sim/vga/graphics_controller.h"
#include "sim/vga/miscellaneous_output.h"
#include "sim/vga/picture.h"
#include "sim/vga/raster_timing.h"
#include "sim/vga/scan_counters.h"
#include "sim/vga/screenshots.h"
#include "sim/vga/sequencer.h"
#include "sim/vga/video_window.h"

namespace sim {

namespace testing {
class VgaInside;
}

// The IBM VGA: its registers, its 256 KB of planar memory behind the window at 0xA0000, its
// raster timing on the machine's clock, and the picture it shows.
//
// The machine routes the VGA's ports here and calls the BIOS mode set; the window operations of
// platform/video_window.h reach the adapter's window, whose paths the adapter chooses each time
// its mode registers change.
class Vga {
 public:
  // Constant-initialised: the adapter is there before any constructor of the program runs. Its
  // window sits on `bus`, and keeps in `fast` what the inline window accesses read.
  constexpr Vga(Bus& bus, WindowFastPath& fast) noexcept
      : window_{fast, sequencer_, graphics_, bus} {}
  Vga(const Vga&) = delete;
  Vga& operator=(const Vga&) = delete;

  // Ports 0x3C0 to 0x3CF, and the CRT controller and Input Status 1 at 0x3D4, 0x3D5, 0x3DA or,
  // with the I/O Address Select bit of the Miscellaneous Output register clear, at 0x3B4, 0x3B5,
  // 0x3BA; the set not selected reads 0xFF.
  // Like every device, the adapter is handed the machine's time of each access.
  static bool owns_port(std::uint16_t port) noexcept;
  std::uint8_t read_port(std::uint16_t port, Nanoseconds now) noexcept;
  void write_port(std::uint16_t port, std::uint8_t value, Nanoseconds now) noexcept;

  // Interrupt 10h function 00h for modes 13h and 03h: the standard register values, the default
  // palette, and with bit 7 of `mode` clear the memory cleared. Other modes are not in this
  // BIOS and change nothing: false.
  bool bios_set_mode(std::uint8_t mode, Nanoseconds now) noexcept;

  // The memory window at 0xA0000.
  constexpr VideoWindow& window() noexcept { return window_; }
  constexpr const VideoWindow& window() const noexcept { return window_; }

  // The last whole frame the beam drew, from the vertical retrace that began it to the one that
  // ended it, as the picture writes went, with what the beam fetched from memory while the
  // picture is watched. Async-signal-safe: the machine's poll hands it to the monitor.
  const FrameRecord& last_whole_frame(Nanoseconds now) noexcept;

  // Whether the picture is watched by more than the screenshots: the monitor shows it, or a test
  // looks at it on the stepped clock. While it is watched, the adapter keeps what the CRT
  // controller fetches for each line as the beam draws it.
  void watch(bool watched_by_others) noexcept;
  // From the machine's poll of its devices, between instructions (async-signal-safe): the fetch
  // of the lines the beam has begun since the last poll, from memory as it is now. The machine
  // time at which the machine is to poll again for it, a few lines on (or at the next retrace),
  // or `never` while the picture is not watched.
  Nanoseconds follow_beam(Nanoseconds now) noexcept;
  Nanoseconds next_look() const noexcept { return next_look_ns_; }

  // The process is ending: the screenshot, if one is asked for and a graphics mode is on display.
  void at_exit(Nanoseconds now) noexcept;

  // As the BIOS leaves the adapter at start-up: mode 03h, the counters at 0, the raster starting
  // a frame now; a window access costs what the bus's profile says, the bus being powered on
  // first. Screenshots go to `screenshot_path` (numbered after the first), none when it is null
  // or empty.
  void reset(Nanoseconds now, const char* screenshot_path);

  // The beam, its timing, and whether the attribute controller shows a graphics mode.
  const RasterTiming& timing() const { return raster_.timing(); }
  const Raster& raster() const { return raster_; }
  bool graphics_on_display() const { return attribute_.graphics(); }

 private:
  // Tests look inside through it (sim/testing/vga_inside.h).
  friend class testing::VgaInside;

  std::uint16_t decoded_port(std::uint16_t port) const;
  bool memory_decoded() const;
  void mode_registers_changed();
  void timing_registers_changed(Nanoseconds now);
  void load_standard_mode(std::uint8_t mode, Nanoseconds now);
  void take_screenshot(Nanoseconds now) noexcept;
  Frame screenshot_picture(Nanoseconds now);
  PictureRegisters picture_registers() const;
  // A frame whose every line is drawn with the registers as they are now; rendered from memory as
  // it is now, at the mode's own size, it is the screenshot taken before a whole frame is drawn.
  std::unique_ptr<FrameRecord> steady_record() const;
  Frame render_picture() const;
  void roll_frames(Nanoseconds now);
  void begin_frame_record(FrameRecord& record, Nanoseconds now);
  void fetch_lines(unsigned order_end);
  void note_change(Nanoseconds now, PictureChange::Target target, std::uint8_t index,
                   std::uint8_t value0, std::uint8_t value1 = 0, std::uint8_t value2 = 0);
  void note_whole_state(Nanoseconds now);
  // Where the beam is in the frame being drawn: scan lines since its start, and the dot.
  struct FramePosition {
    unsigned order = 0;
    unsigned clock = 0;
    unsigned lines_begun() const { return order + (clock > 0 ? 1u : 0u); }
  };
  FramePosition frame_position(Nanoseconds now) const;
  std::uint8_t read_input_status_1(Nanoseconds now);

  MiscellaneousOutput misc_;
  SequencerRegisters sequencer_;
  CrtControllerRegisters crtc_;
  GraphicsControllerRegisters graphics_;
  AttributeControllerRegisters attribute_;
  Dac dac_;
  std::uint8_t feature_control_ = 0;
  Raster raster_;
  VideoWindow window_;
  Screenshots screenshots_;
  // The frame the beam draws now and the last whole one, taking turns.
  FrameRecord frames_[2];
  unsigned drawing_ = 0;
  bool whole_frame_drawn_ = false;
  Nanoseconds drawing_ends_ns_ = 0;  // the start of the next vertical retrace
  // The beam's fetch in the frame being drawn, while the picture is watched: the registers and
  // the counters at the next line to fetch, which is `fetched_order_` lines into the frame.
  bool watched_ = false;
  RegisterTimeline beam_registers_;
  ScanCounters beam_counters_;
  unsigned fetched_order_ = 0;
  Nanoseconds next_look_ns_ = never;
};

// The machine's adapter.
Vga& vga() noexcept;

}  // namespace sim

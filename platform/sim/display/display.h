#pragma once

#include <memory>

#include "sim/core/clock.h"
#include "sim/display/frame_record.h"
#include "sim/display/picture.h"
#include "sim/display/scan_counters.h"
#include "sim/display/screenshots.h"

namespace sim {

class Raster;
class VideoMemory;

// What the adapter's picture is made of, frame by frame: the record of the frame the beam draws
// now (the registers at the vertical retrace that began it, every picture write with the beam's
// position, and what the CRT controller fetched from memory for each line as the beam drew it)
// and of the last whole one, for the monitor's copy, the frame pictures and the screenshots.
//
// It watches the adapter's registers, raster and memory, which it is given once; the adapter
// tells it of each picture write, timing change and mode set as it makes them.
class Display {
 public:
  constexpr Display(const Sequencer& sequencer, const CrtController& crtc,
                    const AttributeController& attribute, const Dac& dac, const Raster& raster,
                    const VideoMemory& memory) noexcept
      : sequencer_(&sequencer),
        crtc_(&crtc),
        attribute_(&attribute),
        dac_(&dac),
        raster_(&raster),
        memory_(&memory) {}
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // At power-on, before the adapter loads its start-up mode: screenshots to `screenshot_path`
  // (numbered after the first), none when it is null or empty; nothing watched, no frame ending.
  void reset(const char* screenshot_path) noexcept;
  // The raster has started a frame at `now`, with the registers as they are: the first record.
  void start(Nanoseconds now) noexcept;

  // The adapter's side, inside the instruction that makes the change. Before a write that may
  // change the picture: the frame that a retrace since has ended is closed with the registers as
  // they stood. After it: the change, at the beam's position.
  void before_write(Nanoseconds now) noexcept;
  void written(Nanoseconds now, PictureChange::Target target, std::uint8_t index,
               std::uint8_t value0, std::uint8_t value1 = 0, std::uint8_t value2 = 0) noexcept;
  // Around a change of the raster's timing: the lines the beam has begun fetched in the old one;
  // then the frame marked retimed, its end where the new timing puts the next retrace.
  void before_retiming(Nanoseconds now) noexcept;
  void retimed(Nanoseconds now) noexcept;
  // A mode set changed every register at once: each is one write, at the line the beam is on.
  void mode_set(Nanoseconds now) noexcept;

  // The last whole frame the beam drew, from the vertical retrace that began it to the one that
  // ended it, as the picture writes went, with what the beam fetched from memory while the
  // picture is watched. Async-signal-safe: the machine's poll hands it to the monitor.
  const FrameRecord& last_whole_frame(Nanoseconds now) noexcept;

  // Whether the picture is watched by more than the screenshots: the monitor shows it, or a test
  // looks at it on the stepped clock. While it is watched, the display keeps what the CRT
  // controller fetches for each line as the beam draws it.
  void watch(bool watched_by_others) noexcept;
  // From the machine's poll of its devices, between instructions (async-signal-safe): the fetch
  // of the lines the beam has begun since the last poll, from memory as it is now. The machine
  // time at which the machine is to poll again for it, at the next line (or at the next retrace),
  // or `never` while the picture is not watched.
  Nanoseconds fetch_lines_begun(Nanoseconds now) noexcept;
  Nanoseconds next_fetch_due() const noexcept { return next_fetch_ns_; }

  // Whether a mode has been set since power-on: before it the screen is the machine's power-on
  // text, no picture of the program's, which the monitor and the frame pictures leave out.
  bool mode_set_since_power_on() const noexcept { return mode_set_since_power_on_; }

  // Whether the attribute controller shows a graphics mode, and the raster the beam runs on.
  bool graphics_on_display() const noexcept;
  const Raster& raster() const noexcept { return *raster_; }

  // The screenshot of the picture on display, when one is asked for.
  void take_screenshot(Nanoseconds now) noexcept;

  // At the program's end or a mode set, after the mode's last operation at `now`: the frame being
  // drawn is closed as the frame the adapter goes on showing from its final state (the registers
  // as they stand, every line fetched from memory as it is), so that the last whole frame, which
  // the screenshot and the capture take, is that picture: a flip made just before the end is
  // shown. Whether that picture differs from the last whole frame before it.
  bool finish(Nanoseconds now);

  // The registers that the picture reads, as they are now.
  PictureRegisters picture_registers() const;
  // A frame whose every line is drawn with the registers as they are now; rendered from memory as
  // it is now, at the mode's own size, it is the screenshot taken before a whole frame is drawn.
  std::unique_ptr<FrameRecord> steady_record() const;
  Frame render_picture() const;

 private:
  Frame screenshot_picture(Nanoseconds now);
  // When the frame being drawn has ended by `now`: its record closed, the next one begun.
  void close_ended_frame(Nanoseconds now);
  void begin_frame_record(FrameRecord& record, Nanoseconds now);
  void fetch_lines(unsigned order_end);
  // Where the beam is in the frame being drawn: scan lines since its start, and the dot.
  struct FramePosition {
    unsigned order = 0;
    unsigned clock = 0;
    unsigned lines_begun() const { return order + (clock > 0 ? 1u : 0u); }
  };
  FramePosition frame_position(Nanoseconds now) const;

  const Sequencer* sequencer_;
  const CrtController* crtc_;
  const AttributeController* attribute_;
  const Dac* dac_;
  const Raster* raster_;
  const VideoMemory* memory_;

  Screenshots screenshots_;
  // The frame the beam draws now and the last whole one, taking turns.
  FrameRecord frames_[2];
  unsigned drawing_ = 0;
  std::uint32_t frames_begun_ = 0;  // since power-on, the one being drawn included
  bool mode_set_since_power_on_ = false;
  bool whole_frame_drawn_ = false;
  Nanoseconds drawing_ends_ns_ = 0;  // the start of the next vertical retrace
  // The beam's fetch in the frame being drawn, while the picture is watched: the registers and
  // the counters at the next line to fetch, which is `fetched_order_` lines into the frame.
  bool watched_ = false;
  RegisterTimeline beam_registers_;
  ScanCounters beam_counters_;
  unsigned fetched_order_ = 0;
  Nanoseconds next_fetch_ns_ = never;
};

}  // namespace sim

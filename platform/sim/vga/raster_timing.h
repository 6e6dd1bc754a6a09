#pragma once

#include <cstdint>

#include "sim/core/clock.h"

namespace sim {

struct MiscellaneousOutput;
struct SequencerRegisters;
struct CrtControllerRegisters;

// The raster's geometry as the registers program it, counted in dot clock cycles and scan lines.
struct RasterTiming {
  std::int64_t dot_clock_khz = 25175;
  unsigned line_clocks = 800;     // Horizontal Total, in dot clock cycles
  unsigned display_clocks = 640;  // Horizontal Display End
  unsigned total_lines = 449;     // Vertical Total
  unsigned display_lines = 400;   // Vertical Display End
  unsigned retrace_start_line = 412;
  unsigned retrace_lines = 2;  // Vertical Retrace End: from the start to the matching low bits

  static RasterTiming from_registers(const MiscellaneousOutput& misc,
                                     const SequencerRegisters& sequencer,
                                     const CrtControllerRegisters& crtc);

  std::int64_t frame_clocks() const { return std::int64_t{line_clocks} * total_lines; }
  double frames_per_second() const {
    return double(dot_clock_khz) * 1000.0 / double(frame_clocks());
  }
  double frame_period_ns() const { return 1e9 / frames_per_second(); }
  Nanoseconds line_ns() const {
    return static_cast<Nanoseconds>(std::int64_t{line_clocks} * 1'000'000 / dot_clock_khz);
  }
  bool in_vertical_retrace(unsigned line) const;

  friend bool operator==(const RasterTiming&, const RasterTiming&) = default;
};

// Where the beam is: a scan line of the frame and a dot clock cycle of that line.
struct RasterPosition {
  unsigned line = 0;
  unsigned clock = 0;
};

// The CRT controller's counters, run on the machine's clock. A timing change keeps the beam where
// it is: the counters carry their values into the new timing, and one that is already past its
// new total starts over at 0, as it would on reaching the total.
class Raster {
 public:
  void start(const RasterTiming& timing, Nanoseconds now);
  void retime(const RasterTiming& timing, Nanoseconds now);

  const RasterTiming& timing() const { return timing_; }
  RasterPosition position(Nanoseconds now) const;

  // Input Status 1 bits 0 (display not drawing) and 3 (vertical retrace). A program that waits
  // for the beam reads it many times over the same stretch of a line: the answer is kept with
  // the span of machine time over which it holds, the rest of the line or up to its display end.
  std::uint8_t input_status(Nanoseconds now) const {
    if (now >= status_from_ns_ && now < status_until_ns_) [[likely]] {
      return status_;
    }
    return work_out_input_status(now);
  }

  // The machine time at which the next vertical retrace starts, after `now` (at `now` itself
  // when it starts exactly then), rounded up to the nanosecond; `never` when the retrace start
  // lies beyond the vertical total and is never reached.
  Nanoseconds next_retrace_start(Nanoseconds now) const;
  // The start of the first vertical retrace after `now`: one that starts at `now` itself has
  // begun, and the next is a frame away.
  Nanoseconds retrace_after(Nanoseconds now) const;

 private:
  RasterTiming timing_;
  Nanoseconds origin_ns_ = 0;
  std::int64_t origin_clocks_ = 0;  // the position in the frame at origin_ns_

  // The last Input Status 1 worked out, and the times [from, until) over which it holds.
  std::uint8_t work_out_input_status(Nanoseconds now) const;
  mutable std::uint8_t status_ = 0;
  mutable Nanoseconds status_from_ns_ = 0;
  mutable Nanoseconds status_until_ns_ = 0;
};

}  // namespace sim

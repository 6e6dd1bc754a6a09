#include "sim/vga/raster_timing.h"

#include "sim/vga/crt_controller.h"
#include "sim/vga/miscellaneous_output.h"
#include "sim/vga/sequencer.h"

namespace sim {

namespace {

// clang-format off
constexpr std::int64_t dot_clock_khz_of_select[4] = {
    25175,  // 0: 25.175 MHz
    28322,  // 1: 28.322 MHz
    25175,  // 2: external clock, not driven here: the adapter's own 25.175 MHz
    25175,  // 3: reserved, likewise
};
// clang-format on

constexpr std::int64_t ns_per_ms = 1'000'000;

// Dot clock cycles in `elapsed` nanoseconds, rounded down; exact for any span, because a
// millisecond holds a whole number of cycles of either clock.
std::int64_t clocks_in(Nanoseconds elapsed, std::int64_t khz) {
  std::int64_t whole_ms = elapsed / ns_per_ms;
  std::int64_t rest_ns = elapsed % ns_per_ms;
  if (rest_ns < 0) {
    rest_ns += ns_per_ms;
    --whole_ms;
  }
  return whole_ms * khz + rest_ns * khz / ns_per_ms;
}

// The first span, in nanoseconds, that holds `clocks` whole dot clock cycles (clocks >= 0): the
// inverse of clocks_in, exact for any count.
Nanoseconds span_of(std::int64_t clocks, std::int64_t khz) {
  return clocks / khz * ns_per_ms + (clocks % khz * ns_per_ms + khz - 1) / khz;
}

}  // namespace

RasterTiming RasterTiming::from_registers(const MiscellaneousOutput& misc,
                                          const SequencerRegisters& sequencer,
                                          const CrtControllerRegisters& crtc) {
  const unsigned dots = (sequencer.clocking_mode.dot_mode_8 ? 8u : 9u) *
                        (sequencer.clocking_mode.dot_clock_divide ? 2u : 1u);
  RasterTiming timing;
  timing.dot_clock_khz = dot_clock_khz_of_select[misc.clock_select()];
  timing.line_clocks = crtc.horizontal_total_characters() * dots;
  timing.display_clocks = crtc.displayed_characters() * dots;
  timing.total_lines = crtc.vertical_total_lines();
  timing.display_lines = crtc.displayed_lines();
  timing.retrace_start_line = crtc.retrace_start_line();
  // The retrace ends on the first line after its start whose low four bits match Vertical
  // Retrace End bits 0-3.
  const unsigned length =
      (crtc.vertical_retrace_end.vertical_retrace_end - timing.retrace_start_line) & 0x0Fu;
  timing.retrace_lines = length == 0 ? 16 : length;
  return timing;
}

bool RasterTiming::in_vertical_retrace(unsigned line) const {
  // A retrace start beyond the vertical total is never reached; a retrace that runs past the
  // total goes on into the next frame.
  if (retrace_start_line >= total_lines) {
    return false;
  }
  const unsigned since_start = line >= retrace_start_line ? line - retrace_start_line
                                                          : line + total_lines - retrace_start_line;
  return since_start < retrace_lines;
}

void Raster::start(const RasterTiming& timing, Nanoseconds now) {
  timing_ = timing;
  origin_ns_ = now;
  origin_clocks_ = 0;
  status_until_ns_ = status_from_ns_;
}

void Raster::retime(const RasterTiming& timing, Nanoseconds now) {
  if (timing == timing_) {
    return;
  }
  RasterPosition beam = position(now);
  if (beam.clock >= timing.line_clocks) {
    beam.clock = 0;
    ++beam.line;
  }
  if (beam.line >= timing.total_lines) {
    beam.line = 0;
  }
  timing_ = timing;
  origin_ns_ = now;
  origin_clocks_ = std::int64_t{beam.line} * timing.line_clocks + beam.clock;
  status_until_ns_ = status_from_ns_;
}

RasterPosition Raster::position(Nanoseconds now) const {
  const std::int64_t frame = timing_.frame_clocks();
  std::int64_t in_frame =
      (origin_clocks_ + clocks_in(now - origin_ns_, timing_.dot_clock_khz)) % frame;
  if (in_frame < 0) {
    in_frame += frame;
  }
  const auto clocks = static_cast<std::uint32_t>(in_frame);
  return RasterPosition{clocks / timing_.line_clocks, clocks % timing_.line_clocks};
}

Nanoseconds Raster::next_retrace_start(Nanoseconds now) const {
  if (timing_.retrace_start_line >= timing_.total_lines) {
    return never;
  }
  const RasterPosition beam = position(now);
  const std::int64_t frame = timing_.frame_clocks();
  const std::int64_t at = std::int64_t{beam.line} * timing_.line_clocks + beam.clock;
  const std::int64_t start = std::int64_t{timing_.retrace_start_line} * timing_.line_clocks;
  const std::int64_t clocks_to_go = ((start - at) % frame + frame) % frame;
  // The beam is somewhere within the clock it is counted in: from its start, the retrace is at
  // most this far away, so rounding up never names a time before it.
  const std::int64_t khz = timing_.dot_clock_khz;
  return now + (clocks_to_go * ns_per_ms + khz - 1) / khz;
}

Nanoseconds Raster::retrace_after(Nanoseconds now) const {
  const Nanoseconds next = next_retrace_start(now);
  if (next > now) {
    return next;
  }
  const auto half_frame = static_cast<Nanoseconds>(timing_.frame_period_ns() / 2);
  return next_retrace_start(now + half_frame);
}

std::uint8_t Raster::work_out_input_status(Nanoseconds now) const {
  // Input Status 1: bit 0 Display Enable, set while the beam draws no picture; bit 3 Vertical
  // Retrace.
  constexpr std::uint8_t display_not_drawing = 0x01;
  constexpr std::uint8_t vertical_retrace = 0x08;
  const RasterPosition beam = position(now);
  std::uint8_t status = 0;
  if (beam.line >= timing_.display_lines || beam.clock >= timing_.display_clocks) {
    status |= display_not_drawing;
  }
  if (timing_.in_vertical_retrace(beam.line)) {
    status |= vertical_retrace;
  }
  // Within a line the status changes only where the display ends and where the line does.
  const unsigned change =
      beam.clock < timing_.display_clocks && timing_.display_clocks < timing_.line_clocks
          ? timing_.display_clocks
          : timing_.line_clocks;
  const std::int64_t elapsed_clocks = clocks_in(now - origin_ns_, timing_.dot_clock_khz);
  const std::int64_t change_clocks = elapsed_clocks + (change - beam.clock);
  status_ = status;
  status_from_ns_ = now;
  status_until_ns_ =
      now < origin_ns_ ? now : origin_ns_ + span_of(change_clocks, timing_.dot_clock_khz);
  return status;
}

}  // namespace sim

#include "sim/display/scan_counters.h"

#include <algorithm>
#include <cstring>

#include "sim/vga/video_memory.h"

namespace sim {

namespace {

// The plane offset that the CRT controller fetches for character address `ma`: doubleword mode
// fetches at four times the address, where chain-4 puts the processor's byte A (at plane offset
// A with its two low bits clear); word mode moves MA 13 or MA 15 to bit 0.
std::uint32_t fetch_offset(const CrtControllerRegisters& crtc, std::uint32_t ma) {
  if (crtc.underline_location.double_word_mode) {
    return (ma << 2) & 0xFFFFu;
  }
  if (crtc.mode_control.word_byte_mode) {
    return ma & 0xFFFFu;
  }
  const std::uint32_t low_bit = crtc.mode_control.address_wrap ? ma >> 15 & 1u : ma >> 13 & 1u;
  return ((ma << 1) | low_bit) & 0xFFFFu;
}

}  // namespace

unsigned picture_width(const PictureRegisters& r) {
  const unsigned pixels_per_character = r.attribute.mode_control.pel_width ? 4 : 8;
  return r.crtc.displayed_characters() * pixels_per_character;
}

unsigned picture_height(const PictureRegisters& r) {
  return std::min(r.crtc.displayed_lines(), r.crtc.vertical_total_lines());
}

void fetch_characters(const CrtControllerRegisters& crtc, std::uint32_t row_start, unsigned count,
                      const std::uint8_t* planes, std::uint32_t* out) {
  for (unsigned character = 0; character < count; ++character) {
    const std::uint32_t offset = fetch_offset(crtc, row_start + character);
    std::memcpy(&out[character], &planes[offset * 4], sizeof out[character]);
  }
}

void ScanCounters::start(const CrtControllerRegisters& at_retrace) {
  start_address_ = at_retrace.start_address() + at_retrace.preset_row_scan.byte_panning;
  preset_rows_ = at_retrace.preset_row_scan.starting_row_scan_count;
  row_start_ = start_address_;
  row_scan_ = preset_rows_;
  repeat_ = 0;
  pan_held_at_zero_ = false;
}

LineSource ScanCounters::begin_line(unsigned line, const PictureRegisters& r) {
  if (line == 0) {
    row_start_ = start_address_;
    row_scan_ = preset_rows_;
    repeat_ = 0;
  }
  return LineSource{row_start_,
                    pan_held_at_zero_ ? 0u : r.attribute.horizontal_pel_panning.pel_panning};
}

void ScanCounters::end_line(unsigned line, const PictureRegisters& r) {
  const CrtControllerRegisters& crtc = r.crtc;
  if (line == crtc.line_compare_line()) {
    row_start_ = 0;
    row_scan_ = 0;
    repeat_ = 0;
    if (r.attribute.mode_control.pel_panning_compatibility) {
      pan_held_at_zero_ = true;
    }
    return;
  }
  if (++repeat_ < (crtc.maximum_scan_line.scan_doubling ? 2u : 1u)) {
    return;
  }
  repeat_ = 0;
  if (row_scan_ == crtc.maximum_scan_line.maximum_scan_line) {
    row_scan_ = 0;
    row_start_ += 2 * crtc.offset;  // the Offset counts words of character addresses
  } else {
    row_scan_ = (row_scan_ + 1) & 0x1Fu;
  }
}

}  // namespace sim

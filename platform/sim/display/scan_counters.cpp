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

// Where character map `select` (0-7, as the Character Map Select register numbers them) begins
// in plane 2: the first four 16 KB apart, the other four 8 KB after them.
constexpr std::uint32_t character_map_offset[8] = {0x0000, 0x4000, 0x8000, 0xC000,
                                                   0x2000, 0x6000, 0xA000, 0xE000};
constexpr std::uint32_t bytes_per_font_character = 32;

// The character maps that attribute bit 3 chooses between: A when it is set, B when clear.
struct CharacterMaps {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
};
CharacterMaps character_maps(const SequencerRegisters& sequencer) {
  const SequencerRegisters::CharacterMapSelect& select = sequencer.character_map_select;
  const unsigned a = select.map_a_high << 2 | select.map_a_low;
  const unsigned b = select.map_b_high << 2 | select.map_b_low;
  return CharacterMaps{character_map_offset[a], character_map_offset[b]};
}

}  // namespace

unsigned pixels_per_character(const PictureRegisters& registers) {
  if (registers.attribute.mode_control.pel_width) {
    return 4;
  }
  return !registers.attribute.mode_control.graphics_mode &&
                 !registers.sequencer.clocking_mode.dot_mode_8
             ? 9
             : 8;
}

unsigned picture_width(const PictureRegisters& registers) {
  return registers.crtc.displayed_characters() * pixels_per_character(registers);
}

unsigned picture_height(const PictureRegisters& registers) {
  return std::min(registers.crtc.displayed_lines(), registers.crtc.vertical_total_lines());
}

void fetch_characters(const PictureRegisters& registers, const LineSource& source, unsigned count,
                      const std::uint8_t* planes, std::uint32_t* out) {
  if (registers.attribute.mode_control.graphics_mode) {
    const auto fetch = [&](auto offset_of) {
      for (unsigned character = 0; character < count; ++character) {
        const std::uint32_t offset = offset_of(source.row_start + character);
        std::memcpy(&out[character], &planes[offset * 4], sizeof out[character]);
      }
    };
    // The addressing chosen once for the line, not at each character.
    const CrtControllerRegisters& crtc = registers.crtc;
    if (crtc.underline_location.double_word_mode) {
      fetch([](std::uint32_t ma) { return (ma << 2) & 0xFFFFu; });
    } else if (crtc.mode_control.word_byte_mode) {
      fetch([](std::uint32_t ma) { return ma & 0xFFFFu; });
    } else {
      fetch([&crtc](std::uint32_t ma) { return fetch_offset(crtc, ma); });
    }
    return;
  }
  const CharacterMaps maps = character_maps(registers.sequencer);
  for (unsigned character = 0; character < count; ++character) {
    const std::uint32_t offset = fetch_offset(registers.crtc, source.row_start + character);
    const std::uint8_t code = planes[offset * 4];
    const std::uint8_t attribute = planes[offset * 4 + 1];
    const std::uint32_t map = (attribute & 0x08) != 0 ? maps.a : maps.b;
    const std::uint32_t font_offset =
        (map + code * bytes_per_font_character + source.row_scan) % VideoMemory::plane_size;
    const std::uint8_t font_row = planes[font_offset * 4 + 2];
    out[character] =
        std::uint32_t{code} | std::uint32_t{attribute} << 8 | std::uint32_t{font_row} << 16;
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

LineSource ScanCounters::begin_line(unsigned line, const PictureRegisters& registers) {
  if (line == 0) {
    row_start_ = start_address_;
    row_scan_ = preset_rows_;
    repeat_ = 0;
  }
  return LineSource{row_start_,
                    pan_held_at_zero_ ? 0u : registers.attribute.horizontal_pel_panning.pel_panning,
                    registers.attribute.mode_control.graphics_mode ? 0u : row_scan_};
}

void ScanCounters::end_line(unsigned line, const PictureRegisters& registers) {
  const CrtControllerRegisters& crtc = registers.crtc;
  if (line == crtc.line_compare_line()) {
    row_start_ = 0;
    row_scan_ = 0;
    repeat_ = 0;
    if (registers.attribute.mode_control.pel_panning_compatibility) {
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

#pragma once

#include <cstdint>

#include "sim/display/frame_record.h"

namespace sim {

// Where a scan line's pixels come from: the character address its row starts at, its Horizontal
// PEL Panning, and in an alphanumeric mode the row scan, the row of the font it draws (0 in the
// graphics modes, whose pixels do not depend on it).
struct LineSource {
  std::uint32_t row_start = 0;
  unsigned pan = 0;
  unsigned row_scan = 0;
  friend bool operator==(const LineSource&, const LineSource&) = default;
};

// The pixels of one character: four in 256-colour mode, nine in an alphanumeric mode of 9-dot
// characters, eight otherwise.
unsigned pixels_per_character(const PictureRegisters& registers);
// The size of the picture that `registers` display: the displayed characters' pixels by the
// displayed lines within the vertical total. It is the mode's timing's, whatever the memory or the
// split do.
unsigned picture_width(const PictureRegisters& registers);
unsigned picture_height(const PictureRegisters& registers);
// What a line fetches: one character more than it displays, for the panning.
inline unsigned characters_fetched(const PictureRegisters& registers) {
  return registers.crtc.displayed_characters() + 1;
}

// The fetch of `count` characters of a line from `source`'s row out of `planes` (the adapter's
// 256 KB, interleaved as VideoMemory keeps them), as the CRT controller and the sequencer make it
// with `registers`: in a graphics mode the four planes at each character's plane offset, plane p in
// byte p; in an alphanumeric mode the character code (plane 0) and its attribute (plane 1) in bytes
// 0 and 1, and in byte 2 the font's row for the line, out of plane 2 at the character map that
// attribute bit 3 selects by the Character Map Select register.
void fetch_characters(const PictureRegisters& registers, const LineSource& source, unsigned count,
                      const std::uint8_t* planes, std::uint32_t* out);

// The CRT controller's counters through a frame, from the vertical retrace that starts it to the
// next: at line 0 the row address is the start address taken at the retrace, the row scan the
// Preset Row Scan; each row of Maximum Scan Line lines (doubled by its bit 7) moves it on by the
// Offset; on the line that matches the Line Compare the display restarts at address 0 from the
// next line, and with PEL Panning Compatibility set the panning is 0 from there until the next
// vertical retrace. The picture and the adapter's fetch at the beam both count with it.
class ScanCounters {
 public:
  ScanCounters() = default;
  explicit ScanCounters(const CrtControllerRegisters& at_retrace) { start(at_retrace); }
  void start(const CrtControllerRegisters& at_retrace);

  // Raster line `line` begins with `registers`: where its pixels come from.
  LineSource begin_line(unsigned line, const PictureRegisters& registers);
  // It ends, with `registers`.
  void end_line(unsigned line, const PictureRegisters& registers);

 private:
  std::uint32_t start_address_ = 0;
  unsigned preset_rows_ = 0;
  std::uint32_t row_start_ = 0;
  unsigned row_scan_ = 0;
  unsigned repeat_ = 0;
  bool pan_held_at_zero_ = false;
};

}  // namespace sim

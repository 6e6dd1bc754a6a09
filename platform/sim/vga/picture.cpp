#include "sim/vga/picture.h"

#include <algorithm>
#include <cstring>

#include "sim/vga/attribute_controller.h"
#include "sim/vga/crt_controller.h"
#include "sim/vga/dac.h"
#include "sim/vga/sequencer.h"
#include "sim/vga/video_memory.h"

namespace sim {

namespace {

// A six-bit DAC component at full eight-bit scale.
constexpr std::uint8_t eight_bit(std::uint8_t component) {
  return static_cast<std::uint8_t>(component * 255 / 63);
}

// The plane offset that the CRT controller fetches for character address `ma`: doubleword mode
// moves MA 12-13 round to the two low bits, word mode MA 13 or MA 15 to bit 0.
std::uint32_t fetch_offset(const CrtControllerRegisters& crtc, std::uint32_t ma) {
  if (crtc.doubleword_addressing())
    return ((ma << 2) | (ma >> 12 & 3u)) & 0xFFFFu;
  if (crtc.byte_addressing())
    return ma & 0xFFFFu;
  const std::uint32_t low_bit = crtc.address_wrap_ma15() ? ma >> 15 & 1u : ma >> 13 & 1u;
  return ((ma << 1) | low_bit) & 0xFFFFu;
}

// The planes as VideoMemory lays them out: the four bytes at a plane offset side by side.
std::uint8_t plane_byte(const std::uint8_t* planes, unsigned plane, std::uint32_t offset) {
  return planes[(offset % VideoMemory::plane_size) * 4 + plane % 4];
}
std::uint32_t planes_at(const std::uint8_t* planes, std::uint32_t offset) {
  std::uint32_t four = 0;
  std::memcpy(&four, &planes[(offset % VideoMemory::plane_size) * 4], sizeof four);
  return four;
}

class LineDrawer {
 public:
  explicit LineDrawer(const DisplayState& display) : d_(display) {}

  // One scan line from character address `ma`, shifted left by `pan` (the Horizontal PEL
  // Panning value), into `out`.
  void draw(std::uint32_t ma, unsigned pan, unsigned width, std::uint8_t* out) const {
    if (d_.attribute.eight_bit_colour()) {
      draw_256_colour(ma, (pan & 7u) / 2, width, out);
    } else {
      draw_16_colour(ma, pan & 7u, width, out);
    }
  }

 private:
  // A character fetch gives four pixels, one from each plane.
  void draw_256_colour(std::uint32_t ma, unsigned shift, unsigned width, std::uint8_t* out) const {
    for (unsigned x = 0; x < width; ++x) {
      const unsigned pixel = x + shift;
      const std::uint32_t offset = fetch_offset(d_.crtc, ma + pixel / 4);
      put(plane_byte(d_.planes, pixel % 4, offset), out + 3 * x);
    }
  }

  // A character fetch gives eight pixels, each a bit of every plane, through the palette.
  void draw_16_colour(std::uint32_t ma, unsigned shift, unsigned width, std::uint8_t* out) const {
    const AttributeControllerRegisters& attribute = d_.attribute;
    for (unsigned x = 0; x < width; ++x) {
      const unsigned pixel = x + shift;
      const std::uint32_t planes = planes_at(d_.planes, fetch_offset(d_.crtc, ma + pixel / 8));
      const unsigned bit = 7 - pixel % 8;
      unsigned colour = 0;
      for (unsigned plane = 0; plane < 4; ++plane)
        colour |= (planes >> (8 * plane + bit) & 1u) << plane;
      colour &= attribute.enabled_planes();
      // The DAC index: the palette entry's six bits, bits 5-4 replaced by Color Select's when
      // Attribute Mode Control's P5, P4 Select is set, and bits 7-6 always from Color Select.
      unsigned index = attribute.palette(colour);
      if (attribute.palette_bits_5_4_select())
        index = (index & 0x0Fu) | attribute.colour_select_5_4() << 4;
      index = (index & 0x3Fu) | attribute.colour_select_7_6() << 6;
      put(static_cast<std::uint8_t>(index), out + 3 * x);
    }
  }

  void put(std::uint8_t index, std::uint8_t* out) const {
    const DacColour& colour = d_.dac.shown(index);
    out[0] = eight_bit(colour.red);
    out[1] = eight_bit(colour.green);
    out[2] = eight_bit(colour.blue);
  }

  const DisplayState& d_;
};

// Where a scan line's pixels come from: the character address its row starts at and its
// panning. Two scan lines with the same source show the same pixels.
struct LineSource {
  std::uint32_t row_start = 0;
  unsigned pan = 0;
  friend bool operator==(const LineSource&, const LineSource&) = default;
};

unsigned frame_width(const DisplayState& display) {
  const unsigned pixels_per_character = display.attribute.eight_bit_colour() ? 4 : 8;
  return display.crtc.displayed_characters() * pixels_per_character;
}

// The source of every displayed scan line, as the CRT controller counts them: the rows of
// Maximum Scan Line (doubled by its bit 7), the preset row scan, and the split after the line
// compare.
std::vector<LineSource> line_sources(const DisplayState& display) {
  const CrtControllerRegisters& crtc = display.crtc;
  const AttributeControllerRegisters& attribute = display.attribute;
  const unsigned height = std::min(crtc.displayed_lines(), crtc.vertical_total_lines());
  std::vector<LineSource> sources(height);

  const unsigned row_stride = 2 * crtc.row_offset();  // in character addresses
  const unsigned scans_per_count = crtc.double_scan() ? 2 : 1;
  std::uint32_t row_start = crtc.start_address() + crtc.byte_panning();
  unsigned row_scan = crtc.preset_rows();
  unsigned repeat = 0;
  unsigned pan = attribute.panning();

  for (unsigned line = 0; line < height; ++line) {
    sources[line] = LineSource{row_start, pan};
    // The split: from the next scan line on, the display restarts at address 0.
    if (line == crtc.line_compare_line()) {
      row_start = 0;
      row_scan = 0;
      repeat = 0;
      if (attribute.pixel_panning_reset_at_split())
        pan = 0;
      continue;
    }
    if (++repeat < scans_per_count)
      continue;
    repeat = 0;
    if (row_scan == crtc.last_row_scan()) {
      row_scan = 0;
      row_start += row_stride;
    } else {
      row_scan = (row_scan + 1) & 0x1Fu;
    }
  }
  return sources;
}

// Every even scan line and the one after it show the same pixels.
bool rows_doubled(const std::vector<LineSource>& sources) {
  if (sources.empty() || sources.size() % 2 != 0)
    return false;
  for (std::size_t line = 0; line < sources.size(); line += 2) {
    if (!(sources[line] == sources[line + 1]))
      return false;
  }
  return true;
}

// Draws the scan lines `first`, `first + step`, ... one row each.
Frame draw_lines(const DisplayState& display, const std::vector<LineSource>& sources,
                 unsigned step) {
  Frame frame;
  frame.width = frame_width(display);
  frame.height = static_cast<unsigned>(sources.size()) / step;
  frame.rgb.assign(std::size_t{frame.width} * frame.height * 3, 0);
  if (!display.attribute.picture_on() || display.sequencer.screen_off())
    return frame;
  const LineDrawer drawer(display);
  for (unsigned row = 0; row < frame.height; ++row) {
    const LineSource& source = sources[std::size_t{row} * step];
    drawer.draw(source.row_start, source.pan, frame.width,
                &frame.rgb[std::size_t{row} * frame.width * 3]);
  }
  return frame;
}

}  // namespace

Frame render_frame(const DisplayState& display) {
  return draw_lines(display, line_sources(display), 1);
}

Frame render_picture(const DisplayState& display) {
  const std::vector<LineSource> sources = line_sources(display);
  return draw_lines(display, sources, rows_doubled(sources) ? 2 : 1);
}

}  // namespace sim

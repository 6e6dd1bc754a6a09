#include "sim/vga/picture.h"

#include <algorithm>
#include <cstring>

#include "sim/vga/frame_record.h"
#include "sim/vga/video_memory.h"

namespace sim {

namespace {

// A six-bit DAC component at full eight-bit scale.
constexpr std::uint8_t eight_bit(std::uint8_t component) {
  return static_cast<std::uint8_t>(component * 255 / 63);
}

// The plane offset that the CRT controller fetches for character address `ma`: doubleword mode
// fetches at four times the address, where chain-4 puts the processor's byte A (at plane offset
// A with its two low bits clear); word mode moves MA 13 or MA 15 to bit 0.
std::uint32_t fetch_offset(const CrtControllerRegisters& crtc, std::uint32_t ma) {
  if (crtc.doubleword_addressing())
    return (ma << 2) & 0xFFFFu;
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

void put(const Dac& dac, std::uint8_t index, std::uint8_t* out) {
  const DacColour& colour = dac.shown(index);
  out[0] = eight_bit(colour.red);
  out[1] = eight_bit(colour.green);
  out[2] = eight_bit(colour.blue);
}

// Where a scan line's pixels come from: the character address its row starts at and its
// panning.
struct LineSource {
  std::uint32_t row_start = 0;
  unsigned pan = 0;
};

// One scan line as `r` draw it, from character address `source.row_start` shifted left by the
// Horizontal PEL Panning value `source.pan`, `width` pixels into `out`.
class LineDrawer {
 public:
  LineDrawer(const PictureRegisters& registers, const std::uint8_t* planes)
      : r_(registers), planes_(planes) {}

  void draw(const LineSource& source, unsigned width, std::uint8_t* out) const {
    if (!r_.attribute.picture_on() || r_.sequencer.screen_off() || !r_.attribute.graphics()) {
      std::fill(out, out + 3 * width, std::uint8_t{0});
      return;
    }
    if (r_.attribute.eight_bit_colour()) {
      draw_256_colour(source.row_start, (source.pan & 7u) / 2, width, out);
    } else {
      draw_16_colour(source.row_start, source.pan & 7u, width, out);
    }
  }

 private:
  // A character fetch gives four pixels, one from each plane.
  void draw_256_colour(std::uint32_t ma, unsigned shift, unsigned width, std::uint8_t* out) const {
    for (unsigned x = 0; x < width; ++x) {
      const unsigned pixel = x + shift;
      const std::uint32_t offset = fetch_offset(r_.crtc, ma + pixel / 4);
      put(r_.dac, plane_byte(planes_, pixel % 4, offset), out + 3 * x);
    }
  }

  // A character fetch gives eight pixels, each a bit of every plane, through the palette.
  void draw_16_colour(std::uint32_t ma, unsigned shift, unsigned width, std::uint8_t* out) const {
    const AttributeControllerRegisters& attribute = r_.attribute;
    for (unsigned x = 0; x < width; ++x) {
      const unsigned pixel = x + shift;
      const std::uint32_t planes = planes_at(planes_, fetch_offset(r_.crtc, ma + pixel / 8));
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
      put(r_.dac, static_cast<std::uint8_t>(index), out + 3 * x);
    }
  }

  const PictureRegisters& r_;
  const std::uint8_t* planes_;
};

// The frame's registers line by line: the record's writes applied as the beam reaches the line
// each names, and from the first write the log could not keep, the registers as the frame ends.
class RegisterTimeline {
 public:
  explicit RegisterTimeline(const FrameRecord& record)
      : record_(record), registers_(record.first) {}

  const PictureRegisters& at(unsigned order) {
    if (order >= record_.full_from) {
      if (!ended_)
        registers_ = record_.last;
      ended_ = true;
      return registers_;
    }
    while (next_ < record_.change_count && record_.changes[next_].order <= order)
      apply(record_.changes[next_++], registers_);
    return registers_;
  }

 private:
  const FrameRecord& record_;
  PictureRegisters registers_;
  unsigned next_ = 0;
  bool ended_ = false;
};

// The frame's size, from the registers it ends with.
unsigned frame_width(const PictureRegisters& r) {
  const unsigned pixels_per_character = r.attribute.eight_bit_colour() ? 4 : 8;
  return r.crtc.displayed_characters() * pixels_per_character;
}
unsigned frame_height(const PictureRegisters& r) {
  return std::min(r.crtc.displayed_lines(), r.crtc.vertical_total_lines());
}

// The frame's scan lines drawn one row each, and where each came from.
struct DrawnLines {
  Frame frame;
  std::vector<LineSource> sources;
};

// Runs the CRT controller's counters through the frame, from the vertical retrace that starts it
// to the next: at line 0 the row address is the start address taken at the retrace, the row scan
// the Preset Row Scan; each row of Maximum Scan Line lines (doubled by its bit 7) moves it on by
// the Offset; on the line that matches the Line Compare the display restarts at address 0 from
// the next line, and with PEL Panning Compatibility set the panning is 0 from there until the
// next vertical retrace.
DrawnLines draw_lines(const FrameRecord& record, const std::uint8_t* planes) {
  DrawnLines drawn;
  Frame& frame = drawn.frame;
  frame.width = frame_width(record.last);
  frame.height = frame_height(record.last);
  frame.rgb.assign(std::size_t{frame.width} * frame.height * 3, 0);
  drawn.sources.resize(frame.height);

  const CrtControllerRegisters& at_retrace = record.first.crtc;
  const std::uint32_t start_address = at_retrace.start_address() + at_retrace.byte_panning();
  const unsigned preset_rows = at_retrace.preset_rows();
  const unsigned total = record.total_lines;
  RegisterTimeline timeline(record);

  std::uint32_t row_start = start_address;
  unsigned row_scan = preset_rows;
  unsigned repeat = 0;
  bool pan_held_at_zero = false;
  for (unsigned order = 0; order < total; ++order) {
    const unsigned line = (record.retrace_start_line + order) % total;
    const PictureRegisters& r = timeline.at(order);
    const CrtControllerRegisters& crtc = r.crtc;
    if (line == 0) {
      row_start = start_address;
      row_scan = preset_rows;
      repeat = 0;
    }
    if (line < frame.height) {
      const LineSource source{row_start, pan_held_at_zero ? 0u : r.attribute.panning()};
      drawn.sources[line] = source;
      LineDrawer(r, planes).draw(source, frame.width,
                                 &frame.rgb[std::size_t{line} * frame.width * 3]);
    }
    if (line == crtc.line_compare_line()) {
      row_start = 0;
      row_scan = 0;
      repeat = 0;
      if (r.attribute.pixel_panning_reset_at_split())
        pan_held_at_zero = true;
      continue;
    }
    if (++repeat < (crtc.double_scan() ? 2u : 1u))
      continue;
    repeat = 0;
    if (row_scan == crtc.last_row_scan()) {
      row_scan = 0;
      row_start += 2 * crtc.row_offset();  // the Offset counts words of character addresses
    } else {
      row_scan = (row_scan + 1) & 0x1Fu;
    }
  }
  return drawn;
}

// Every even scan line and the one after it start at the same row of memory.
bool rows_doubled(const std::vector<LineSource>& sources) {
  if (sources.empty() || sources.size() % 2 != 0)
    return false;
  for (std::size_t line = 0; line < sources.size(); line += 2) {
    if (sources[line].row_start != sources[line + 1].row_start)
      return false;
  }
  return true;
}

}  // namespace

Frame render_frame(const FrameRecord& record, const std::uint8_t* planes) {
  return draw_lines(record, planes).frame;
}

Frame render_picture(const FrameRecord& record, const std::uint8_t* planes) {
  DrawnLines drawn = draw_lines(record, planes);
  if (!rows_doubled(drawn.sources))
    return std::move(drawn.frame);
  Frame& frame = drawn.frame;
  const std::size_t row_bytes = std::size_t{frame.width} * 3;
  frame.height /= 2;
  for (unsigned row = 1; row < frame.height; ++row)
    std::memcpy(&frame.rgb[row * row_bytes], &frame.rgb[2 * row * row_bytes], row_bytes);
  frame.rgb.resize(frame.height * row_bytes);
  return std::move(frame);
}

}  // namespace sim

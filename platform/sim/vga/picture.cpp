#include "sim/vga/picture.h"

#include <algorithm>
#include <array>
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
  if (crtc.doubleword_addressing()) {
    return (ma << 2) & 0xFFFFu;
  }
  if (crtc.byte_addressing()) {
    return ma & 0xFFFFu;
  }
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

// What each DAC index shows, after the PEL Mask, at eight bits a component.
using ShownColours = std::array<std::array<std::uint8_t, 3>, 256>;

std::array<std::uint8_t, 3> shown_colour(const Dac& dac, unsigned index) {
  const DacColour& colour = dac.shown(static_cast<std::uint8_t>(index));
  return {eight_bit(colour.red), eight_bit(colour.green), eight_bit(colour.blue)};
}

void put(const ShownColours& colours, unsigned index, std::uint8_t* out) {
  std::memcpy(out, colours[index & 0xFFu].data(), 3);
}

// Where a scan line's pixels come from: the character address its row starts at and its
// panning.
struct LineSource {
  std::uint32_t row_start = 0;
  unsigned pan = 0;
  friend bool operator==(const LineSource&, const LineSource&) = default;
};

// One scan line as `r` draw it, from character address `source.row_start` shifted left by the
// Horizontal PEL Panning value `source.pan`, `width` pixels into `out`.
class LineDrawer {
 public:
  LineDrawer(const PictureRegisters& registers, const ShownColours& colours,
             const std::uint8_t* planes)
      : r_(registers), colours_(colours), planes_(planes) {}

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
      put(colours_, plane_byte(planes_, pixel % 4, offset), out + 3 * x);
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
      for (unsigned plane = 0; plane < 4; ++plane) {
        colour |= (planes >> (8 * plane + bit) & 1u) << plane;
      }
      colour &= attribute.enabled_planes();
      // The DAC index: the palette entry's six bits, bits 5-4 replaced by Color Select's when
      // Attribute Mode Control's P5, P4 Select is set, and bits 7-6 always from Color Select.
      unsigned index = attribute.palette(colour);
      if (attribute.palette_bits_5_4_select()) {
        index = (index & 0x0Fu) | attribute.colour_select_5_4() << 4;
      }
      index = (index & 0x3Fu) | attribute.colour_select_7_6() << 6;
      put(colours_, index, out + 3 * x);
    }
  }

  const PictureRegisters& r_;
  const ShownColours& colours_;
  const std::uint8_t* planes_;
};

// The frame's registers line by line: the record's writes applied as the beam reaches the line
// each names, and from the first write the log could not keep, the registers as the frame ends.
// The colours the DAC shows are kept beside them, and a count of the writes applied, so that a
// line that starts where the one before it did with nothing changed is that line again.
class RegisterTimeline {
 public:
  explicit RegisterTimeline(const FrameRecord& record) : record_(record), registers_(record.first) {
    take_all_colours();
  }

  const PictureRegisters& at(unsigned order) {
    if (order >= record_.full_from) {
      if (!ended_) {
        registers_ = record_.last;
        take_all_colours();
        ++writes_applied_;
      }
      ended_ = true;
      return registers_;
    }
    while (next_ < record_.change_count && record_.changes[next_].order <= order) {
      const PictureChange& change = record_.changes[next_++];
      apply(change, registers_);
      ++writes_applied_;
      if (change.target == PictureChange::Target::pel_mask) {
        take_all_colours();
      } else if (change.target == PictureChange::Target::dac_colour) {
        // Every index that the PEL Mask turns into this colour shows it.
        for (unsigned index = 0; index < colours_.size(); ++index) {
          if ((index & registers_.dac.pel_mask) == change.index) {
            colours_[index] = shown_colour(registers_.dac, index);
          }
        }
      }
    }
    return registers_;
  }

  const ShownColours& colours() const { return colours_; }
  unsigned writes_applied() const { return writes_applied_; }

 private:
  void take_all_colours() {
    for (unsigned index = 0; index < colours_.size(); ++index) {
      colours_[index] = shown_colour(registers_.dac, index);
    }
  }

  const FrameRecord& record_;
  PictureRegisters registers_;
  ShownColours colours_{};
  unsigned next_ = 0;
  unsigned writes_applied_ = 0;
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

// The frame's scan lines drawn one row each, where each came from, and the border's colour on
// every line of the raster.
struct DrawnLines {
  Frame frame;
  std::vector<LineSource> sources;
  std::vector<Frame::Rgb> border;  // by raster line
};

// The colour of the border, the Overscan Color register's DAC index; black with the screen off.
Frame::Rgb overscan_colour(const PictureRegisters& r) {
  if (r.sequencer.screen_off()) {
    return Frame::Rgb{};
  }
  const std::array<std::uint8_t, 3> rgb =
      shown_colour(r.dac, r.attribute.reg[AttributeControllerRegisters::overscan_color]);
  return Frame::Rgb{rgb[0], rgb[1], rgb[2]};
}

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
  drawn.border.resize(record.total_lines);

  const CrtControllerRegisters& at_retrace = record.first.crtc;
  const std::uint32_t start_address = at_retrace.start_address() + at_retrace.byte_panning();
  const unsigned preset_rows = at_retrace.preset_rows();
  const unsigned total = record.total_lines;
  RegisterTimeline timeline(record);

  std::uint32_t row_start = start_address;
  unsigned row_scan = preset_rows;
  unsigned repeat = 0;
  bool pan_held_at_zero = false;
  // The line drawn last, where it came from and after how many writes.
  const std::uint8_t* previous_row = nullptr;
  LineSource previous_source;
  unsigned previous_writes = 0;
  for (unsigned order = 0; order < total; ++order) {
    const unsigned line = (record.retrace_start_line + order) % total;
    const PictureRegisters& r = timeline.at(order);
    const CrtControllerRegisters& crtc = r.crtc;
    drawn.border[line] = overscan_colour(r);
    if (line == 0) {
      row_start = start_address;
      row_scan = preset_rows;
      repeat = 0;
    }
    if (line < frame.height) {
      const LineSource source{row_start, pan_held_at_zero ? 0u : r.attribute.panning()};
      drawn.sources[line] = source;
      std::uint8_t* row = &frame.rgb[std::size_t{line} * frame.width * 3];
      if (previous_row != nullptr && source == previous_source &&
          timeline.writes_applied() == previous_writes) {
        std::memcpy(row, previous_row, std::size_t{frame.width} * 3);
      } else {
        LineDrawer(r, timeline.colours(), planes).draw(source, frame.width, row);
      }
      previous_row = row;
      previous_source = source;
      previous_writes = timeline.writes_applied();
    } else {
      previous_row = nullptr;
    }
    if (line == crtc.line_compare_line()) {
      row_start = 0;
      row_scan = 0;
      repeat = 0;
      if (r.attribute.pixel_panning_reset_at_split()) {
        pan_held_at_zero = true;
      }
      continue;
    }
    if (++repeat < (crtc.double_scan() ? 2u : 1u)) {
      continue;
    }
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
  if (sources.empty() || sources.size() % 2 != 0) {
    return false;
  }
  for (std::size_t line = 0; line < sources.size(); line += 2) {
    if (sources[line].row_start != sources[line + 1].row_start) {
      return false;
    }
  }
  return true;
}

// The first scan line of each pair, in place.
void halve_rows(Frame& frame) {
  const std::size_t row_bytes = std::size_t{frame.width} * 3;
  frame.height /= 2;
  for (unsigned row = 1; row < frame.height; ++row) {
    std::memcpy(&frame.rgb[row * row_bytes], &frame.rgb[2 * row * row_bytes], row_bytes);
  }
  frame.rgb.resize(frame.height * row_bytes);
}

// The border's extent, from the CRT controller's timing registers as the frame ends: the
// characters and lines between the display's end and the blanking's start (right and bottom) and
// between the blanking's end and the total (left and top). A blanking ends at the first count
// after its start whose low bits (six across, seven down) equal its end register.
struct BorderExtent {
  unsigned left_characters = 0;
  unsigned right_characters = 0;
  unsigned top_lines = 0;  // the raster lines from `top_first` to the vertical total
  unsigned top_first = 0;
  unsigned bottom_lines = 0;  // from the last displayed line on
};

unsigned border_after_blanking(unsigned blank_start, unsigned end_bits, unsigned bits,
                               unsigned total) {
  const unsigned mask = (1u << bits) - 1;
  const unsigned length = (end_bits - blank_start) & mask;
  const unsigned blank_end = blank_start + (length == 0 ? mask + 1 : length);
  return blank_end < total ? total - blank_end : 0;
}

BorderExtent border_extent(const CrtControllerRegisters& crtc, unsigned displayed_lines) {
  BorderExtent border;
  const unsigned total_characters = crtc.horizontal_total_characters();
  const unsigned displayed_characters = std::min(crtc.displayed_characters(), total_characters);
  const unsigned blank_start_character =
      std::clamp(crtc.horizontal_blank_start(), displayed_characters, total_characters);
  border.right_characters = blank_start_character - displayed_characters;
  border.left_characters = border_after_blanking(
      blank_start_character, crtc.horizontal_blank_end_low_bits(), 6, total_characters);

  const unsigned total_lines = crtc.vertical_total_lines();
  const unsigned blank_start_line =
      std::clamp(crtc.vertical_blank_start_line(), displayed_lines, total_lines);
  border.bottom_lines = blank_start_line - displayed_lines;
  border.top_lines =
      border_after_blanking(blank_start_line, crtc.vertical_blank_end_low_bits(), 7, total_lines);
  border.top_first = total_lines - border.top_lines;
  return border;
}

}  // namespace

Frame render_frame(const FrameRecord& record, const std::uint8_t* planes) {
  return draw_lines(record, planes).frame;
}

Frame render_picture(const FrameRecord& record, const std::uint8_t* planes) {
  DrawnLines drawn = draw_lines(record, planes);
  if (rows_doubled(drawn.sources)) {
    halve_rows(drawn.frame);
  }
  return std::move(drawn.frame);
}

Screen render_screen(const FrameRecord& record, const std::uint8_t* planes) {
  DrawnLines drawn = draw_lines(record, planes);
  const bool doubled = rows_doubled(drawn.sources);
  if (doubled) {
    halve_rows(drawn.frame);
  }
  const Frame& picture = drawn.frame;
  const PictureRegisters& r = record.last;
  const unsigned pixels_per_character = r.attribute.eight_bit_colour() ? 4 : 8;
  BorderExtent border = border_extent(r.crtc, frame_height(r));
  // The border's lines beyond the raster the frame was drawn in have no colour of their own.
  const unsigned raster_lines = static_cast<unsigned>(drawn.border.size());
  border.top_first = std::min(border.top_first, raster_lines);
  border.top_lines = raster_lines - border.top_first;
  border.bottom_lines =
      std::min(border.bottom_lines, raster_lines - std::min(raster_lines, frame_height(r)));
  const unsigned step = doubled ? 2 : 1;
  const unsigned top_rows = (border.top_lines + step - 1) / step;
  const unsigned bottom_rows = (border.bottom_lines + step - 1) / step;

  Screen screen;
  screen.picture_x = border.left_characters * pixels_per_character;
  screen.picture_y = top_rows;
  screen.picture_width = picture.width;
  screen.picture_height = picture.height;
  Frame& frame = screen.frame;
  frame.width = screen.picture_x + picture.width + border.right_characters * pixels_per_character;
  frame.height = top_rows + picture.height + bottom_rows;
  frame.rgb.resize(std::size_t{frame.width} * frame.height * 3);

  const auto fill_row = [&frame](unsigned row, unsigned from, unsigned to, Frame::Rgb colour) {
    std::uint8_t* out = &frame.rgb[(std::size_t{row} * frame.width + from) * 3];
    for (unsigned x = from; x < to; ++x, out += 3) {
      out[0] = colour.red;
      out[1] = colour.green;
      out[2] = colour.blue;
    }
  };
  for (unsigned row = 0; row < frame.height; ++row) {
    if (row < top_rows) {
      fill_row(row, 0, frame.width, drawn.border[border.top_first + row * step]);
    } else if (row >= top_rows + picture.height) {
      const unsigned line = frame_height(r) + (row - top_rows - picture.height) * step;
      fill_row(row, 0, frame.width, drawn.border[line]);
    } else {
      const unsigned picture_row = row - top_rows;
      const Frame::Rgb colour = drawn.border[std::min(picture_row * step, raster_lines - 1)];
      fill_row(row, 0, screen.picture_x, colour);
      std::memcpy(&frame.rgb[(std::size_t{row} * frame.width + screen.picture_x) * 3],
                  &picture.rgb[std::size_t{picture_row} * picture.width * 3],
                  std::size_t{picture.width} * 3);
      fill_row(row, screen.picture_x + picture.width, frame.width, colour);
    }
  }
  return screen;
}

Frame Screen::picture() const {
  Frame picture;
  picture.width = std::min(picture_width, frame.width - std::min(frame.width, picture_x));
  picture.height = std::min(picture_height, frame.height - std::min(frame.height, picture_y));
  picture.rgb.reserve(std::size_t{picture.width} * picture.height * 3);
  for (unsigned y = 0; y < picture.height; ++y) {
    const auto row = frame.rgb.begin() +
                     static_cast<long>((std::size_t{picture_y + y} * frame.width + picture_x) * 3);
    picture.rgb.insert(picture.rgb.end(), row, row + static_cast<long>(picture.width) * 3);
  }
  return picture;
}

}  // namespace sim

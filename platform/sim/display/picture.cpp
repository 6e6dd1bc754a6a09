#include "sim/display/picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>

#include "sim/display/frame_record.h"
#include "sim/display/scan_counters.h"

namespace sim {

namespace {

// A six-bit DAC component at full eight-bit scale.
constexpr std::uint8_t eight_bit(std::uint8_t component) {
  return static_cast<std::uint8_t>(component * 255 / 63);
}

// What each DAC index shows, after the PEL Mask, at eight bits a component; a fourth byte, unused,
// so that a pixel is stored as one word.
using ShownColour = std::array<std::uint8_t, 4>;
using ShownColours = std::array<ShownColour, 256>;

ShownColour shown_colour(const Dac& dac, unsigned index) {
  const DacColour& colour = dac.shown(static_cast<std::uint8_t>(index));
  return {eight_bit(colour.red), eight_bit(colour.green), eight_bit(colour.blue), 0};
}

void take_all_colours(const Dac& dac, ShownColours& colours) {
  for (unsigned index = 0; index < colours.size(); ++index) {
    colours[index] = shown_colour(dac, index);
  }
}

// The colours brought up to the timeline's registers: those its writes since the last call
// reached, unless every colour may have changed.
void take_colours_written(RegisterTimeline& timeline, ShownColours& colours) {
  const Dac& dac = timeline.registers().dac;
  if (timeline.all_colours_written()) {
    take_all_colours(dac, colours);
  } else {
    for (unsigned i = 0; i < timeline.colours_written_count(); ++i) {
      const unsigned written = timeline.colours_written()[i];
      if (dac.pel_mask == 0xFF) {
        colours[written] = shown_colour(dac, written);
        continue;
      }
      for (unsigned index = 0; index < colours.size(); ++index) {
        if ((index & dac.pel_mask) == written) {
          colours[index] = shown_colour(dac, index);
        }
      }
    }
  }
  timeline.forget_colours_written();
}

void put(const ShownColour& colour, std::uint8_t* out) {
  std::memcpy(out, colour.data(), 3);
}

// Pixels `from` to `to` of `out` in the colours `colour_of` gives for each: a word a pixel, each
// word's fourth byte stored over the next pixel's first, and the last pixel's three bytes alone.
template <typename ColourOf>
void put_pixels(unsigned from, unsigned to, std::uint8_t* out, ColourOf colour_of) {
  if (from >= to) {
    return;
  }
  unsigned x = from;
  for (; x + 1 < to; ++x) {
    std::memcpy(out + 3 * x, colour_of(x).data(), 4);
  }
  put(colour_of(x), out + 3 * x);
}

// The DAC index of a four-bit colour through the attribute controller: the Color Plane Enable,
// the palette entry's six bits, bits 5-4 replaced by Color Select's when Attribute Mode Control's
// P5, P4 Select is set, and bits 7-6 always from Color Select.
unsigned dac_index(const AttributeControllerRegisters& attribute, unsigned colour) {
  unsigned index =
      attribute.palette[colour & attribute.color_plane_enable.enable_color_plane & 0x0Fu].colour;
  if (attribute.mode_control.p5_p4_select) {
    index = (index & 0x0Fu) | attribute.color_select.s_color_5_4 << 4;
  }
  return (index & 0x3Fu) | attribute.color_select.s_color_7_6 << 6;
}

// The blink of the alphanumeric modes, by the frame's number: the cursor is on for 8 frames of
// every 16, the blinking characters' foreground for 16 of every 32.
bool cursor_blink_on(std::uint32_t frame) {
  return frame % 16 < 8;
}
bool character_blink_on(std::uint32_t frame) {
  return frame % 32 < 16;
}

// The Horizontal PEL Panning of a line in pixels: in an alphanumeric mode of 9-dot characters 8
// is none and 0-7 one to eight dots; in 256-colour mode it counts half pixels; otherwise 0-7.
unsigned pixel_shift(const PictureRegisters& registers, const LineSource& source) {
  if (!registers.attribute.mode_control.graphics_mode) {
    const unsigned pan = source.pan & 0x0Fu;
    return pixels_per_character(registers) == 9 ? (pan < 8 ? pan + 1 : 0) : pan & 7u;
  }
  return registers.attribute.mode_control.pel_width ? (source.pan & 7u) / 2 : source.pan & 7u;
}

// Pixels `from` to `to` of one scan line of an alphanumeric mode, out of the characters the line
// fetched (code, attribute and the font's row for the line in each): the font's dots in the
// attribute's foreground, the rest in its background; the ninth dot of a 9-dot character blank,
// or for the line-drawing characters 0xC0-0xDF the eighth repeated when Attribute Mode Control's
// Enable Line Graphics is set; with Enable Blink, attribute bit 7 blinking the foreground, and
// the background of bits 4-6 alone; the underline on the Underline Location's row scan for the
// attribute of foreground 1 and background 0; and the cursor, on the rows from Cursor Start to
// Cursor End of the character at Cursor Location (moved on by the Cursor Skew), in its
// foreground, blinking.
void draw_text_pixels(const PictureRegisters& registers, const ShownColours& colours,
                      const std::uint32_t* fetched, const LineSource& source, std::uint32_t frame,
                      unsigned from, unsigned to, std::uint8_t* out) {
  const AttributeControllerRegisters& attribute = registers.attribute;
  const bool line_graphics = attribute.mode_control.enable_line_graphics;
  const bool blink = attribute.mode_control.enable_blink;
  const unsigned width = pixels_per_character(registers);
  const unsigned shift = pixel_shift(registers, source);

  const CrtControllerRegisters& crtc = registers.crtc;
  const bool cursor_rows = !crtc.cursor_start.cursor_disable &&
                           crtc.cursor_start.cursor_scan_line_start <= source.row_scan &&
                           source.row_scan <= crtc.cursor_end.cursor_scan_line_end &&
                           cursor_blink_on(frame);
  const std::uint32_t cursor_address =
      (std::uint32_t{crtc.cursor_location_high} << 8 | crtc.cursor_location_low) +
      crtc.cursor_end.cursor_skew;
  const bool underline_row = crtc.underline_location.underline_location == source.row_scan;

  unsigned x = from;
  while (x < to) {
    const unsigned dot_in_line = x + shift;
    const unsigned index = dot_in_line / width;
    const std::uint32_t character = fetched[index];
    const unsigned code = character & 0xFFu;
    const unsigned attributes = character >> 8 & 0xFFu;
    unsigned row = character >> 16 & 0xFFu;
    // The font's eight dots and the ninth, leftmost highest.
    std::uint32_t dots = row << 1;
    if (width == 9 && line_graphics && code >= 0xC0 && code <= 0xDF) {
      dots |= row & 1u;
    }
    if (width == 8) {
      dots = row;
    }
    const unsigned foreground_colour = attributes & 0x0Fu;
    const unsigned background_colour = blink ? attributes >> 4 & 0x07u : attributes >> 4;
    const bool hidden = blink && (attributes & 0x80u) != 0 && !character_blink_on(frame);
    const bool solid =
        (underline_row && (attributes & 0x77u) == 0x01u) ||
        (cursor_rows && ((source.row_start + index) & 0xFFFFu) == (cursor_address & 0xFFFFu));
    if (hidden) {
      dots = 0;
    }
    if (solid) {
      dots = (1u << width) - 1;
    }
    const std::uint8_t* foreground = colours[dac_index(attribute, foreground_colour)].data();
    const std::uint8_t* background = colours[dac_index(attribute, background_colour)].data();
    const unsigned end = std::min(to, (index + 1) * width - shift);
    // The cell's dots from the one the line's pixel x shows, leftmost first.
    dots <<= 32 - width + (dot_in_line - index * width);
    for (; x < end; ++x, dots <<= 1) {
      std::memcpy(out + 3 * x, (dots & 0x8000'0000u) != 0 ? foreground : background, 3);
    }
  }
}

// How many of a line's pixels `count` fetched characters give under `registers`, from the line's
// first: the line's fetch is sized by the registers it began with, and a write within the line may
// change a character's width (a mode's, a dot clock's) so that its last pixels reach past it.
unsigned pixels_fetched(const PictureRegisters& registers, const LineSource& source,
                        unsigned count) {
  const unsigned covered = pixels_per_character(registers) * count;
  return covered - std::min(covered, pixel_shift(registers, source));
}

// Pixels `from` to `to` of one scan line as `registers` draw them, out of the `count` characters
// the line fetched (`fetched`, the first at the row's start) shifted left by the Horizontal PEL
// Panning value of `source`, into the line's `out`; pixels past what was fetched are black.
void draw_pixels(const PictureRegisters& registers, const ShownColours& colours,
                 const std::uint32_t* fetched, unsigned count, const LineSource& source,
                 std::uint32_t frame, unsigned from, unsigned to, std::uint8_t* out) {
  if (fetched == nullptr || !registers.attribute_address.palette_address_source ||
      registers.sequencer.clocking_mode.screen_off) {
    std::fill(out + 3 * from, out + 3 * to, std::uint8_t{0});
    return;
  }
  const unsigned reached = std::clamp(pixels_fetched(registers, source, count), from, to);
  std::fill(out + 3 * reached, out + 3 * to, std::uint8_t{0});
  to = reached;
  if (!registers.attribute.mode_control.graphics_mode) {
    draw_text_pixels(registers, colours, fetched, source, frame, from, to, out);
    return;
  }
  const unsigned shift = pixel_shift(registers, source);
  if (registers.attribute.mode_control.pel_width) {
    // A character fetch gives four pixels, one from each plane.
    if constexpr (std::endian::native == std::endian::little) {
      // Plane p is byte p of each word: the line's pixels are its bytes in order.
      const auto* pixels = reinterpret_cast<const std::uint8_t*>(fetched) + shift;
      put_pixels(from, to, out,
                 [&](unsigned x) -> const ShownColour& { return colours[pixels[x]]; });
    } else {
      put_pixels(from, to, out, [&](unsigned x) -> const ShownColour& {
        const unsigned pixel = x + shift;
        return colours[fetched[pixel / 4] >> (8 * (pixel % 4)) & 0xFFu];
      });
    }
    return;
  }
  // A character fetch gives eight pixels, each a bit of every plane, through the palette.
  std::array<ShownColour, 16> palette;
  for (unsigned colour = 0; colour < palette.size(); ++colour) {
    palette[colour] = colours[dac_index(registers.attribute, colour)];
  }
  put_pixels(from, to, out, [&](unsigned x) -> const ShownColour& {
    const unsigned pixel = x + shift;
    const std::uint32_t planes = fetched[pixel / 8];
    const unsigned bit = 7 - pixel % 8;
    unsigned colour = 0;
    for (unsigned plane = 0; plane < 4; ++plane) {
      colour |= (planes >> (8 * plane + bit) & 1u) << plane;
    }
    return palette[colour];
  });
}

// The pixel of the line that dot clock `clock` draws, with `registers`: a 256-colour pixel is two
// dots.
unsigned pixel_at_clock(const PictureRegisters& registers, unsigned clock) {
  const unsigned dots = (registers.sequencer.clocking_mode.dot_mode_8 ? 8u : 9u) *
                        (registers.sequencer.clocking_mode.dot_clock_divide ? 2u : 1u);
  return clock * pixels_per_character(registers) / dots;
}

// The colour of the border, the Overscan Color register's DAC index; black with the screen off.
Frame::Rgb overscan_colour(const PictureRegisters& registers, const ShownColours& colours) {
  if (registers.sequencer.clocking_mode.screen_off) {
    return Frame::Rgb{};
  }
  const auto& rgb = colours[registers.attribute.overscan_color];
  return Frame::Rgb{rgb[0], rgb[1], rgb[2]};
}

// What a frame's lines were drawn from, kept to know which lines of the next frame draw the same
// pixels again: the frame's registers as it began and ended, its writes and its blink, and each
// line's source, fetch and the writes before it.
struct LinesDrawnFrom {
  struct Line {
    LineSource source;
    unsigned writes = 0;         // applied as it began
    unsigned writes_to_end = 0;  // of the log up to its end
    unsigned count = 0;          // characters fetched
    std::size_t fetch_at = 0;
    bool fetched = false;
  };
  bool kept = false;  // a frame whose lines can be compared: every write of it in its log
  unsigned width = 0;
  unsigned height = 0;
  PictureRegisters first;
  PictureRegisters last;
  bool cursor_on = false;
  bool characters_on = false;
  std::vector<PictureChange> changes;
  std::vector<Line> lines;
  std::vector<std::uint32_t> fetched;
};

// The frame's scan lines drawn one row each, where each came from (in `now`), and the border's
// colour on every line of the raster: on its left, as the line began, and on its right, as it
// ended.
struct DrawnLines {
  Frame frame;
  std::vector<Frame::Rgb> border_left;  // by raster line
  std::vector<Frame::Rgb> border_right;
  // The frame before's, and whether this one's picture and border are the same as its.
  std::vector<Frame::Rgb> border_left_before;
  std::vector<Frame::Rgb> border_right_before;
  LinesDrawnFrom now;
  LinesDrawnFrom before;
  bool same_as_before = false;
};

static_assert(std::has_unique_object_representations_v<PictureRegisters>);

// The writes that `record` and the frame before made alike, in the same order at the same dots,
// from the first on.
unsigned writes_alike(const FrameRecord& record, const LinesDrawnFrom& before) {
  const unsigned count =
      std::min<unsigned>(record.change_count, static_cast<unsigned>(before.changes.size()));
  unsigned alike = 0;
  while (alike < count && record.changes[alike] == before.changes[alike]) {
    ++alike;
  }
  return alike;
}

// Keeps what `record`'s frame is drawn from, and says whether its lines can be compared with
// those of the frame kept before it.
bool keep_frame(const FrameRecord& record, unsigned width, unsigned height, LinesDrawnFrom& now,
                const LinesDrawnFrom& before) {
  now.kept = record.full_from == FrameRecord::never_full;
  now.width = width;
  now.height = height;
  now.first = record.first;
  now.last = record.last;
  now.cursor_on = cursor_blink_on(record.number);
  now.characters_on = character_blink_on(record.number);
  now.changes.assign(record.changes, record.changes + record.change_count);
  now.lines.resize(height);
  now.fetched.clear();
  return now.kept && before.kept && before.width == width && before.height == height &&
         before.cursor_on == now.cursor_on && before.characters_on == now.characters_on &&
         std::memcmp(&before.first, &record.first, sizeof record.first) == 0;
}

// The frame line by line, as the beam drew it: each line out of what the CRT controller fetched
// for it (from `planes` as they are, where the record did not keep the fetch), with the registers
// as the writes before it left them, and a colour written while the beam was on the line from the
// pixel the beam was at.
// Into `drawn`, whose buffers a caller that draws frame after frame keeps: a frame of the same
// size allocates nothing and faults no page in again, and a line whose fetch, source and
// registers are those of the same line of the frame drawn before is left as that frame drew it.
void draw_lines(const FrameRecord& record, const std::uint8_t* planes, DrawnLines& drawn) {
  Frame& frame = drawn.frame;
  frame.width = picture_width(record.last);
  frame.height = picture_height(record.last);
  // Every row is drawn below, or is the same as the frame before drew it.
  frame.rgb.resize(std::size_t{frame.width} * frame.height * 3);
  const unsigned total = record.total_lines;
  std::swap(drawn.border_left, drawn.border_left_before);
  std::swap(drawn.border_right, drawn.border_right_before);
  drawn.border_left.resize(total);
  drawn.border_right.resize(total);
  std::swap(drawn.now, drawn.before);
  LinesDrawnFrom& now = drawn.now;
  const LinesDrawnFrom& before = drawn.before;
  const bool comparable = keep_frame(record, frame.width, frame.height, now, before);
  const unsigned alike = comparable ? writes_alike(record, before) : 0;
  unsigned lines_drawn = 0;

  RegisterTimeline timeline(record);
  ScanCounters counters(record.first.crtc);
  ShownColours colours{};
  take_all_colours(record.first.dac, colours);
  // Two lines' fetches from the planes, this one's and the one before.
  std::vector<std::uint32_t> from_planes[2];
  unsigned this_fetch = 0;
  // The line drawn last, what it drew from and after how many writes.
  const std::uint8_t* previous_row = nullptr;
  const std::uint32_t* previous_fetch = nullptr;
  unsigned previous_count = 0;
  LineSource previous_source;
  unsigned previous_writes = 0;
  for (unsigned order = 0; order < total; ++order) {
    const unsigned line = (record.retrace_start_line + order) % total;
    const PictureRegisters& registers = timeline.begin_line(order);
    take_colours_written(timeline, colours);
    drawn.border_left[line] = overscan_colour(registers, colours);
    const LineSource source = counters.begin_line(line, registers);
    unsigned clock = 0;
    if (line < frame.height) {
      // The characters the line's pixels reach, the panning's included.
      const unsigned per_character = pixels_per_character(registers);
      const unsigned count = (frame.width + per_character - 2) / per_character + 1;
      const bool shown = registers.attribute_address.palette_address_source &&
                         !registers.sequencer.clocking_mode.screen_off;
      const bool plain = !timeline.next_in_line(order, clock);
      const std::uint32_t* fetched = record.line_fetched(line, count);
      if (fetched == nullptr && planes != nullptr && (shown || !plain)) {
        this_fetch ^= 1;
        from_planes[this_fetch].resize(count);
        fetch_characters(registers, source, count, planes, from_planes[this_fetch].data());
        fetched = from_planes[this_fetch].data();
      }
      LinesDrawnFrom::Line& drawn_from = now.lines[line];
      drawn_from = {source, timeline.writes_applied(), timeline.writes_to_line_end(order),
                    count,  now.fetched.size(),        fetched != nullptr};
      if (fetched != nullptr) {
        now.fetched.insert(now.fetched.end(), fetched, fetched + count);
      }
      std::uint8_t* row = &frame.rgb[std::size_t{line} * frame.width * 3];
      const LinesDrawnFrom::Line* drawn_before = comparable ? &before.lines[line] : nullptr;
      const bool as_before =
          drawn_before != nullptr && drawn_before->source == source &&
          drawn_before->writes == drawn_from.writes &&
          drawn_before->writes_to_end == drawn_from.writes_to_end &&
          drawn_from.writes_to_end <= alike && drawn_before->count == count &&
          drawn_before->fetched == drawn_from.fetched &&
          (fetched == nullptr || std::memcmp(fetched, &before.fetched[drawn_before->fetch_at],
                                             count * sizeof *fetched) == 0);
      const bool same_as_previous =
          previous_row != nullptr && source == previous_source &&
          timeline.writes_applied() == previous_writes && fetched != nullptr &&
          previous_fetch != nullptr && count == previous_count &&
          std::memcmp(fetched, previous_fetch, count * sizeof *fetched) == 0 && plain;
      bool split = false;  // by a write at a dot within it
      if (as_before) {
        // The row holds what the frame before drew there, with the same writes within it.
        split = !plain;
      } else if (same_as_previous) {
        std::memcpy(row, previous_row, std::size_t{frame.width} * 3);
        ++lines_drawn;
      } else {
        ++lines_drawn;
        unsigned x = 0;
        while (x < frame.width && timeline.next_in_line(order, clock)) {
          split = true;
          const unsigned to =
              std::clamp(pixel_at_clock(timeline.registers(), clock), x, frame.width);
          draw_pixels(timeline.registers(), colours, fetched, count, source, record.number, x, to,
                      row);
          x = to;
          timeline.take_in_line();
          take_colours_written(timeline, colours);
        }
        draw_pixels(timeline.registers(), colours, fetched, count, source, record.number, x,
                    frame.width, row);
      }
      previous_row = split ? nullptr : row;
      previous_fetch = fetched;
      previous_count = count;
      previous_source = source;
      previous_writes = timeline.writes_applied();
    } else {
      previous_row = nullptr;
    }
    // What lands after the picture's dots, in the border and the blanking.
    while (timeline.next_in_line(order, clock)) {
      timeline.take_in_line();
      take_colours_written(timeline, colours);
    }
    drawn.border_right[line] = overscan_colour(timeline.registers(), colours);
    counters.end_line(line, timeline.registers());
  }
  drawn.same_as_before = comparable && lines_drawn == 0 &&
                         std::memcmp(&before.last, &record.last, sizeof record.last) == 0 &&
                         drawn.border_left == drawn.border_left_before &&
                         drawn.border_right == drawn.border_right_before;
}

// Every even scan line and the one after it start at the same row of memory.
bool rows_doubled(const std::vector<LinesDrawnFrom::Line>& lines) {
  if (lines.empty() || lines.size() % 2 != 0) {
    return false;
  }
  for (std::size_t line = 0; line < lines.size(); line += 2) {
    const LineSource& even = lines[line].source;
    const LineSource& odd = lines[line + 1].source;
    if (even.row_start != odd.row_start || even.row_scan != odd.row_scan) {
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
      std::clamp(unsigned{crtc.start_horizontal_blanking}, displayed_characters, total_characters);
  border.right_characters = blank_start_character - displayed_characters;
  border.left_characters = border_after_blanking(
      blank_start_character, crtc.horizontal_blank_end_low_bits(), 6, total_characters);

  const unsigned total_lines = crtc.vertical_total_lines();
  const unsigned blank_start_line =
      std::clamp(crtc.vertical_blank_start_line(), displayed_lines, total_lines);
  border.bottom_lines = blank_start_line - displayed_lines;
  border.top_lines = border_after_blanking(
      blank_start_line, crtc.end_vertical_blanking.end_vertical_blanking, 7, total_lines);
  border.top_first = total_lines - border.top_lines;
  return border;
}

DrawnLines draw_lines(const FrameRecord& record, const std::uint8_t* planes) {
  DrawnLines drawn;
  draw_lines(record, planes, drawn);
  return drawn;
}

}  // namespace

struct ScreenRenderer::Lines : DrawnLines {};

ScreenRenderer::ScreenRenderer() : lines_(std::make_unique<Lines>()) {}
ScreenRenderer::~ScreenRenderer() = default;

Frame render_picture(const FrameRecord& record, const std::uint8_t* planes) {
  DrawnLines drawn = draw_lines(record, planes);
  if (rows_doubled(drawn.now.lines)) {
    halve_rows(drawn.frame);
  }
  return std::move(drawn.frame);
}

Screen& ScreenRenderer::render(const FrameRecord& record, const std::uint8_t* planes) {
  DrawnLines& drawn = *lines_;
  draw_lines(record, planes, drawn);
  if (drawn.same_as_before && screen_.frame.rgb.data() == composed_) {
    return screen_;  // the screen composed last, still in its buffer
  }
  const Frame& picture = drawn.frame;
  const PictureRegisters& registers = record.last;
  const unsigned character_pixels = pixels_per_character(registers);
  BorderExtent border = border_extent(registers.crtc, picture.height);
  // The border's lines beyond the raster the frame was drawn in have no colour of their own.
  const unsigned raster_lines = static_cast<unsigned>(drawn.border_left.size());
  border.top_first = std::min(border.top_first, raster_lines);
  border.top_lines = raster_lines - border.top_first;
  border.bottom_lines =
      std::min(border.bottom_lines, raster_lines - std::min(raster_lines, picture.height));

  Screen& screen = screen_;
  screen.picture_x = border.left_characters * character_pixels;
  screen.picture_y = border.top_lines;
  screen.picture_width = picture.width;
  screen.picture_height = picture.height;
  screen.rows_doubled = rows_doubled(drawn.now.lines);
  Frame& frame = screen.frame;
  frame.width = screen.picture_x + picture.width + border.right_characters * character_pixels;
  frame.height = border.top_lines + picture.height + border.bottom_lines;
  frame.rgb.resize(std::size_t{frame.width} * frame.height * 3);

  const auto fill_row = [&frame](unsigned row, unsigned from, unsigned to, Frame::Rgb colour) {
    std::uint8_t* out = &frame.rgb[(std::size_t{row} * frame.width + from) * 3];
    for (unsigned x = from; x < to; ++x, out += 3) {
      out[0] = colour.red;
      out[1] = colour.green;
      out[2] = colour.blue;
    }
  };
  const unsigned right_x = screen.picture_x + picture.width;
  for (unsigned row = 0; row < frame.height; ++row) {
    // The raster line the row shows: the top border's lines come at the end of the frame's count.
    const unsigned line = row < border.top_lines ? border.top_first + row : row - border.top_lines;
    const Frame::Rgb left = drawn.border_left[line];
    const Frame::Rgb right = drawn.border_right[line];
    if (line >= picture.height) {
      fill_row(row, 0, right_x, left);
      fill_row(row, right_x, frame.width, right);
      continue;
    }
    fill_row(row, 0, screen.picture_x, left);
    std::memcpy(&frame.rgb[(std::size_t{row} * frame.width + screen.picture_x) * 3],
                &picture.rgb[std::size_t{line} * picture.width * 3],
                std::size_t{picture.width} * 3);
    fill_row(row, right_x, frame.width, right);
  }
  composed_ = frame.rgb.data();
  return screen;
}

bool ScreenRenderer::same_as_before() const {
  return lines_->same_as_before;
}

void Screen::picture_into(Frame& picture) const {
  picture.width = std::min(picture_width, frame.width - std::min(frame.width, picture_x));
  picture.height = std::min(picture_height, frame.height - std::min(frame.height, picture_y));
  picture.rgb.clear();
  picture.rgb.reserve(std::size_t{picture.width} * picture.height * 3);
  for (unsigned y = 0; y < picture.height; ++y) {
    const auto row = frame.rgb.begin() +
                     static_cast<long>((std::size_t{picture_y + y} * frame.width + picture_x) * 3);
    picture.rgb.insert(picture.rgb.end(), row, row + static_cast<long>(picture.width) * 3);
  }
}

void Screen::mode_picture_into(Frame& picture) const {
  picture_into(picture);
  if (rows_doubled && picture.height == picture_height) {
    halve_rows(picture);
  }
}

}  // namespace sim

#include "scenes.h"

#include <cstdint>

#include "library/display_operations.h"
#include "library/key_events.h"
#include "library/keyboard_capture.h"
#include "platform/ports.h"
#include "platform/video_window.h"

namespace scroller {
namespace {

constexpr std::uint16_t sequencer_port = 0x3C4;
constexpr std::uint16_t graphics_port = 0x3CE;
constexpr std::uint16_t dac_write_index_port = 0x3C8;
constexpr std::uint16_t dac_data_port = 0x3C9;

enum Colour : std::uint8_t {
  sky = 0,  // colour 0: the one that flashes, and the border
  star = 1,
  band_first = 2,  // eight ground bands, 2 to 9
  sprite_body = 10,
  sprite_edge = 11,
  status_background = 12,
  status_text = 13,
  track = 14,
  knob = 15,
  post = 16,
  hills = 17,
  colour_count,
};

// clang-format off
constexpr Rgb palette[colour_count] = {
    {0x00, 0x00, 0x00},  // sky
    {0x3F, 0x3F, 0x30},  // star
    {0x2A, 0x15, 0x00}, {0x30, 0x20, 0x08}, {0x20, 0x2A, 0x08}, {0x10, 0x30, 0x10},
    {0x08, 0x28, 0x20}, {0x10, 0x18, 0x30}, {0x20, 0x10, 0x30}, {0x30, 0x10, 0x20},
    {0x3F, 0x3F, 0x00},  // sprite body
    {0x3F, 0x20, 0x00},  // sprite edge
    {0x00, 0x08, 0x20},  // status background
    {0x3F, 0x3F, 0x3F},  // status text
    {0x10, 0x18, 0x30},  // track
    {0x3F, 0x10, 0x10},  // knob
    {0x3F, 0x00, 0x00},  // post
    {0x00, 0x18, 0x08},  // hills
};

// A 3 x 5 font, one row a byte, the leftmost pixel in bit 2.
constexpr std::uint8_t digit_glyphs[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};
constexpr std::uint8_t label_glyphs[3][5] = {
    {6, 5, 6, 4, 4},  // P
    {2, 5, 7, 5, 5},  // A
    {5, 7, 7, 7, 5},  // N
};
// clang-format on

// The status area's layout, in its own rows and columns.
constexpr std::uint32_t text_x = 8;
constexpr std::uint32_t text_row = 6;
constexpr std::uint32_t glyph_scale = 2;
constexpr std::uint32_t glyph_pitch = 8;  // 6 pixels and a gap
constexpr std::uint32_t track_x = 8;
constexpr std::uint32_t track_width = view_width - 2 * track_x;
constexpr std::uint32_t track_row = 26;
constexpr std::uint32_t track_height = 8;
constexpr std::uint32_t knob_width = 16;

constexpr std::uint32_t horizon_row = 110;
constexpr std::uint32_t bands_row = 150;

std::uint32_t triangle(std::uint32_t t, std::uint32_t span) {
  const std::uint32_t phase = t % (2 * span);
  return phase < span ? phase : 2 * span - phase;
}

// The character at position `slot` of the line "PAN ddd".
const std::uint8_t* status_glyph(std::uint32_t pan_x, std::uint32_t slot) {
  if (slot < 3) {
    return label_glyphs[slot];
  }
  if (slot == 3 || slot > 6) {
    return nullptr;
  }
  std::uint32_t value = pan_x;
  for (std::uint32_t digit = 6; digit > slot; --digit) {
    value /= 10;
  }
  return digit_glyphs[value % 10];
}

bool in_text(std::uint32_t pan_x, std::uint32_t x, std::uint32_t row) {
  if (x < text_x || row < text_row || row >= text_row + 5 * glyph_scale) {
    return false;
  }
  const std::uint32_t slot = (x - text_x) / glyph_pitch;
  const std::uint32_t column = (x - text_x) % glyph_pitch / glyph_scale;
  const std::uint8_t* glyph = status_glyph(pan_x, slot);
  if (glyph == nullptr || column >= 3) {
    return false;
  }
  const std::uint32_t glyph_row = (row - text_row) / glyph_scale;
  return (glyph[glyph_row] >> (2 - column) & 1) != 0;
}

void set_map_mask(std::uint8_t planes) {
  platform::out_word(sequencer_port, static_cast<std::uint16_t>(planes << 8 | 0x02));
}

void set_read_map(std::uint8_t plane) {
  platform::out_word(graphics_port, static_cast<std::uint16_t>(plane << 8 | 0x04));
}

// Draws the rectangle [x0, x1) x [y0, y1) of the picture at plane offset `base`, one plane at a
// time so that the map mask is written four times, not once a pixel. Leaves all planes enabled.
template <typename ColourAt>
void draw_region(std::uint32_t base, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                 std::uint32_t y1, ColourAt colour_at) {
  for (std::uint32_t plane = 0; plane < 4; ++plane) {
    set_map_mask(static_cast<std::uint8_t>(1 << plane));
    const std::uint32_t first_x = x0 + (plane - x0 % 4 + 4) % 4;
    for (std::uint32_t y = y0; y < y1; ++y) {
      const platform::FlatAddress row = platform::video_window_base + base + y * row_bytes;
      for (std::uint32_t x = first_x; x < x1; x += 4) {
        platform::window_store8(row + x / 4, colour_at(x, y));
      }
    }
  }
  set_map_mask(0x0F);
}

void load_palette() {
  platform::out_byte(dac_write_index_port, 0);
  for (const Rgb& colour : palette) {
    platform::out_byte(dac_data_port, colour.red);
    platform::out_byte(dac_data_port, colour.green);
    platform::out_byte(dac_data_port, colour.blue);
  }
}

// In unchained mode a load returns the plane that Read Map Select names and a store reaches the
// planes the Map Mask enables, so a copy between two places of video memory is four copies.
void copy_page(std::uint32_t from, std::uint32_t to) {
  for (std::uint8_t plane = 0; plane < 4; ++plane) {
    set_read_map(plane);
    set_map_mask(static_cast<std::uint8_t>(1 << plane));
    block_copy(platform::video_window_base + from, platform::video_window_base + to,
               page_rows * row_bytes);
  }
  set_map_mask(0x0F);
}

void draw_status(std::uint32_t pan_x) {
  draw_region(status_offset, 0, 0, view_width, status_rows,
              [pan_x](std::uint32_t x, std::uint32_t row) { return status_colour(pan_x, x, row); });
}

void draw_sprite(std::uint32_t page, const Spot& sprite) {
  draw_region(page_offsets[page], sprite.x, sprite.y, sprite.x + sprite_size,
              sprite.y + sprite_size,
              [&sprite](std::uint32_t x, std::uint32_t y) { return page_colour(sprite, x, y); });
}

void erase_sprite(std::uint32_t page, const Spot& sprite) {
  draw_region(page_offsets[page], sprite.x, sprite.y, sprite.x + sprite_size,
              sprite.y + sprite_size, landscape_colour);
}

void show(std::uint32_t page, std::uint32_t pan_x) {
  // Each plane byte holds four adjacent pixels: the start address moves in steps of four, the
  // panning register makes up the rest.
  set_display_start(static_cast<std::uint16_t>(page_offsets[page] + pan_x / 4),
                    static_cast<std::uint8_t>(pan_x % 4));
}

}  // namespace

std::uint8_t landscape_colour(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t horizon = horizon_row + triangle(x, 32) / 2;
  if (x % 64 < 2 && y >= 90 && y < bands_row) {
    return post;
  }
  if (y < horizon) {
    return (x * 37 + y * 101) % 211 == 0 ? star : sky;
  }
  if (y < bands_row) {
    return hills;
  }
  return static_cast<std::uint8_t>(band_first + x / 8 % 8);
}

std::uint8_t page_colour(const Spot& sprite, std::uint32_t x, std::uint32_t y) {
  const bool inside =
      x >= sprite.x && x < sprite.x + sprite_size && y >= sprite.y && y < sprite.y + sprite_size;
  if (!inside) {
    return landscape_colour(x, y);
  }
  const bool edge = x == sprite.x || y == sprite.y || x == sprite.x + sprite_size - 1 ||
                    y == sprite.y + sprite_size - 1;
  return edge ? sprite_edge : sprite_body;
}

std::uint8_t status_colour(std::uint32_t pan_x, std::uint32_t x, std::uint32_t row) {
  if (x < 2) {
    return knob;  // a mark at the left edge: the status area is never panned
  }
  if (in_text(pan_x, x, row)) {
    return status_text;
  }
  if (row >= track_row && row < track_row + track_height && x >= track_x &&
      x < track_x + track_width) {
    const std::uint32_t knob_x = track_x + pan_x * (track_width - knob_width) / pan_limit;
    return x >= knob_x && x < knob_x + knob_width ? knob : track;
  }
  return status_background;
}

Spot sprite_at(std::uint32_t frame) {
  return {triangle(frame * 3, world_width - sprite_size),
          triangle(frame * 2, page_rows - sprite_size)};
}

Rgb palette_colour(std::uint8_t index) {
  return index < colour_count ? palette[index] : Rgb{};
}

void start(State& state) {
  state = State{};
  load_palette();
  set_line_width(world_width);

  // The map mask is 0x0F after the mode set: each doubleword fills sixteen pixels.
  block_fill(platform::video_window_base + status_offset, status_rows * row_bytes,
             status_background);
  draw_status(state.pan_x);
  state.shown_pan = state.pan_x;

  draw_region(page_offsets[0], 0, 0, world_width, page_rows, landscape_colour);
  copy_page(page_offsets[0], page_offsets[1]);
  state.sprite_on_page[0] = state.sprite_on_page[1] = sprite_at(state.frame);
  draw_sprite(0, state.sprite_on_page[0]);

  set_split_line(split_row);
  show(state.front_page, state.pan_x);
}

void step(State& state) {
  ++state.frame;
  const std::int64_t next = static_cast<std::int64_t>(state.pan_x) + state.pan_step;
  if (next < 0 || next > static_cast<std::int64_t>(pan_limit)) {
    state.pan_step = -state.pan_step;
  }
  state.pan_x = static_cast<std::uint32_t>(static_cast<std::int64_t>(state.pan_x) + state.pan_step);

  const std::uint32_t back = 1 - state.front_page;
  erase_sprite(back, state.sprite_on_page[back]);
  state.sprite_on_page[back] = sprite_at(state.frame);
  draw_sprite(back, state.sprite_on_page[back]);

  if (state.flash_left > 0 && --state.flash_left == 0) {
    flash_colour_zero(0);
  }
  if (state.shown_pan != state.pan_x) {
    draw_status(state.pan_x);
    state.shown_pan = state.pan_x;
  }

  show(back, state.pan_x);
  state.front_page = back;
}

void handle_key(State& state, std::uint8_t code) {
  switch (code) {
    case key_space:
      flash_colour_zero(1);
      state.flash_left = flash_frames;
      break;
    case key_p:
      if (state.pan_step != 0) {
        state.held_step = state.pan_step;
        state.pan_step = 0;
      } else {
        state.pan_step = state.held_step;
      }
      break;
    case key_left:
      state.pan_step = -1;
      break;
    case key_right:
      state.pan_step = 1;
      break;
    default:
      break;
  }
}

bool run_frame(State& state) {
  if (escape_hit() != 0) {
    return false;
  }
  while (key_press_pending() != 0) {
    handle_key(state, wait_key_press());
  }
  step(state);
  return true;
}

}  // namespace scroller

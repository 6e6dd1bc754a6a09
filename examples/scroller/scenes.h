#pragma once

#include <cstdint>

// A landscape twice as wide as the screen, panned smoothly back and forth in the 320 x 240
// unchained mode, above a status area that stays put. Two pages: each frame is drawn on the one
// not on display and then shown with set_display_start.

namespace scroller {

inline constexpr std::uint32_t world_width = 512;  // pixels a row of a page
inline constexpr std::uint32_t view_width = 320;
inline constexpr std::uint32_t page_rows = 200;   // rows 0 to 199 show the page
inline constexpr std::uint32_t status_rows = 40;  // rows 200 to 239 show the status area
inline constexpr std::uint32_t split_row = page_rows - 1;
inline constexpr std::uint32_t pan_limit = world_width - view_width;

// Plane byte offsets. The split area always shows memory from offset 0, so the status area
// lives there; the two pages follow it. Every row, the status area's included, is
// world_width / 4 bytes of each plane.
inline constexpr std::uint32_t row_bytes = world_width / 4;
inline constexpr std::uint32_t status_offset = 0;
inline constexpr std::uint32_t page_offsets[2] = {status_rows * row_bytes,
                                                  (status_rows + page_rows) * row_bytes};
static_assert(page_offsets[1] + page_rows * row_bytes <= 0x10000);

inline constexpr std::uint32_t sprite_size = 16;
inline constexpr std::uint32_t flash_frames = 8;

// Key codes of the key events: the set-1 scan codes of the plain keys, and the library's own
// codes of the grey cursor keys.
inline constexpr std::uint8_t key_space = 0x39;
inline constexpr std::uint8_t key_p = 0x19;
inline constexpr std::uint8_t key_left = 0x65;
inline constexpr std::uint8_t key_right = 0x67;

struct Spot {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

struct State {
  std::uint32_t frame = 0;
  std::uint32_t pan_x = 0;     // world column at the left edge of the screen
  std::int32_t pan_step = 1;   // pixels a frame; the sign is the direction; 0 while held
  std::int32_t held_step = 1;  // the step that P gives back
  std::uint32_t front_page = 0;
  Spot sprite_on_page[2] = {};           // where each page has its sprite drawn
  std::uint32_t flash_left = 0;          // frames colour 0 stays white
  std::uint32_t shown_pan = 0xFFFFFFFF;  // pan offset the status area shows
};

// What the pictures hold, as palette indexes.
std::uint8_t landscape_colour(std::uint32_t x, std::uint32_t y);
std::uint8_t page_colour(const Spot& sprite, std::uint32_t x, std::uint32_t y);
std::uint8_t status_colour(std::uint32_t pan_x, std::uint32_t x, std::uint32_t row);
Spot sprite_at(std::uint32_t frame);

// The palette the program loads, six bits a component.
struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};
Rgb palette_colour(std::uint8_t index);

// After set_mode_x_240: loads the palette, widens the rows, draws both pages and the status
// area, sets the split and shows the first frame.
void start(State& state);

// One frame: advances the pan and the sprite, draws the page not on display and shows it.
void step(State& state);

void handle_key(State& state, std::uint8_t code);

// Takes the key presses waiting, then steps; false once Escape has been pressed.
bool run_frame(State& state);

}  // namespace scroller

// marker: a white square moved about the 320 x 240 mode by the cursor keys; Escape leaves, and
// so does the frame count when one is given. The program of the picture tests in
// docs/library.md.
//
//   marker [frames]
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "library/display_operations.h"
#include "library/driver_activation.h"
#include "library/exit_paths.h"
#include "library/frame_timer.h"
#include "library/key_events.h"
#include "library/video_modes.h"
#include "platform/ports.h"

namespace {

constexpr std::uint8_t background = 1;
constexpr std::uint8_t white = 2;
constexpr std::uint32_t size = 16;  // pixels; a step of the cursor keys too

// A square at (x, y), x a multiple of 4: four pixels a byte across all planes.
void draw_square(std::uint32_t x, std::uint32_t y, std::uint8_t colour) {
  for (std::uint32_t row = y; row < y + size; ++row) {
    block_fill(screen_info.page_base + row * screen_info.bytes_per_line + x / 4, size / 4, colour);
  }
}

// A frame count: a whole number from 1 up.
bool parse_frames(const char* text, unsigned long& frames) {
  char* end = nullptr;
  frames = std::strtoul(text, &end, 10);
  return end != text && *end == '\0' && text[0] != '-' && frames != 0;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long frames = 0;  // 0: until Escape
  if (argc > 2 || (argc == 2 && !parse_frames(argv[1], frames))) {
    std::fputs("usage: marker [frames]\n", stdout);
    return 1;
  }
  start_drivers();
  set_mode_x_240();
  const std::uint8_t palette[2][3] = {{0, 0, 24}, {63, 63, 63}};  // dark blue, white
  platform::out_byte(0x3C8, background);
  for (const auto& colour : palette) {
    for (const std::uint8_t component : colour) {
      platform::out_byte(0x3C9, component);
    }
  }
  clear_screen(background);
  std::uint32_t x = 144;
  std::uint32_t y = 112;
  draw_square(x, y, white);
  set_display_start(0, 0);

  for (unsigned long frame = 1; frame != frames; ++frame) {
    wait_frames(1);
    const std::uint32_t old_x = x;
    const std::uint32_t old_y = y;
    KeyEvent event = 0;
    while (take_key_event(event) != 0) {
      if ((event >> 8) == 0) {
        continue;  // a release
      }
      switch (event & 0x7F) {
        case 0x01:  // Escape
          exit_normally();
        case 0x65:  // Left
          x = x >= size ? x - size : x;
          break;
        case 0x67:  // Right
          x = x + 2 * size <= screen_info.width ? x + size : x;
          break;
        case 0x64:  // Up
          y = y >= size ? y - size : y;
          break;
        case 0x66:  // Down
          y = y + 2 * size <= screen_info.height ? y + size : y;
          break;
        default:
          break;
      }
    }
    draw_square(old_x, old_y, background);
    draw_square(x, y, white);
#ifdef MARKER_ONE_PIXEL_CHANGED
    platform::out_byte(0x3C4, 0x02);  // the Map Mask: plane 0 alone, the pixel at x = 0
    platform::out_byte(0x3C5, 0x01);
    block_fill(screen_info.page_base, 1, white);
    platform::out_byte(0x3C5, 0x0F);
#endif
  }
  exit_normally();
}

#pragma once

#include <cstdint>

// The unchained (planar) 256-colour modes, 320 x 200 and 320 x 240. In both, the pixel at column
// x and row y of a page at address B lies in plane x mod 4 at address B + y * 80 + x / 4.

// The descriptor of the current unchained screen: all 0 until a mode setter fills it.
struct ScreenInfo {
  std::uint32_t max_x = 0;
  std::uint32_t max_y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bytes_per_line = 0;  // bytes per row in each plane
  std::uint32_t page_base = 0;       // flat address of the page read_pixel and clear_screen use
  std::uint32_t reserved_a = 0;
  std::uint32_t reserved_b = 0;
  std::uint32_t map_mask_word = 0;  // sequencer word: index 0x02 (Map Mask) low, 0x11 high
  std::uint32_t vram_start = 0;
  std::uint32_t vram_end = 0;  // exclusive: vram_start + vram_size
  std::uint32_t vram_size = 0;

  friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

extern ScreenInfo screen_info;

// The CRT controller words of the 480-line timing, index in the low byte and value in the high
// byte, in the order they must be sent: the protected registers 0x06 and 0x07 before 0x11, whose
// value turns the protection back on.
extern const std::uint16_t mode_x_240_crtc[8];

// Each starts from BIOS mode 13h, turns every colour black, unchains the planes, clears all
// 256 KB, fills screen_info and clears text_mode_active. The picture stays off until an
// attribute controller index with the palette address source bit set is written, as
// set_display_start does.
void set_mode_x_200();
void set_mode_x_240();

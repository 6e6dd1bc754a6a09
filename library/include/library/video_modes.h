#pragma once

#include <cstdint>

// The unchained (planar) 256-colour modes, 320 x 200 and 320 x 240.

struct ScreenInfo {
  std::uint32_t max_x;
  std::uint32_t max_y;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t bytes_per_line;
  std::uint32_t page_base;
  std::uint32_t reserved_a;
  std::uint32_t reserved_b;
  std::uint32_t map_mask_word;
  std::uint32_t vram_start;
  std::uint32_t vram_end;
  std::uint32_t vram_size;
};

extern ScreenInfo screen_info;
extern const std::uint16_t mode_x_240_crtc[8];

void set_mode_x_200();
void set_mode_x_240();

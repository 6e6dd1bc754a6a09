// bands: four colour bands in the 320 x 240 mode, shown for 70 frames; the first program of
// docs/library.md.
#include <cstdio>

#include "library/display_operations.h"
#include "library/driver_activation.h"
#include "library/exit_paths.h"
#include "library/frame_timer.h"
#include "library/video_modes.h"
#include "platform/ports.h"
#include "platform/video_window.h"

int main() {
  start_drivers();   // the frame timer on IRQ 0, the keyboard handler on IRQ 1
  set_mode_x_240();  // the picture stays off until set_display_start
  // Colours 1 to 4: red, green, blue, white (the DAC takes six bits a component).
  const std::uint8_t palette[4][3] = {{63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 63}};
  platform::out_byte(0x3C8, 1);
  for (const auto& colour : palette) {
    for (const std::uint8_t component : colour) {
      platform::out_byte(0x3C9, component);
    }
  }
  // The setters leave the Map Mask at all four planes: one byte stored is four pixels.
  for (std::uint32_t band = 0; band < 4; ++band) {
    for (std::uint32_t y = 0; y < screen_info.height; ++y) {
      const platform::FlatAddress row = screen_info.page_base + y * screen_info.bytes_per_line;
      block_fill(row + band * 20, 20, static_cast<std::uint8_t>(band + 1));
    }
  }
  set_display_start(0, 0);
  wait_frames(70);
  const std::uint8_t colour = read_pixel(100, 10);
  end_drivers();
  enter_text_mode();
  std::printf("pixel (100, 10) has colour %u\n", colour);
  return 0;
}

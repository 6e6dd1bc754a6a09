// The program that the monitor's tests start: four colour bands in mode 13h, shown for the
// number of frames its first argument gives, or until Escape when it gives none; then text mode
// and status 0, as a program of the library ends. With a second argument `split`, the screen
// splits at scan line 288 in one frame and at 289, an odd one, in the next, and so on. With
// `textmode`, the bands and then a line of text in mode 03h, each for that many frames, twice.
// With `border`, the bands inside a border of magenta: DAC colour 5 as the Overscan Color.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "library/driver_activation.h"
#include "library/exit_paths.h"
#include "library/frame_timer.h"
#include "library/keyboard_capture.h"
#include "platform/ports.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"

namespace {

// Mode 13h with four bands of colour across it.
void show_bands() {
  platform::bios_set_video_mode(0x13);
  const std::uint8_t palette[4][3] = {{63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 63}};
  platform::out_byte(0x3C8, 1);
  for (const auto& colour : palette) {
    for (const std::uint8_t component : colour) {
      platform::out_byte(0x3C9, component);
    }
  }
  for (std::uint32_t y = 0; y < 200; ++y) {
    for (std::uint32_t x = 0; x < 320; ++x) {
      platform::window_store8(platform::video_window_base + 320 * y + x,
                              static_cast<std::uint8_t>(1 + x / 80));
    }
  }
}

// The Overscan Color, through the attribute controller: reading Input Status 1 makes the next
// write the index, written with the palette address source set so that the picture stays on.
void set_overscan_colour(std::uint8_t colour) {
  platform::in_byte(0x3DA);
  platform::out_byte(0x3C0, 0x20 | 0x11);
  platform::out_byte(0x3C0, colour);
}

bool named(int argument_count, char* argument_list[], const char* name) {
  return argument_count == 3 && std::strcmp(argument_list[2], name) == 0;
}

}  // namespace

int main(int argument_count, char* argument_list[]) {
  const bool split = named(argument_count, argument_list, "split");
  const bool text_too = named(argument_count, argument_list, "textmode");
  const bool border = named(argument_count, argument_list, "border");
  if (argument_count > 3 || (argument_count == 3 && !split && !text_too && !border)) {
    std::fputs("usage: monitor_child [frames [split | textmode | border]]\n", stderr);
    return 1;
  }
  const long frames = argument_count >= 2 ? std::atol(argument_list[1]) : 0;
  start_drivers();
  if (text_too) {
    for (int phase = 0; phase < 2; ++phase) {
      show_bands();
      wait_frames(static_cast<std::uint32_t>(frames));
      platform::bios_set_video_mode(0x03);
      std::printf("text phase %d\n", phase + 1);
      std::fflush(stdout);
      wait_frames(static_cast<std::uint32_t>(frames));
    }
    end_drivers();
    return 0;
  }
  show_bands();
  if (border) {
    const std::uint8_t magenta[3] = {63, 0, 63};
    platform::out_byte(0x3C8, 5);
    for (const std::uint8_t component : magenta) {
      platform::out_byte(0x3C9, component);
    }
    set_overscan_colour(5);
  }
  for (long frame = 0; frames == 0 || frame < frames; ++frame) {
    wait_frames(1);
    if (split) {
      // Line Compare's low eight bits; its bit 8 is set in mode 13h's Overflow register.
      platform::out_byte(0x3D4, 0x18);
      platform::out_byte(0x3D5, static_cast<std::uint8_t>(288 - 256 + frame % 2));
    }
    if (escape_hit() != 0) {
      break;
    }
  }
  exit_normally();
}

// scroller: a landscape panned smoothly back and forth above a status area, in the 320 x 240
// unchained mode.
//
//   scroller [frames]
//
// Space flashes colour 0, Left and Right turn the scrolling, P holds it and lets it go on, Escape
// leaves. Given a number of
// frames, it also leaves by itself after that many.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "library/driver_activation.h"
#include "library/exit_paths.h"
#include "library/frame_timer.h"
#include "library/video_modes.h"
#include "scenes.h"

namespace {

bool parse_frame_limit(const char* text, std::uint32_t& limit) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || value == 0 || value > 0xFFFFFFFFul) {
    return false;
  }
  limit = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t frame_limit = 0;  // 0: until Escape
  if (argc > 2 || (argc == 2 && !parse_frame_limit(argv[1], frame_limit))) {
    std::fputs("usage: scroller [frames]\n", stdout);
    return 1;
  }

  start_drivers();
  set_mode_x_240();
  scroller::State state;
  scroller::start(state);
  // Each frame is drawn just after the retrace begins, while the other page is on display.
  do {
    wait_frames(1);
  } while (scroller::run_frame(state) && state.frame != frame_limit);
  exit_normally();
}

#pragma once

// Which of the scroller's frames a picture of it is, read from the picture alone: the frames the
// IBM VGA draws from the program's own steps (scroller_frames.h), stepped here on the stepped
// clock, for pictures taken while the program runs as a program of its own (its window, its
// capture, its screenshots).

#include <cstdint>
#include <string>
#include <vector>

#include "library/video_modes.h"
#include "scenes.h"
#include "sim/display/picture.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "support/scroller_frames.h"

namespace scroller_pictures {

// The screen of the scroller's 320 x 240 mode as the monitor lays it out, border and picture,
// from the mode's registers.
inline const sim::Screen& screen_layout() {
  static const sim::Screen layout = [] {
    sim::testing::power_on();
    set_mode_x_240();
    return sim::testing::adapter().render_screen();
  }();
  return layout;
}

// The number of the scroller's frame, from its first on, that is `picture`, or -1 when none up
// to `limit` is. The window shows frame k as the retrace after it began: the page of frame
// k - 1, still holding its sprite, panned as frame k - 1 down to the line that frame k's panning
// reached and as frame k from there, and the status area of frame k.
// `final`: the picture the adapter goes on showing from the state the scroller leaves after
// frame k: the page it flipped to last, every row at its pan (no program changes the panning in
// the middle of a frame any more), with the sprite it put there for the frame it began.
inline int frame_shown(const sim::Frame& picture, int limit, bool final = false) {
  sim::testing::power_on();
  set_mode_x_240();
  scroller::State state;
  scroller::start(state);
  for (int frame = 1; frame <= limit; ++frame) {
    const std::uint32_t before = state.pan_x;
    scroller::step(state);
    const scroller_frames::MidFrame shown =
        final ? scroller_frames::MidFrame{.sprite_frame = std::uint32_t(frame),
                                          .column_above = state.pan_x,
                                          .column_below = state.pan_x,
                                          .status_pan = state.pan_x}
              : scroller_frames::MidFrame{.sprite_frame = std::uint32_t(frame - 1),
                                          .column_above = before,
                                          .column_below = before / 4 * 4 + state.pan_x % 4,
                                          .status_pan = state.pan_x};
    if (scroller_frames::mid_frame_difference(picture, shown).empty()) {
      return frame;
    }
  }
  return -1;
}

inline int final_frame_shown(const sim::Frame& picture, int limit) {
  return frame_shown(picture, limit, true);
}

// The pan offset that the status area below the split shows, or -1 when it shows none.
inline int pan_shown(const sim::Frame& picture) {
  if (picture.width != scroller::view_width ||
      picture.height != scroller::page_rows + scroller::status_rows) {
    return -1;
  }
  for (std::uint32_t pan = 0; pan <= scroller::pan_limit; ++pan) {
    bool same = true;
    for (std::uint32_t row = 0; row < scroller::status_rows && same; ++row) {
      for (std::uint32_t x = 0; x < scroller::view_width && same; ++x) {
        same = picture.pixel(x, scroller::page_rows + row) ==
               scroller_frames::rgb_of(scroller::status_colour(pan, x, row));
      }
    }
    if (same) {
      return int(pan);
    }
  }
  return -1;
}

// The share of the landscape's pixels that are white.
inline double white_share(const sim::Frame& picture) {
  if (picture.width != scroller::view_width || picture.height < scroller::page_rows) {
    return 0;
  }
  unsigned white = 0;
  for (std::uint32_t y = 0; y < scroller::page_rows; ++y) {
    for (std::uint32_t x = 0; x < scroller::view_width; ++x) {
      white += picture.pixel(x, y) == sim::Frame::Rgb{255, 255, 255} ? 1 : 0;
    }
  }
  return double(white) / (scroller::page_rows * scroller::view_width);
}

// Whether `frames` are the scroller's displayed frames one after the other: after at most two of
// the start-up (the mode's cleared memory, the first page), every frame is the scroller's next
// one or, when the program was late for a retrace, the same again. A frame for which the program
// was so late that its writes fell on other lines than the model above draws may be no frame the
// model names; at most two such, each between the frames before and after it. "" or what is
// wrong; `last` the scroller's frame that the last one is.
inline std::string sequence_fault(const std::vector<sim::Frame>& frames, int& last) {
  constexpr int most_unnamed = 2;
  last = -1;
  std::size_t i = 0;
  for (; i < frames.size() && i < 2 && frame_shown(frames[i], 4) < 0; ++i) {
  }
  int unnamed = 0;
  bool after_unnamed = false;
  for (; i < frames.size(); ++i) {
    const int shown = frame_shown(frames[i], int(frames.size()) + 4);
    if (shown < 0) {
      if (last < 0 || after_unnamed || ++unnamed > most_unnamed) {
        return "frame " + std::to_string(i) + " is no frame of the scroller";
      }
      after_unnamed = true;
      continue;
    }
    const int most_ahead = after_unnamed ? 2 : 1;
    if (last >= 0 && (shown < last || shown > last + most_ahead)) {
      return "frame " + std::to_string(i) + " is the scroller's " + std::to_string(shown) +
             " after its " + std::to_string(last);
    }
    last = shown;
    after_unnamed = false;
  }
  return after_unnamed ? "the last frame is no frame of the scroller" : "";
}

}  // namespace scroller_pictures

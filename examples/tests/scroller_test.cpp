// The scroller on the simulated PC: its frames driven one by one and checked against the picture
// the adapter renders, its keys fed through the simulated keyboard, and its run as a program
// checked through the screenshot it leaves.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "library/driver_activation.h"
#include "library/video_modes.h"
#include "scenes.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "support/scroller_frames.h"
#include "test_support/child.h"
#include "test_support/read_file.h"
#include "test_support/read_png.h"

namespace {

using scroller::page_rows;
using scroller::State;
using scroller::status_rows;
using scroller::view_width;

using scroller_frames::rgb_of;

// Where the picture differs from the page at `pan_x` with the sprite of `frame` above the split
// and from the status area of `pan_x` below it: the first wrong pixel, or "" when none is. The
// picture has every row on two scan lines (render_frame) or once (a screenshot, render_picture).
std::string first_difference(const sim::Frame& frame, std::uint32_t frame_number,
                             std::uint32_t pan_x) {
  const std::uint32_t rows = page_rows + status_rows;
  if (frame.width != view_width || (frame.height != rows && frame.height != 2 * rows)) {
    return "a frame of " + std::to_string(frame.width) + " x " + std::to_string(frame.height);
  }
  const std::uint32_t lines_per_row = frame.height / rows;
  const scroller::Spot sprite = scroller::sprite_at(frame_number);
  for (std::uint32_t y = 0; y < rows; ++y) {
    for (std::uint32_t x = 0; x < view_width; ++x) {
      const std::uint8_t expected = y < page_rows
                                        ? scroller::page_colour(sprite, pan_x + x, y)
                                        : scroller::status_colour(pan_x, x, y - page_rows);
      for (std::uint32_t line = lines_per_row * y; line < lines_per_row * (y + 1); ++line) {
        if (!(frame.pixel(x, line) == rgb_of(expected))) {
          return "column " + std::to_string(x) + " line " + std::to_string(line);
        }
      }
    }
  }
  return "";
}

class ScrollerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on();
    set_mode_x_240();
    scroller::start(state);
  }

  void run_frames(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      scroller::step(state);
    }
  }

  State state;
};

TEST_F(ScrollerTest, TheFirstFrameShowsThePageAboveTheSplitAndTheStatusAreaBelowIt) {
  EXPECT_EQ(first_difference(sim::testing::adapter().render_frame(), 0, 0), "");
}

TEST_F(ScrollerTest, EachFramePansOnePixelAndShowsTheOtherPage) {
  for (std::uint32_t frame = 1; frame <= 9; ++frame) {
    const std::uint32_t front_before = state.front_page;
    scroller::step(state);
    ASSERT_NE(state.front_page, front_before);
    ASSERT_EQ(state.pan_x, frame);
    // The pan offset, the byte in the start address and the pixels in the panning register.
    EXPECT_EQ(sim::testing::adapter().crtc().start_address(),
              scroller::page_offsets[state.front_page] + frame / 4);
    EXPECT_EQ(sim::testing::adapter().attribute_controller().horizontal_pel_panning.pel_panning,
              frame % 4 * 2);
    ASSERT_EQ(first_difference(sim::testing::adapter().render_frame(), frame, frame), "")
        << "frame " << frame;
  }
}

TEST_F(ScrollerTest, TheStatusAreaIsNotPannedWithThePage) {
  run_frames(3);  // three pixels of panning, none of them in the start address
  const sim::Frame frame = sim::testing::adapter().render_frame();
  const std::uint32_t status_line = 2 * (page_rows + 20);
  EXPECT_EQ(frame.pixel(0, status_line), rgb_of(scroller::status_colour(3, 0, 20)));
  EXPECT_EQ(frame.pixel(1, status_line), frame.pixel(0, status_line));
  EXPECT_NE(frame.pixel(2, status_line), frame.pixel(0, status_line));
  EXPECT_EQ(first_difference(frame, 3, 3), "");
}

TEST_F(ScrollerTest, ThePanTurnsAtEitherEndOfTheLandscape) {
  run_frames(scroller::pan_limit);
  EXPECT_EQ(state.pan_x, scroller::pan_limit);
  EXPECT_EQ(first_difference(sim::testing::adapter().render_frame(), state.frame, state.pan_x), "");
  run_frames(1);
  EXPECT_EQ(state.pan_x, scroller::pan_limit - 1);
  run_frames(scroller::pan_limit - 1);
  EXPECT_EQ(state.pan_x, 0u);
  run_frames(1);
  EXPECT_EQ(state.pan_x, 1u);
}

TEST_F(ScrollerTest, SpaceFlashesColourZeroForEightFrames) {
  // A pixel of the sky, colour 0, away from the sprite for the frames of the flash.
  constexpr std::uint32_t x = 300;
  constexpr std::uint32_t y = 60;
  const auto sky = [this] {
    EXPECT_EQ(scroller::page_colour(scroller::sprite_at(state.frame), state.pan_x + x, y), 0);
    return sim::testing::adapter().render_frame().pixel(x, 2 * y);
  };
  const sim::Frame::Rgb black = rgb_of(0);
  const sim::Frame::Rgb white = {255, 255, 255};
  ASSERT_EQ(sky(), black);

  scroller::handle_key(state, scroller::key_space);
  for (std::uint32_t frame = 1; frame < scroller::flash_frames; ++frame) {
    scroller::step(state);
    ASSERT_EQ(sky(), white) << "frame " << frame;
  }
  scroller::step(state);
  EXPECT_EQ(sky(), black);
}

// The keys through the whole path: keyboard controller, IRQ 1, the keyboard handler, key events.
TEST_F(ScrollerTest, KeysFromTheKeyboardTurnAndHoldTheScrollingFlashAndLeave) {
  start_drivers();
  run_frames(5);

  sim::testing::inject_keyboard_bytes({0xE0, 0x4B, 0xE0, 0xCB});  // grey Left down and up
  ASSERT_TRUE(scroller::run_frame(state));
  EXPECT_EQ(state.pan_x, 4u);
  ASSERT_TRUE(scroller::run_frame(state));
  EXPECT_EQ(state.pan_x, 3u);

  sim::testing::inject_keyboard_bytes({0x39, 0xB9});  // Space
  ASSERT_TRUE(scroller::run_frame(state));
  EXPECT_EQ(sim::testing::adapter().dac().colours[0], (sim::DacColour{0x3F, 0x3F, 0x3F}));
  EXPECT_EQ(state.pan_x, 2u);

  sim::testing::inject_keyboard_bytes({0x19, 0x99});  // P holds the scrolling
  ASSERT_TRUE(scroller::run_frame(state));
  ASSERT_TRUE(scroller::run_frame(state));
  EXPECT_EQ(state.pan_x, 2u);
  sim::testing::inject_keyboard_bytes({0x19, 0x99});  // and lets it go on, the same way
  ASSERT_TRUE(scroller::run_frame(state));
  EXPECT_EQ(state.pan_x, 1u);

  sim::testing::inject_keyboard_bytes({0x01, 0x81});  // Escape
  EXPECT_FALSE(scroller::run_frame(state));
  end_drivers();
}

// --- the program --------------------------------------------------------------------------

// Forty frames take well under a second; the bound is for a run that hangs.
constexpr int run_timeout_s = 60;

// Runs the scroller for `frames` frames in real time, the screenshot asked for; the exit status,
// or -1 when it did not end within the bound (it is killed).
int run_scroller(const std::string& frames, const std::string& screenshot) {
  test_support::Child child(
      {.arguments = {SCROLLER_EXECUTABLE, frames},
       .environment =
           test_support::environment_without({"BLITMARK_"}, {"BLITMARK_SCREENSHOT=" + screenshot}),
       .redirections = {test_support::Redirection::file(STDOUT_FILENO, "/dev/null", O_WRONLY)}});
  const std::optional<int> status = child.wait(run_timeout_s);
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

TEST(ScrollerProgramRealTime, LeavesThroughTheExitPathWithAScreenshotOfItsLastFrame) {
  mkdir(SCROLLER_WORK_DIR, 0755);
  const std::string screenshot = std::string(SCROLLER_WORK_DIR) + "/scroller.png";
  std::remove(screenshot.c_str());

  ASSERT_EQ(run_scroller("40", screenshot), 0);

  // The program's pan offsets, frame by frame, as it steps here on the stepped clock.
  sim::testing::power_on();
  set_mode_x_240();
  State state;
  scroller::start(state);
  std::vector<std::uint32_t> pan_after_frame = {state.pan_x};
  while (state.frame < 40) {
    scroller::step(state);
    pan_after_frame.push_back(state.pan_x);
  }

  // Forty frames, whatever time they took. The program ends during the fortieth, after its flip
  // to the page of the fortieth: the picture the adapter goes on showing from that state is that
  // page, every row at its pan (no handler changes the panning in the middle of a frame any
  // more), with the sprite the scroller had put in it, and the status area of that pan offset.
  // One pixel per pixel of the 320 x 240 mode.
  const sim::Frame frame = test_support::read_png(screenshot);
  ASSERT_GT(frame.width, 0u) << "no screenshot at " << screenshot;
  EXPECT_EQ(frame.height, page_rows + status_rows);
  EXPECT_EQ(scroller_frames::mid_frame_difference(frame, {.sprite_frame = 40,
                                                          .column_above = pan_after_frame[40],
                                                          .column_below = pan_after_frame[40],
                                                          .status_pan = pan_after_frame[40]}),
            "");
}

// The scroller's run traced, with `added` in its environment: the trace without its last line
// (the real time, the host's), or "" when the run failed.
std::string traced_run(const std::string& name, const std::vector<std::string>& added) {
  mkdir(SCROLLER_WORK_DIR, 0755);
  const std::string trace = std::string(SCROLLER_WORK_DIR) + "/" + name + ".trace";
  std::vector<std::string> variables = {"BLITMARK_TRACE=" + trace};
  variables.insert(variables.end(), added.begin(), added.end());
  const test_support::Finished run = test_support::run_to_end(
      {.arguments = {SCROLLER_EXECUTABLE, "40"},
       .environment = test_support::environment_without({"BLITMARK_"}, variables),
       .redirections = {test_support::Redirection::file(STDOUT_FILENO, "/dev/null", O_WRONLY)},
       .directory = SCROLLER_WORK_DIR},
      run_timeout_s);
  std::string lines = test_support::read_file(trace);
  std::remove(trace.c_str());
  if (!test_support::exited_with(run.status, 0) || lines.size() < 2) {
    return "";
  }
  return lines.substr(0, lines.rfind('\n', lines.size() - 2) + 1);
}

// Machine time is made of the program's operations: paced or unpaced, with the monitor
// recording every frame or without it, the run is the same run, line for line.
TEST(ScrollerProgramRealTime, IsTheSameRunPacedUnpacedAndWhileItsFramesAreCaptured) {
  const std::string paced = traced_run("paced", {});
  ASSERT_NE(paced, "");
  EXPECT_NE(paced.find(" hlt\n"), std::string::npos) << "wait_frames halts between frames";
  EXPECT_EQ(traced_run("unpaced", {"BLITMARK_SPEED=max"}), paced);
  const std::string capture = std::string(SCROLLER_WORK_DIR) + "/same_run.mkv";
  std::remove(capture.c_str());
  EXPECT_EQ(traced_run("captured", {"BLITMARK_CAPTURE=" + capture, "BLITMARK_SPEED=max"}), paced);
  EXPECT_EQ(access(capture.c_str(), F_OK), 0) << "no capture was made";
  std::remove(capture.c_str());
}

TEST(ScrollerProgram, RefusesAnArgumentThatIsNotAFrameCount) {
  EXPECT_EQ(run_scroller("forty", std::string(SCROLLER_WORK_DIR) + "/unused.png"), 1);
}

}  // namespace

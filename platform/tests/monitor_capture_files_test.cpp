// What the monitor's capture holds as a user meets it through a small program of the tests' own
// (programs/monitor_child.cpp): a file for each phase of graphics and text, every scan line of
// the mode's timing in it, and no file for a container that is not lossless.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/monitor_runs.h"
#include "test_support/video_file.h"

namespace monitor_runs {
namespace {

class MonitorVariables : public InAFolder {};
class MonitorCaptureFiles : public InAFolder {};

// What ffprobe says of a file's video stream: "<width>x<height>x<display aspect>".
std::string probed(const fs::path& file) {
  const test_support::Video video = test_support::probe_video(file.string());
  if (video.width == 0) {
    return "";
  }
  return std::to_string(video.width) + "x" + std::to_string(video.height) + "x" +
         video.display_aspect;
}

TEST_F(MonitorVariables, ACaptureOfNoLosslessContainerIsRefusedAndTheProgramRunsOn) {
  const Ran ran = run(
      {.environment = {"BLITMARK_CAPTURE=" + (folder / "run.txt").string()}, .directory = folder});
  EXPECT_TRUE(exited_with(ran, 0));
  EXPECT_FALSE(fs::exists(folder / "run.txt"));
  ASSERT_EQ(ran.errors.size(), 1u);
  EXPECT_TRUE(ran.errors[0].starts_with("blitmark: no capture: ")) << ran.errors[0];
}

// A split that moves by an odd scan line every other frame changes what each scan line shows,
// not the screen's size: the capture holds mode 13h's screen as the window shows it, every scan
// line with its border, 328 x 414 shown as 4:3, in one file, from the first frame after the mode
// set to the last before text.
TEST_F(MonitorCaptureFiles, ASplitMovedByAnOddLineEveryOtherFrameStaysInOneFile) {
  const Ran ran = run({.arguments = {"20", "split"},
                       .environment = {"BLITMARK_CAPTURE=" + (folder / "c.mkv").string()},
                       .directory = folder});
  ASSERT_TRUE(exited_with(ran, 0));
  EXPECT_TRUE(fs::exists(folder / "c.mkv"));
  // The text screen the program ends on is a file of its own, of another size.
  EXPECT_TRUE(fs::exists(folder / "c-2.mkv"));
  EXPECT_FALSE(fs::exists(folder / "c-3.mkv"));
  const std::vector<std::string>& lines = ran.errors;
  ASSERT_EQ(lines.size(), 2u);
  unsigned frames = 0;
  char rest[64] = {};
  const std::string start = "blitmark: capture " + (folder / "c.mkv").string() + ": ";
  ASSERT_TRUE(lines[0].starts_with(start)) << lines[0];
  ASSERT_EQ(std::sscanf(lines[0].c_str() + start.size(), "%u frames of %63[^\n]", &frames, rest), 2)
      << lines[0];
  EXPECT_EQ(std::string(rest), "328 x 414 at 70.09 Hz");
  // Twenty waits for a frame: the frames between the one of the mode set and the one of the
  // return to text.
  EXPECT_GE(frames, 19u);
  EXPECT_LE(frames, 21u);
  EXPECT_EQ(probed(folder / "c.mkv"), "328x414x4:3");
}

// The capture holds the screen the window shows, the border in the Overscan Color included; a
// screenshot and a frame's picture hold the mode's picture alone. So every frame of the capture
// is the screenshot's picture, each row on two scan lines, inside mode 13h's border (eight pixels
// on the left, eight lines above and six below, from the CRT controller's blanking) in the
// program's magenta.
TEST_F(MonitorCaptureFiles, TheOverscanColourIsInTheCapturesFramesAndNotInTheScreenshot) {
  const Ran ran = run(
      {.arguments = {"3", "border"},
       .environment = {"BLITMARK_CAPTURE=" + (folder / "c.mkv").string(),
                       "BLITMARK_SCREENSHOT=" + (folder / "s.png").string(), "BLITMARK_FRAMES=2"},
       .directory = folder});
  ASSERT_TRUE(exited_with(ran, 0));
  const test_support::Video screenshot = test_support::read_video((folder / "s.png").string());
  const test_support::Video chosen = test_support::read_video((folder / "frame-2.png").string());
  ASSERT_EQ(screenshot.frames.size(), 1u);
  const sim::Frame& picture = screenshot.frames[0];
  ASSERT_EQ(picture.width, 320u);
  ASSERT_EQ(picture.height, 200u);
  const sim::Frame::Rgb magenta{255, 0, 255};
  for (unsigned y = 0; y < picture.height; ++y) {
    for (unsigned x = 0; x < picture.width; ++x) {
      ASSERT_NE(picture.pixel(x, y), magenta) << "the screenshot at " << x << ", " << y;
    }
  }
  ASSERT_EQ(chosen.frames.size(), 1u);
  EXPECT_TRUE(chosen.frames[0].width == picture.width && chosen.frames[0].rgb == picture.rgb)
      << "frame 2's picture is not the screenshot's";

  sim::Frame screen{.width = 328, .height = 414, .rgb = {}};
  for (unsigned y = 0; y < screen.height; ++y) {
    for (unsigned x = 0; x < screen.width; ++x) {
      const bool in_picture = x >= 8 && y >= 8 && y < 408;
      const sim::Frame::Rgb pixel = in_picture ? picture.pixel(x - 8, (y - 8) / 2) : magenta;
      screen.rgb.insert(screen.rgb.end(), {pixel.red, pixel.green, pixel.blue});
    }
  }
  const test_support::Video video = test_support::read_video((folder / "c.mkv").string());
  ASSERT_GE(video.frames.size(), 2u);  // the frames of the three waits after the mode set's
  for (std::size_t frame = 0; frame < video.frames.size(); ++frame) {
    ASSERT_EQ(video.frames[frame].width, screen.width) << "frame " << frame;
    ASSERT_EQ(video.frames[frame].height, screen.height) << "frame " << frame;
    EXPECT_TRUE(video.frames[frame].rgb == screen.rgb) << "frame " << frame;
  }
}

// A program that goes from mode 13h to text and back, twice: a file for each phase, as the
// timing changes at each mode set (mode 03h's screen: 738 x 414 at 70.09 Hz, 4:3, its 720 x 400
// of characters with two 9-dot characters of border on the left, eight lines above and six
// below), and no frame said missing, for the frames of a mode set are left out on purpose, never
// lost.
TEST_F(MonitorCaptureFiles, EachPhaseOfGraphicsAndTextIsAFileOfItsOwnAndNoFrameIsMissing) {
  const Ran ran = run({.arguments = {"10", "textmode"},
                       .environment = {"BLITMARK_CAPTURE=" + (folder / "c.mkv").string()},
                       .directory = folder});
  ASSERT_TRUE(exited_with(ran, 0));
  const std::vector<std::string>& lines = ran.errors;
  ASSERT_EQ(lines.size(), 4u);
  const char* sizes[] = {"328 x 414", "738 x 414", "328 x 414", "738 x 414"};
  const char* names[] = {"c.mkv", "c-2.mkv", "c-3.mkv", "c-4.mkv"};
  for (unsigned file = 0; file < 4; ++file) {
    const std::string start = "blitmark: capture " + (folder / names[file]).string() + ": ";
    ASSERT_TRUE(lines[file].starts_with(start)) << lines[file];
    EXPECT_NE(lines[file].find(std::string(" frames of ") + sizes[file] + " at 70.09 Hz"),
              std::string::npos)
        << lines[file];
    EXPECT_EQ(lines[file].find("missing"), std::string::npos) << lines[file];
  }
  EXPECT_EQ(probed(folder / "c-2.mkv"), "738x414x4:3");
  EXPECT_FALSE(fs::exists(folder / "c-5.mkv"));
}

}  // namespace
}  // namespace monitor_runs

// The pictures of chosen frames (BLITMARK_FRAMES) on the stepped clock: frames counted as the
// capture counts them, each picture the frame as the beam drew it, the VGA state beside it when
// BLITMARK_VGA_STATE asks, and a frame the run did not reach said.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/ports.h"
#include "platform/video_bios.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "test_support/read_file.h"
#include "test_support/scratch_directory.h"
#include "test_support/test_palette.h"

namespace {

namespace fs = std::filesystem;
namespace testing_sim = sim::testing;

struct Rgb {
  unsigned red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The top left pixel of a PNG file, or white when it cannot be read.
Rgb first_pixel(const std::string& path, unsigned& width, unsigned& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    return {255, 255, 255};
  }
  image.format = PNG_FORMAT_RGB;
  std::string rgb(PNG_IMAGE_SIZE(image), '\0');
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    return {255, 255, 255};
  }
  width = image.width;
  height = image.height;
  return {std::uint8_t(rgb[0]), std::uint8_t(rgb[1]), std::uint8_t(rgb[2])};
}

class FramePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = fs::current_path();
    fs::current_path(scratch_.path());  // the pictures go to the current directory
  }
  void TearDown() override {
    fs::current_path(before_);
    unsetenv("BLITMARK_VGA_STATE");
  }

  // Mode 13h, whose memory is cleared to colour 0, and four whole frames after the one the mode
  // was set in, frame k with colour 0 at a red of 10 k, written as its retrace begins.
  static void run_four_frames() {
    platform::bios_set_video_mode(0x13);
    for (unsigned frame = 1; frame <= 5; ++frame) {
      const sim::Nanoseconds retrace =
          sim::testing::adapter().raster().next_retrace_start(sim::machine_time());
      testing_sim::step_to(retrace + 1'000);  // frame - 1 ends here
      if (frame <= 4) {
        platform::out_byte(0x3C8, 0);
        platform::out_byte(0x3C9, static_cast<std::uint8_t>(10 * frame));
        platform::out_byte(0x3C9, 0);
        platform::out_byte(0x3C9, 0);
      }
    }
  }

  test_support::ScratchDirectory scratch_;
  fs::path before_;
};

TEST_F(FramePictures, EachChosenFrameAsTheBeamDrewItAndAFrameNotReachedSaid) {
  testing_sim::power_on({.frames = "3,2,500"});
  run_four_frames();
  ::testing::internal::CaptureStderr();
  testing_sim::shut_down();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "blitmark: no picture of frame 500: the run ended after 4 frames\n");

  for (const unsigned frame : {2u, 3u}) {
    unsigned width = 0;
    unsigned height = 0;
    const Rgb pixel = first_pixel("frame-" + std::to_string(frame) + ".png", width, height);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 200u);
    EXPECT_EQ(pixel, (Rgb{test_support::dac_eight_bit[10 * frame], 0, 0})) << "frame " << frame;
  }
  EXPECT_FALSE(fs::exists("frame-1.png"));
  EXPECT_FALSE(fs::exists("frame-2.txt"));  // no VGA state unless asked for
}

TEST_F(FramePictures, TheVgaStateBesideEachPictureWhenAskedFor) {
  setenv("BLITMARK_VGA_STATE", "1", 1);
  testing_sim::power_on({.frames = "2"});
  run_four_frames();
  testing_sim::shut_down();
  const std::string text = test_support::read_file("frame-2.txt");
  EXPECT_EQ(text.rfind(std::string("frame 2 of ") + program_invocation_short_name + "\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("raster: dot clock 25.175 MHz, 800 clocks a line (640 displayed), 449 lines "
                      "(400 displayed), vertical retrace from line 412 for 2 lines, 70.086 "
                      "frames a second\n"),
            std::string::npos)
      << text;
  // Colour 0 as frame 1 left it when frame 2 began, and frame 2's own write to it, written on
  // the retrace's first line and so reaching the next.
  EXPECT_NE(text.find("\n0x00:  0a 00 00  00 00 2a"), std::string::npos) << text;
  EXPECT_NE(text.find("\nline 1: dac colour 0x00 = 14 00 00\n"), std::string::npos) << text;
}

TEST_F(FramePictures, ARunOfOneFrameIsSaidAsOne) {
  testing_sim::power_on({.frames = "500"});
  platform::bios_set_video_mode(0x13);
  for (int retrace = 0; retrace < 2; ++retrace) {  // the first ends the frame of the mode set
    testing_sim::step_to(sim::testing::adapter().raster().next_retrace_start(sim::machine_time()) +
                         1'000);
  }
  ::testing::internal::CaptureStderr();
  testing_sim::shut_down();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "blitmark: no picture of frame 500: the run ended after 1 frame\n");
}

// A list of more frames than a run pictures is said as that, not as a list that is none, and a
// long value that is none is shown whole.
TEST(FramePicturesDeathTest, AListOfTooManyFramesIsSaidAsTooMany) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string list = "1";
  for (int frame = 2; frame <= 65; ++frame) {
    list.append(",").append(std::to_string(frame));
  }
  EXPECT_EXIT(testing_sim::power_on({.frames = list.c_str()}), ::testing::ExitedWithCode(1),
              "^blitmark: BLITMARK_FRAMES names 65 frames, and a run writes the pictures of at "
              "most 64\n$");
  const std::string long_wrong = list + "x";
  EXPECT_EXIT(testing_sim::power_on({.frames = long_wrong.c_str()}), ::testing::ExitedWithCode(1),
              "^blitmark: BLITMARK_FRAMES=" + long_wrong + " is not a list of frame numbers");
}

TEST(FramePicturesDeathTest, AListThatIsNoListOfFramesEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* list : {"6x", "0", "1,,2", "3,"}) {
    EXPECT_EXIT(testing_sim::power_on({.frames = list}), ::testing::ExitedWithCode(1),
                "^blitmark: BLITMARK_FRAMES=" + std::string(list) +
                    " is not a list of frame numbers such as 60,120 \\(at most 64, the first "
                    "frame 1\\)\n$");
  }
}

}  // namespace

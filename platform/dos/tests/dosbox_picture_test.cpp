// A picture of a program built on the library, in DOSBox and on the simulated PC: the marker's
// first picture (its square where it starts, before any key), taken by DOSBox's own screenshot
// key (Ctrl+F5) in its window under an X server of the test's own, is the picture of its frame
// 20 that the simulated PC gives (examples/marker/pictures/frame-20.png).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support/bounded_wait.h"
#include "test_support/child.h"
#include "test_support/read_png.h"
#include "test_support/x_server.h"

namespace {

// DOSBox shows the marker's picture a few seconds after its start; the bound is for a fault.
constexpr int picture_wait_ms = 60'000;
constexpr int look_ms = 100;

// DOSBox draws each pixel of the 320 x 240 mode as two by two: the picture at the mode's own size,
// or an empty one when a block is not of one colour.
sim::Frame halved(const sim::Frame& doubled) {
  sim::Frame picture;
  picture.width = doubled.width / 2;
  picture.height = doubled.height / 2;
  const auto at = [&](unsigned x, unsigned y, unsigned c) {
    return doubled.rgb[(static_cast<std::size_t>(y) * doubled.width + x) * 3 + c];
  };
  for (unsigned y = 0; y < picture.height; ++y) {
    for (unsigned x = 0; x < picture.width; ++x) {
      for (unsigned c = 0; c < 3; ++c) {
        const std::uint8_t value = at(2 * x, 2 * y, c);
        if (at(2 * x + 1, 2 * y, c) != value || at(2 * x, 2 * y + 1, c) != value ||
            at(2 * x + 1, 2 * y + 1, c) != value) {
          return {};
        }
        picture.rgb.push_back(value);
      }
    }
  }
  return picture;
}

// Whether the window shows the marker's whole picture: DOSBox's window at the size of the 320 x
// 240 mode (drawn two by two), its background over most of it and the white square (16 pixels,
// 32 in the window, as the window shows white) drawn. While a mode is being set DOSBox may still
// draw at the old mode's size for a while, and a screenshot then would be of that size.
bool shows_the_marker(const x_test::Image& image) {
  if (image.width != 640 || image.height != 480) {
    return false;
  }
  int background = 0;
  int white = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const x_test::Image::Rgb p = image.pixel(x, y);
      if (p.red == 0 && p.green == 0 && p.blue > 64 && p.blue < 128) {
        ++background;
      } else if (p.red > 192 && p.green > 192 && p.blue > 192) {
        ++white;
      }
    }
  }
  return background * 2 > image.width * image.height && white == 32 * 32;
}

std::string first_png_in(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".png")
      return entry.path().string();
  }
  return "";
}

TEST(DosPictureTest, MarkersFirstPictureIsTheSimulatedPcs) {
  const std::string work = BLITMARK_DOS_TEST_DIR "/picture";
  const std::string drive = work + "/drive";
  const std::string captures = work + "/captures";
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(drive);
  std::filesystem::create_directories(captures);
  std::filesystem::copy_file(DOS_MARKER_EXE, drive + "/MARKER.EXE");
  // 1400 frames: 20 s of DOSBox's time, in which the square stays where it starts.
  std::ofstream(drive + "/RUN.BAT", std::ios::binary) << "@echo off\r\nMARKER.EXE 1400\r\n";

  x_test::XServer x;
  ASSERT_TRUE(x.running());
  test_support::Child dosbox(
      {.arguments = {BLITMARK_DOSBOX, "--capture", captures, "--timeout", "120", "--folder", drive,
                     "--batch", "RUN.BAT"},
       .environment = test_support::environment_without(
           {"DISPLAY", "SDL_"}, {"DISPLAY=" + x.name(), "SDL_AUDIODRIVER=dummy"})});
  ASSERT_EQ(dosbox.start_error(), 0);
  const Window window = x.wait_for_window("DOSBox", 60000);
  ASSERT_NE(window, 0u);

  // Until the marker's picture is in the window, and then the screenshot, once DOSBox has
  // written it whole.
  ASSERT_TRUE(test_support::wait_until([&] { return shows_the_marker(x.grab(window)); },
                                       picture_wait_ms, look_ms))
      << "the marker's picture never came";
  ASSERT_EQ(x.xdotool({"key", "--window", std::to_string(window), "ctrl+F5"}), 0);
  sim::Frame screenshot;
  test_support::wait_until(
      [&] {
        const std::string path = first_png_in(captures);
        return !path.empty() && (screenshot = test_support::read_png(path)).width != 0;
      },
      picture_wait_ms, look_ms);
  ASSERT_EQ(dosbox.wait(120).value_or(-1), 0) << "DOSBox did not end with the marker's run";
  ASSERT_EQ(screenshot.width, 640u) << "no screenshot of 640 x 480 in " << captures;
  ASSERT_EQ(screenshot.height, 480u);

  const sim::Frame dosbox_picture = halved(screenshot);
  ASSERT_EQ(dosbox_picture.width, 320u) << "a block of four screenshot pixels of two colours";
  const sim::Frame simulated = test_support::read_png(MARKER_PICTURES "/frame-20.png");
  ASSERT_EQ(simulated.width, 320u);
  ASSERT_EQ(simulated.height, 240u);
  // The DAC's colours have six bits a component; each emulator makes them eight in its own way
  // (the simulated PC 24 as 97, DOSBox as 99), so the pictures are compared in the DAC's six.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < simulated.rgb.size(); i += 3) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (simulated.rgb[i + c] >> 2 != dosbox_picture.rgb[i + c] >> 2) {
        ++differing;
        break;
      }
    }
  }
  EXPECT_EQ(differing, 0u) << "pixels that differ between DOSBox's picture and the simulated PC's";
}

}  // namespace

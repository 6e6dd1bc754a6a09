// The helpers the tests read their results with, as the tests rely on them: the bounded wait says
// yes as soon as its question does and no only past its bound, the trace's key bytes are the
// reads of port 0x60 alone, a window's image is read back as the screen it scales, and a
// process's figures are its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support/bounded_wait.h"
#include "test_support/child.h"
#include "test_support/process_status.h"
#include "test_support/trace_keys.h"
#include "test_support/window_picture.h"

namespace {

TEST(TestSupportWait, SaysYesAtTheFirstYesAndNoOnlyPastItsBound) {
  for (const int yes_at : {1, 2, 5}) {
    SCOPED_TRACE(yes_at);
    int asked = 0;
    int between = 0;
    EXPECT_TRUE(
        test_support::wait_until([&] { return ++asked == yes_at; }, 10'000, [&] { ++between; }));
    EXPECT_EQ(asked, yes_at);
    EXPECT_EQ(between, yes_at - 1);
  }
  // Never yes: no before the bound has passed on the host's clock, and no earlier.
  const std::int64_t started_ms = test_support::now_ms();
  int asked = 0;
  EXPECT_FALSE(test_support::wait_until([&] { return ++asked < 0; }, 50, 5));
  EXPECT_GE(test_support::now_ms() - started_ms, 50);
  EXPECT_GE(asked, 2);
}

TEST(TestSupportTraceKeys, AreTheBytesReadFromPort60AloneInTheirOrder) {
  const std::vector<std::string> trace = {
      "10 irq 1 enter",    "12 in 0x60 0x1e 8", "13 in 0x61 0x00 8",          "14 out 0x60 0xf4 8",
      "20 in 0x60 0xe0 8", "21 in 0x60 0x4b 8", "30 dpmi 0x0205 vector=0x09", "40 in 0x60 0x9e 8",
  };
  EXPECT_EQ(test_support::keys_read(trace), "0x1e 0xe0 0x4b 0x9e ");
  const std::vector<test_support::KeyRead> timed = test_support::timed_keys_read(trace);
  ASSERT_EQ(timed.size(), 4u);
  const long long times_us[] = {12, 20, 21, 40};
  const unsigned bytes[] = {0x1e, 0xe0, 0x4b, 0x9e};
  for (std::size_t i = 0; i < timed.size(); ++i) {
    EXPECT_EQ(timed[i].time_us, times_us[i]) << i;
    EXPECT_EQ(timed[i].byte, bytes[i]) << i;
  }
  EXPECT_EQ(test_support::keys_read({}), "");
}

// An image of `width` x `height` whose pixels are `screen`'s scaled up, each screen pixel's edges
// (its first and last rows and columns) blended with its neighbours' as the monitor's scaler may.
x_test::Image scaled(const sim::Frame& screen, int width, int height) {
  const auto block_of = [](int at, unsigned pixels, int size) {
    return unsigned(at) * pixels / unsigned(size);
  };
  x_test::Image image{.width = width, .height = height, .rgb = {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned from_x = block_of(x, screen.width, width);
      const unsigned from_y = block_of(y, screen.height, height);
      const bool edge = x == 0 || block_of(x - 1, screen.width, width) != from_x ||
                        block_of(x + 1, screen.width, width) != from_x || y == 0 ||
                        block_of(y - 1, screen.height, height) != from_y ||
                        block_of(y + 1, screen.height, height) != from_y;
      const sim::Frame::Rgb pixel = edge ? sim::Frame::Rgb{1, 2, 3} : screen.pixel(from_x, from_y);
      image.rgb.insert(image.rgb.end(), {pixel.red, pixel.green, pixel.blue});
    }
  }
  return image;
}

TEST(TestSupportWindowPicture, TheWindowsImageIsTheScreenItScalesEachPixelByItsMiddle) {
  sim::Frame screen{.width = 4, .height = 3, .rgb = {}};
  for (std::uint8_t i = 0; i < 12; ++i) {
    screen.rgb.insert(screen.rgb.end(), {std::uint8_t(20 * i), std::uint8_t(255 - i), 7});
  }
  for (const auto& [width, height] : {std::pair{12, 9}, std::pair{20, 15}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const sim::Frame shown = test_support::screen_in_window(scaled(screen, width, height), 4, 3);
    EXPECT_EQ(test_support::first_pixel_difference(shown, screen), "");
  }
  sim::Frame other = screen;
  other.rgb[(1 * 4 + 2) * 3 + 1] = 0;  // pixel 2, 1
  EXPECT_EQ(test_support::first_pixel_difference(other, screen).substr(0, 12), "pixel 2, 1: ");
}

TEST(TestSupportProcessStatus, SaysTheProcesssOwnFiguresAndChild) {
  EXPECT_EQ(test_support::status_figure(getpid(), "Pid"), long(getpid()));
  EXPECT_GE(test_support::status_figure(getpid(), "Threads"), 1);
  EXPECT_EQ(test_support::status_figure(getpid(), "NoSuchFigure"), -1);
  EXPECT_NE(test_support::memory_map(getpid()).find("libc"), std::string::npos);
  EXPECT_EQ(test_support::first_child(getpid()), 0);
  test_support::Child child({.arguments = {"/bin/sleep", "30"}});
  ASSERT_EQ(child.start_error(), 0);
  EXPECT_EQ(test_support::first_child(getpid()), child.pid());
}

}  // namespace

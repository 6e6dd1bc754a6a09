// The scroller in the monitor's window, under an X server of the test's own: the window shows
// what the screenshot of the frame shows, scaled; keys typed into it reach the program as the
// keyboard's scan codes; closing it ends the program as Ctrl+C would. The monitor's own
// behaviour (which executable starts, what the program says when it cannot start or ends) is
// tested beside the platform's tests, in platform/tests/monitor_process_test.cpp. The machine runs
// in real time here (Clock::Kind::real), so these tests run alone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/display_operations.h"
#include "library/video_modes.h"
#include "platform/interrupt_flag.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "scenes.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "support/scroller_frames.h"
#include "test_support/child.h"
#include "test_support/child_process.h"
#include "test_support/pseudo_terminal_child.h"
#include "test_support/read_file.h"
#include "test_support/real_time_share.h"
#include "test_support/scratch_directory.h"
#include "test_support/test_palette.h"
#include "test_support/video_file.h"
#include "test_support/x_server.h"

namespace {

using test_support::exited_with;
using x_test::Image;

constexpr int window_wait_ms = 15'000;
constexpr int exit_wait_s = 15;
const std::string window_title = "scroller - 320 x 240";

using test_support::read_video;
using test_support::sleep_ms;
using test_support::Video;

// The scroller as a program, on a display, with its trace, standard output and error in a
// directory of its own and, if asked, a pseudo-terminal of its own as its terminal.
struct RunOptions {
  std::string display = {};
  bool window = true;       // BLITMARK_DISPLAY=window
  std::string frames = {};  // empty: until Escape
  bool on_terminal = false;
  std::string program = SCROLLER_EXECUTABLE;
  std::vector<std::string> arguments = {};    // after `frames`
  std::vector<std::string> environment = {};  // BLITMARK_ variables of the test's own
  std::string directory = {};                 // its working directory, if not the test's
};

class Scroller {
 public:
  explicit Scroller(const RunOptions& options) {
    std::vector<std::string> added = {"DISPLAY=" + options.display,
                                      "BLITMARK_TRACE=" + files_.file("trace.txt")};
    added.insert(added.end(), options.environment.begin(), options.environment.end());
    if (options.window) {
      added.emplace_back("BLITMARK_DISPLAY=window");
    }
    const std::vector<std::string> environment =
        test_support::environment_without({"BLITMARK_", "DISPLAY="}, added);
    std::vector<std::string> arguments = {options.program};
    if (!options.frames.empty()) {
      arguments.push_back(options.frames);
    }
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    const int open_flags = O_WRONLY | O_CREAT | O_TRUNC;

    if (options.on_terminal) {
      const int errors =
          open(files_.file("stderr.txt").c_str(), open_flags | O_CLOEXEC, mode_t{0644});
      EXPECT_GE(errors, 0);
      const std::function<int()> execute = test_support::execute(arguments, environment);
      terminal_.emplace(
          [execute, directory = options.directory] {
            return directory.empty() || chdir(directory.c_str()) == 0 ? execute() : 126;
          },
          test_support::PseudoTerminalChild::Options{.error_fd = errors});
      close(errors);
    } else {
      using test_support::Redirection;
      child_.emplace(test_support::ChildOptions{
          .arguments = arguments,
          .environment = environment,
          .redirections = {Redirection::file(STDOUT_FILENO, files_.file("stdout.txt"), open_flags,
                                             0644),
                           Redirection::file(STDERR_FILENO, files_.file("stderr.txt"), open_flags,
                                             0644)},
          .directory = options.directory});
      EXPECT_EQ(child_->start_error(), 0) << options.program;
    }
  }

  // The wait status, or nothing when the program had not ended within `timeout_s` (it is then
  // killed).
  std::optional<int> wait(int timeout_s = exit_wait_s) {
    return terminal_ ? terminal_->wait(timeout_s) : child_->wait(timeout_s);
  }

  termios terminal() const { return terminal_->mode(); }

  std::vector<std::string> trace_lines() const { return lines_in("trace.txt"); }
  // Standard error, without the line that a run which had less than 90% of real time ends with
  // (on a loaded host, as under a parallel test run).
  std::vector<std::string> error_lines() const {
    std::vector<std::string> lines = lines_in("stderr.txt");
    std::erase_if(lines, test_support::is_real_time_share);
    return lines;
  }
  std::string output() const { return test_support::read_file(files_.file("stdout.txt")); }
  std::vector<std::string> output_lines() const { return test_support::lines_of(output()); }
  pid_t pid() const { return terminal_ ? terminal_->pid() : child_->pid(); }

 private:
  std::vector<std::string> lines_in(const std::string& name) const {
    return test_support::lines_of(test_support::read_file(files_.file(name)));
  }

  test_support::ScratchDirectory files_;  // first, so that it outlives the program
  std::optional<test_support::Child> child_;
  std::optional<test_support::PseudoTerminalChild> terminal_;
};

// --- what the window shows -----------------------------------------------------------------

sim::Frame::Rgb rgb_of(std::uint8_t index) {
  return test_support::shown(scroller::palette_colour(index));
}

// The window's image as the screen it shows: the monitor scales the screen, border and picture,
// to the 4:3 window, each screen pixel the same size with its edges blended over one window pixel
// at most; at the window's first size a screen pixel is two window rows and more than two window
// pixels across, so its middle is its own colour.
sim::Frame screen_in_window(const Image& image, unsigned width, unsigned height) {
  sim::Frame screen;
  screen.width = width;
  screen.height = height;
  screen.rgb.assign(std::size_t(width) * height * 3, 0);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const Image::Rgb shown =
          image.pixel(int((2 * x + 1) * unsigned(image.width) / (2 * width)),
                      int((2 * y + 1) * unsigned(image.height) / (2 * height)));
      std::uint8_t* p = &screen.rgb[(std::size_t(y) * width + x) * 3];
      p[0] = shown.red;
      p[1] = shown.green;
      p[2] = shown.blue;
    }
  }
  return screen;
}

// The part of `screen` that `layout` says the mode's picture takes.
sim::Frame picture_part(const sim::Frame& screen, const sim::Screen& layout) {
  sim::Screen shown = layout;
  shown.frame = screen;
  return shown.mode_picture();
}

// The screen of the scroller's 320 x 240 mode as the monitor lays it out, border and picture,
// from the mode's registers here on the stepped clock.
const sim::Screen& scroller_screen_layout() {
  static const sim::Screen layout = [] {
    sim::testing::power_on();
    set_mode_x_240();
    return sim::testing::adapter().render_screen();
  }();
  return layout;
}

// The scroller's frames as the IBM VGA draws them (support/scroller_frames.h), from its first
// frame on, its pan offsets stepped here on the stepped clock: the number of the one that is
// `picture`, or -1 when none up to `limit` is. The window shows frame k as the retrace after it
// began: the page of frame k - 1, still holding its sprite, panned as frame k - 1 down to the line
// that frame k's panning reached and as frame k from there, and the status area of frame k.
// `final`: the picture the adapter goes on showing from the state the scroller leaves after
// frame k: the page it flipped to last, every row at its pan (no program changes the panning in
// the middle of a frame any more), with the sprite it put there for the frame it began.
int frame_shown(const sim::Frame& picture, int limit, bool final = false) {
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

int final_frame_shown(const sim::Frame& picture, int limit) {
  return frame_shown(picture, limit, true);
}

// The pan offset that the status area below the split shows, or -1 when it shows none.
int pan_shown(const sim::Frame& picture) {
  if (picture.width != scroller::view_width ||
      picture.height != scroller::page_rows + scroller::status_rows) {
    return -1;
  }
  for (std::uint32_t pan = 0; pan <= scroller::pan_limit; ++pan) {
    bool same = true;
    for (std::uint32_t row = 0; row < scroller::status_rows && same; ++row) {
      for (std::uint32_t x = 0; x < scroller::view_width && same; ++x) {
        same = picture.pixel(x, scroller::page_rows + row) ==
               rgb_of(scroller::status_colour(pan, x, row));
      }
    }
    if (same) {
      return int(pan);
    }
  }
  return -1;
}

// The share of the landscape's pixels that are white.
double white_share(const sim::Frame& picture) {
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

class ScrollerWindowRealTime : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.running()) << "no Xvfb: scripts/install-dependencies installs it";
    mkdir(SCROLLER_WORK_DIR, 0755);
  }

  // The window's picture at the scroller's size, taken while the program runs.
  sim::Frame picture_of(Window window) {
    const sim::Screen& layout = scroller_screen_layout();
    const Image image = x.grab(window);
    if (image.width == 0 || image.width * 3 != image.height * 4) {
      ADD_FAILURE() << "the window is not 4:3: " << image.width << " x " << image.height;
      return sim::Frame{};
    }
    return picture_part(screen_in_window(image, layout.frame.width, layout.frame.height), layout);
  }

  // The window once the program has drawn its first frame (its status area) into it: until then
  // it shows the mode's cleared memory.
  sim::Frame first_drawn_picture(Window window) {
    for (int waited = 0; waited < window_wait_ms; waited += 5) {
      const sim::Frame picture = picture_of(window);
      if (pan_shown(picture) >= 0) {
        return picture;
      }
      sleep_ms(5);
    }
    return sim::Frame{};
  }

  // Whether the title comes to say that the machine is paused, within the bound.
  bool title_says_paused(Window window) {
    for (int waited = 0; waited < window_wait_ms; waited += 20) {
      if (x.title_of(window).ends_with(" - paused")) {
        return true;
      }
      sleep_ms(20);
    }
    return false;
  }

  // Whether the pan offset shown moves the `way` given (+1 right, -1 left) within the bound,
  // looking from now on: the first step that way counts, steps the other way before it do not
  // (a key takes a frame or two to reach the program).
  bool moves(Window window, int way) {
    int before = pan_shown(first_drawn_picture(window));
    for (int waited = 0; waited < 5000; waited += 5) {
      const int now = pan_shown(picture_of(window));
      if (before >= 0 && now >= 0 && now != before && (now - before) * way > 0) {
        return true;
      }
      if (now >= 0) {
        before = now;
      }
      sleep_ms(5);
    }
    return false;
  }

  void type(Window window, const std::vector<std::string>& keys) {
    ASSERT_EQ(x.xdotool({"windowfocus", "--sync", std::to_string(window)}), 0);
    std::vector<std::string> arguments = {"key", "--clearmodifiers"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    ASSERT_EQ(x.xdotool(arguments), 0);
  }

  x_test::XServer x;
};

TEST_F(ScrollerWindowRealTime, ShowsTheFrameAsItsScreenshotHasItScaledToTheWindow) {
  Scroller program({.display = x.name()});
  const Window window = x.wait_for_window(window_title, window_wait_ms);
  ASSERT_NE(window, 0u) << "no window titled " << window_title;
  int width = 0;
  int height = 0;
  x.size_of(window, width, height);
  // 4:3, two window rows for each of the screen's lines, border and picture (rounded up to a
  // multiple of three).
  EXPECT_EQ(height, int((2 * scroller_screen_layout().frame.height + 2) / 3 * 3));
  EXPECT_EQ(width * 3, height * 4);

  const std::int64_t started_ms = test_support::now_ms();
  // A frame after the first two: the frames before them show the mode's cleared memory and the
  // first page as the program sets the panning up.
  sim::Frame picture = first_drawn_picture(window);
  for (int waited = 0; waited < window_wait_ms && pan_shown(picture) < 2; waited += 5) {
    sleep_ms(5);
    picture = picture_of(window);
  }
  // However long the program has run, it has shown fewer frames than 100 a second.
  const std::int64_t seen_ms = test_support::now_ms();
  type(window, {"Escape"});
  EXPECT_TRUE(exited_with(program.wait(), 0));
  EXPECT_FALSE(x.window_exists(window));

  ASSERT_EQ(picture.width, scroller::view_width);
  ASSERT_EQ(picture.height, scroller::page_rows + scroller::status_rows);
  const int seconds = int((seen_ms - started_ms) / 1000) + 60;
  const std::string seen = std::string(SCROLLER_WORK_DIR) + "/window_seen.png";
  EXPECT_GE(frame_shown(picture, 100 * seconds), 0)
      << "the window shows no frame of the scroller as its screenshot has it; what it showed "
      << "is in " << seen << (sim::write_png(picture, seen.c_str()) ? "" : " (not written)");
}

TEST_F(ScrollerWindowRealTime, KeysTurnTheScrollingFlashTheSkyAndLeave) {
  Scroller program({.display = x.name()});
  const Window window = x.wait_for_window(window_title, window_wait_ms);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(moves(window, +1));  // it starts to the right

  type(window, {"Left"});
  EXPECT_TRUE(moves(window, -1)) << "Left did not turn the scrolling";
  type(window, {"Right"});
  EXPECT_TRUE(moves(window, +1)) << "Right did not turn the scrolling";

  EXPECT_LT(white_share(picture_of(window)), 0.2);
  type(window, {"space"});
  double most_white = 0;
  for (int waited = 0; waited < 5000 && most_white < 0.5; waited += 5) {
    most_white = std::max(most_white, white_share(picture_of(window)));
    sleep_ms(5);
  }
  EXPECT_GE(most_white, 0.5) << "Space did not flash the sky white";

  type(window, {"Escape"});
  EXPECT_TRUE(exited_with(program.wait(), 0));

  // The keys as the program's handler read them from port 0x60: make and break codes, the grey
  // cursor keys after 0xE0.
  std::string read;
  for (const std::string& line : program.trace_lines()) {
    const std::size_t at = line.find(" in 0x60 ");
    if (at != std::string::npos) {
      read += line.substr(at + 9, 4) + " ";
    }
  }
  // Escape's release may come after the program has left on its press.
  const std::string expected = "0xe0 0x4b 0xe0 0xcb 0xe0 0x4d 0xe0 0xcd 0x39 0xb9 0x01 ";
  EXPECT_TRUE(read == expected || read == expected + "0x81 ") << read;
}

// Key bytes read from port 0x60, each with its time in the trace.
struct KeyRead {
  long long time_us = 0;
  unsigned byte = 0;
};

std::vector<KeyRead> keys_read(const std::vector<std::string>& trace) {
  std::vector<KeyRead> keys;
  for (const std::string& line : trace) {
    long long time = 0;
    unsigned byte = 0;
    if (std::sscanf(line.c_str(), "%lld in 0x60 0x%x 8", &time, &byte) == 2) {
      keys.push_back({time, byte});
    }
  }
  return keys;
}

TEST_F(ScrollerWindowRealTime, AHeldKeySendsItsMakeCodeAgainAfterTheTypematicDelay) {
  Scroller program({.display = x.name()});
  const Window window = x.wait_for_window(window_title, window_wait_ms);
  ASSERT_NE(window, 0u);
  ASSERT_GE(pan_shown(first_drawn_picture(window)), 0);  // the window has taken its first frames
  ASSERT_EQ(x.xdotool({"windowfocus", "--sync", std::to_string(window)}), 0);
  ASSERT_EQ(x.xdotool({"keydown", "a"}), 0);
  sleep_ms(1500);
  ASSERT_EQ(x.xdotool({"keyup", "a"}), 0);
  type(window, {"Escape"});
  ASSERT_TRUE(exited_with(program.wait(), 0));

  // A (0x1E) down, again and again while held, then up once (0x9E); Escape after it.
  std::vector<KeyRead> makes;
  std::vector<KeyRead> breaks;
  for (const KeyRead& key : keys_read(program.trace_lines())) {
    if (key.byte == 0x1E) {
      EXPECT_TRUE(breaks.empty()) << "a make code after the break";
      makes.push_back(key);
    } else if (key.byte == 0x9E) {
      breaks.push_back(key);
    }
  }
  ASSERT_GE(makes.size(), 2u) << "no repeat while the key was held for 1.5 s";
  ASSERT_EQ(breaks.size(), 1u);
  // The first repeat waits for the delay of 500 ms (less what the first make's delivery may
  // have been late), and no more repeats come than 10.9 a second after it, give or take two.
  EXPECT_GE(makes[1].time_us - makes[0].time_us, 400'000);
  const double held_s = double(breaks[0].time_us - makes[0].time_us) / 1e6;
  EXPECT_LE(double(makes.size() - 1), (held_s - 0.5) * 10.9 + 3);
}

TEST_F(ScrollerWindowRealTime, ClosingTheWindowEndsTheProgramAsCtrlCDoesWithTheTerminalPutBack) {
  Scroller program({.display = x.name(), .on_terminal = true});
  const Window window = x.wait_for_window(window_title, window_wait_ms);
  ASSERT_NE(window, 0u);
  // The program's keyboard handler holds vector 9: its terminal is raw.
  EXPECT_TRUE(test_support::raw(program.terminal())) << program.terminal().c_lflag;

  x.request_close(window);
  const std::optional<int> status = program.wait();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGINT);
  EXPECT_TRUE(test_support::cooked(program.terminal())) << program.terminal().c_lflag;
  // The monitor ends when it sees the program gone, a moment after it: its window goes with it.
  EXPECT_TRUE(
      test_support::wait_until([&] { return !x.window_exists(window); }, window_wait_ms, 10))
      << "the window stayed after the program ended";
}

TEST_F(ScrollerWindowRealTime, WithoutTheVariableNoWindowOpens) {
  Scroller program({.display = x.name(), .window = false, .frames = "60"});
  EXPECT_TRUE(x.no_window_for("scroller", 1000));
  EXPECT_TRUE(exited_with(program.wait(), 0));
  EXPECT_TRUE(program.error_lines().empty());
}

// --- the monitor's process ------------------------------------------------------------------

// A figure of /proc/<pid>/status, such as VmRSS (in kB) or Threads.
long status_figure(pid_t pid, const std::string& name) {
  for (const std::string& line : test_support::lines_of(
           test_support::read_file("/proc/" + std::to_string(pid) + "/status"))) {
    if (line.starts_with(name + ":")) {
      return std::atol(line.c_str() + name.size() + 1);
    }
  }
  return -1;
}

struct ProcessFigures {
  long resident_kb = -1;
  long threads = -1;
};

ProcessFigures figures_of(pid_t pid) {
  return {status_figure(pid, "VmRSS"), status_figure(pid, "Threads")};
}

TEST_F(ScrollerWindowRealTime, TheWindowIsAnotherProcessAndTheProgramHoldsNothingOfTheDisplay) {
  // The same program without a window, for what its process is then.
  ProcessFigures alone;
  {
    Scroller program({.display = x.name(), .window = false, .frames = "120"});
    sleep_ms(1000);
    alone = figures_of(program.pid());
    ASSERT_TRUE(exited_with(program.wait(), 0));
  }

  Scroller program({.display = x.name()});
  const Window window = x.wait_for_window(window_title, window_wait_ms);
  ASSERT_NE(window, 0u);
  ASSERT_GE(pan_shown(first_drawn_picture(window)), 0);
  const pid_t owner = x.owner_of(window);
  EXPECT_GT(owner, 0);
  EXPECT_NE(owner, program.pid());
  const std::string maps =
      test_support::read_file("/proc/" + std::to_string(program.pid()) + "/maps");
  for (const char* library :
       {"libSDL2", "libX11", "libxcb", "libGL", "libEGL", "libLLVM", "libavcodec", "libdbus"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is in the program's process";
  }
  const ProcessFigures shown = figures_of(program.pid());
  // One thread more than without the window, the one that hears the monitor; and no more memory
  // than the frames it shares with it (16 records of some 150 KB used: the beam's fetch of 496
  // lines) and a margin for the allocator's arenas.
  EXPECT_EQ(shown.threads, alone.threads + 1);
  EXPECT_LT(shown.resident_kb, alone.resident_kb + 8 * 1024);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(shown.resident_kb, 40 * 1024);
#endif
  type(window, {"Escape"});
  EXPECT_TRUE(exited_with(program.wait(), 0));
}

TEST_F(ScrollerWindowRealTime, TheXServerKilledMidRunCostsNoMeasurement) {
  Scroller program({.display = x.name(), .frames = "", .program = BLITMARK_EXECUTABLE});
  ASSERT_NE(x.wait_for_window("blitmark - 320 x 200", window_wait_ms), 0u);
  const std::string display = x.name();
  x.kill_server();
  // The measurement goes on to its report, as it would have without a window.
  EXPECT_TRUE(exited_with(program.wait(60), 0));
  const std::vector<std::string> output = program.output_lines();
  const auto says = [&output](const std::string& text) {
    for (const std::string& line : output) {
      if (line.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(says("were written to video memory")) << program.output();
  EXPECT_TRUE(says("were read from video memory"));
  const std::vector<std::string> errors = program.error_lines();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "blitmark: no window on display " + display +
                           " from now on: the X server closed the connection; the program runs "
                           "on without it");
}

// --- the capture and the host keys ----------------------------------------------------------

// A capture's frame of every scan line at the mode's own size: the first line of each pair.
sim::Frame first_line_of_each_pair(const sim::Frame& lines) {
  sim::Frame picture;
  picture.width = lines.width;
  picture.height = lines.height / 2;
  for (unsigned y = 0; y < picture.height; ++y) {
    const auto row = lines.rgb.begin() + long(std::size_t(2 * y) * lines.width * 3);
    picture.rgb.insert(picture.rgb.end(), row, row + long(lines.width) * 3);
  }
  return picture;
}

// The refresh rate of the 320 x 240 mode: the 25.175 MHz dot clock over 800 dots by 527 lines.
constexpr double mode_x_240_rate = 25'175'000.0 / (800.0 * 527.0);

// Whether `frames` are the scroller's displayed frames one after the other: after at most two of
// the start-up (the mode's cleared memory, the first page), every frame is the scroller's next
// one or, when the program was late for a retrace, the same again. A frame for which the program
// was so late that its writes fell on other lines than the model above draws may be no frame the
// model names; at most two such, each between the frames before and after it. "" or what is
// wrong; `last` the scroller's frame that the last one is.
std::string scroller_sequence_fault(const std::vector<sim::Frame>& frames, int& last) {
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

TEST_F(ScrollerWindowRealTime, TheCaptureHoldsEveryFrameLosslesslyAtTheModesRate) {
  struct Case {
    const char* file;
    const char* codec;
    bool window;
  };
  for (const Case& c : {Case{"run.mkv", "ffv1", false}, Case{"run.avi", "zmbv", true}}) {
    const test_support::ScratchDirectory scratch;
    const std::string directory = scratch.path().string();
    const std::string path = directory + "/" + c.file;
    Scroller program({.display = x.name(),
                      .window = c.window,
                      .frames = "120",
                      .environment = {"BLITMARK_CAPTURE=" + path}});
    ASSERT_TRUE(exited_with(program.wait(), 0)) << c.file;
    // Written whole by the time the program has ended, under its own name, and the text screen
    // the scroller ends on in a file of its own after it.
    const std::string text_file = c.file[4] == 'm' ? "run-2.mkv" : "run-2.avi";
    std::vector<std::string> names{c.file, text_file};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(scratch.names(), names);
    const Video video = read_video(path);
    EXPECT_EQ(video.codec, c.codec);
    EXPECT_NEAR(video.rate, mode_x_240_rate, 0.001) << c.file;
    // Every scan line, shown as a monitor's 4:3.
    EXPECT_EQ(video.display_aspect, "4:3") << c.file;
    // The 120 frames the scroller drew, and the start-up frames before them: a frame shown
    // twice when the program was late for a retrace, none left out.
    ASSERT_GE(video.frames.size(), 120u) << c.file;
    std::vector<sim::Frame> pictures;
    for (const sim::Frame& frame : video.frames) {
      ASSERT_EQ(frame.height, 480u) << c.file;
      pictures.push_back(first_line_of_each_pair(frame));
    }
    // The last frame is the picture the adapter goes on showing from the state the scroller
    // left: its last page flipped to, as no frame of its run drew it.
    const int final_frame = final_frame_shown(pictures.back(), int(pictures.size()) + 4);
    EXPECT_GE(final_frame, 120) << c.file;
    pictures.pop_back();
    int last = -1;
    EXPECT_EQ(scroller_sequence_fault(pictures, last), "") << c.file;
    EXPECT_GE(last, 119) << c.file;
    EXPECT_GT(final_frame, last) << c.file;
    const std::vector<std::string> errors = program.error_lines();
    ASSERT_EQ(errors.size(), 2u) << c.file;
    EXPECT_EQ(errors[0], "blitmark: capture " + path + ": " + std::to_string(video.frames.size()) +
                             " frames of 320 x 480 at 59.71 Hz");
    EXPECT_EQ(errors[1], "blitmark: capture " + directory + "/" + text_file +
                             ": 1 frame of 720 x 400 at 70.09 Hz");
  }
}

// A double-buffered program's screenshot at exit is the picture the adapter shows from the state
// the program left, as the capture's last frame is: the scroller draws each frame into the page
// not on display and flips to it, and leaves just after the flip, which the adapter shows from
// the next frame on (a frame the beam had not begun to draw when the program ended).
TEST(ScrollerCaptureVariable, TheScreenshotAtExitIsTheCapturesLastFrame) {
  const test_support::ScratchDirectory scratch;
  const std::string directory = scratch.path().string();
  Scroller program({.window = false,
                    .frames = "40",
                    .environment = {"BLITMARK_CAPTURE=" + directory + "/run.mkv",
                                    "BLITMARK_SCREENSHOT=" + directory + "/last.png"}});
  ASSERT_TRUE(exited_with(program.wait(), 0));
  const Video video = read_video(directory + "/run.mkv");
  const Video screenshot = read_video(directory + "/last.png");
  ASSERT_FALSE(video.frames.empty());
  ASSERT_EQ(screenshot.frames.size(), 1u);
  EXPECT_EQ(first_line_of_each_pair(video.frames.back()).rgb, screenshot.frames[0].rgb);
  EXPECT_GE(final_frame_shown(screenshot.frames[0], 100), 0) << "the screenshot is no frame";
}

// Key bytes the program read from port 0x60, in order, as "0x1d 0x3f ...".
std::string keys_read_text(const std::vector<std::string>& trace) {
  std::string read;
  for (const std::string& line : trace) {
    const std::size_t at = line.find(" in 0x60 ");
    if (at != std::string::npos) {
      read += line.substr(at + 9, 4) + " ";
    }
  }
  return read;
}

TEST_F(ScrollerWindowRealTime, HostKeysAreTheWindowsAndNeverReachTheProgram) {
  const test_support::ScratchDirectory scratch;
  const std::string directory = scratch.path().string();
  Scroller program({.display = x.name(), .directory = directory});
  const Window window = x.wait_for_window(window_title, window_wait_ms);
  ASSERT_NE(window, 0u);
  ASSERT_GE(pan_shown(first_drawn_picture(window)), 0);
  // The screenshot is to show a frame of the scrolling, past the start-up picture, which a
  // loaded host may show for a while: the machine's time is the time the program runs.
  bool scrolling = false;
  for (int waited = 0; waited < window_wait_ms && !scrolling; waited += 5) {
    scrolling = pan_shown(picture_of(window)) > 0;
    sleep_ms(5);
  }
  ASSERT_TRUE(scrolling);

  // Ctrl+F5: a screenshot at the mode's size, under a name of its own, said on standard error.
  type(window, {"ctrl+F5"});
  const std::string shot = directory + "/scroller-1.png";
  bool written = false;
  for (int waited = 0; waited < window_wait_ms && !written; waited += 20) {
    written = scratch.names() == std::vector<std::string>{"scroller-1.png"};
    sleep_ms(20);
  }
  ASSERT_TRUE(written);
  const Video screenshot = read_video(shot);
  ASSERT_EQ(screenshot.frames.size(), 1u);
  EXPECT_GE(frame_shown(screenshot.frames[0], 100'000), 0) << "the screenshot is no frame";

  type(window, {"Escape"});
  ASSERT_TRUE(exited_with(program.wait(), 0));
  EXPECT_EQ(program.error_lines(), std::vector<std::string>{"blitmark: screenshot scroller-1.png"});
  // The program saw Ctrl go down and up, and nothing of F5: Ctrl, Ctrl up, Escape.
  const std::string read = keys_read_text(program.trace_lines());
  EXPECT_TRUE(read == "0x1d 0x9d 0x01 " || read == "0x1d 0x9d 0x01 0x81 ") << read;
}

// BLITMARK_CAPTURE_DIR names the folder of the host keys' files: Ctrl+F5's screenshot goes there,
// not to the current directory, and the window's title says for a moment what was written.
TEST_F(ScrollerWindowRealTime, CtrlF5WritesIntoTheCaptureFolderAndTheTitleSaysSo) {
  const test_support::ScratchDirectory scratch;
  const std::string directory = scratch.path().string();
  const std::string folder = directory + "/shots";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  Scroller program({.display = x.name(),
                    .environment = {"BLITMARK_CAPTURE_DIR=" + folder},
                    .directory = directory});
  const Window window = x.wait_for_window(window_title, window_wait_ms);
  ASSERT_NE(window, 0u);
  ASSERT_GE(pan_shown(first_drawn_picture(window)), 0);

  type(window, {"ctrl+F5"});
  const std::string shot = folder + "/scroller-1.png";
  bool noticed = false;
  for (int waited = 0; waited < window_wait_ms && !noticed; waited += 20) {
    noticed = x.title_of(window).ends_with(" - screenshot " + shot);
    sleep_ms(20);
  }
  EXPECT_TRUE(noticed) << "the title says " << x.title_of(window);
  ASSERT_TRUE(std::filesystem::exists(shot));
  EXPECT_EQ(read_video(shot).frames.size(), 1u);
  EXPECT_EQ(scratch.names(), std::vector<std::string>{"shots"}) << "a file in the current folder";

  type(window, {"Escape"});
  ASSERT_TRUE(exited_with(program.wait(), 0));
  EXPECT_EQ(program.error_lines(), std::vector<std::string>{"blitmark: screenshot " + shot});
}

// Ctrl+F5's screenshot takes a name that nothing has, and is never written through a link that
// another user planted in the directory (here at the name that its temporary file once had, which
// anyone could foresee from the monitor's process number). Its name is said as other names are:
// quoted, when the program's name holds a control byte.
TEST_F(ScrollerWindowRealTime, CtrlF5WritesNoFileThroughAPlantedLinkAndSaysItsNameQuoted) {
  const test_support::ScratchDirectory scratch;
  const std::string directory = scratch.path().string();
  const std::string name = "scroller\x1b";
  const std::string program = directory + "/" + name;
  std::filesystem::copy_file(SCROLLER_EXECUTABLE, program);
  Scroller run({.display = x.name(), .program = program, .directory = directory});
  const Window window = x.wait_for_window(name + " - 320 x 240", window_wait_ms);
  ASSERT_NE(window, 0u);
  const pid_t monitor = x.owner_of(window);
  ASSERT_GT(monitor, 0);
  std::ofstream(directory + "/victim") << "not a picture";
  const std::string planted = "." + name + "-" + std::to_string(monitor) + ".png.part";
  ASSERT_EQ(symlink("victim", (directory + "/" + planted).c_str()), 0);
  ASSERT_GE(pan_shown(first_drawn_picture(window)), 0);

  type(window, {"ctrl+F5"});
  const std::string shot = name + "-1.png";
  bool written = false;
  for (int waited = 0; waited < window_wait_ms && !written; waited += 20) {
    written = std::filesystem::exists(directory + "/" + shot);
    sleep_ms(20);
  }
  ASSERT_TRUE(written);
  type(window, {"Escape"});
  ASSERT_TRUE(exited_with(run.wait(), 0));
  EXPECT_EQ(run.error_lines(),
            std::vector<std::string>{"blitmark: screenshot \"scroller\\x1b-1.png\""});
  EXPECT_EQ(test_support::read_file(directory + "/victim"), "not a picture");
  EXPECT_EQ(read_video(directory + "/" + shot).frames.size(), 1u);
  std::vector<std::string> expected = {planted, name, shot, "victim"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(scratch.names(), expected);
}

TEST_F(ScrollerWindowRealTime, AltEnterTurnsFullscreenOnAndOffAndNeverReachesTheProgram) {
  // Fullscreen is the window manager's to grant, as on a desktop.
  ASSERT_TRUE(x.start_window_manager()) << "no openbox: scripts/install-dependencies installs it";
  Scroller program({.display = x.name()});
  const Window window = x.wait_for_window(window_title, window_wait_ms);
  ASSERT_NE(window, 0u);
  ASSERT_GE(pan_shown(first_drawn_picture(window)), 0);
  struct Step {
    int width;
    int height;
  };
  // The X server's screen, then the window's first size (twice the screen's lines, 4:3).
  const int first_height = int((2 * scroller_screen_layout().frame.height + 2) / 3 * 3);
  for (const Step& step : {Step{1600, 1200}, Step{first_height / 3 * 4, first_height}}) {
    type(window, {"alt+Return"});
    int width = 0;
    int height = 0;
    for (int waited = 0; waited < window_wait_ms && width != step.width; waited += 20) {
      sleep_ms(20);
      x.size_of(window, width, height);
    }
    EXPECT_EQ(width, step.width);
    EXPECT_EQ(height, step.height);
  }
  type(window, {"Escape"});
  ASSERT_TRUE(exited_with(program.wait(), 0));
  const std::string read = keys_read_text(program.trace_lines());
  EXPECT_TRUE(read == "0x38 0xb8 0x38 0xb8 0x01 " || read == "0x38 0xb8 0x38 0xb8 0x01 0x81 ")
      << read;
}

TEST_F(ScrollerWindowRealTime, CtrlF11WhilePausedStepsOneFrameAPressAndTheTitleSaysWhich) {
  Scroller program({.display = x.name()});
  const Window window = x.wait_for_window(window_title, window_wait_ms);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(moves(window, +1));
  type(window, {"alt+Pause"});
  ASSERT_TRUE(title_says_paused(window)) << x.title_of(window);
  sleep_ms(200);
  int pan = pan_shown(picture_of(window));
  ASSERT_GE(pan, 0);

  // Each press: one frame more, so the scroller's pan one pixel on, and the title names it.
  std::uint64_t frame = 0;
  for (int press = 1; press <= 3; ++press) {
    const std::string title_before = x.title_of(window);
    type(window, {"ctrl+F11"});
    std::string title = title_before;
    for (int waited = 0; waited < window_wait_ms && title == title_before; waited += 20) {
      sleep_ms(20);
      title = x.title_of(window);
    }
    const std::size_t at = title.rfind(", frame ");
    ASSERT_NE(at, std::string::npos) << title;
    const std::uint64_t stepped_to = std::stoull(title.substr(at + 8));
    if (frame != 0) {
      EXPECT_EQ(stepped_to, frame + 1) << title;
    }
    frame = stepped_to;
    sleep_ms(100);  // the title comes with the frame; the window shows it at once
    const int now = pan_shown(picture_of(window));
    EXPECT_EQ(std::abs(now - pan), 1) << "press " << press << ": from " << pan << " to " << now;
    pan = now;
  }
  // And it stands still between the presses.
  sleep_ms(500);
  EXPECT_EQ(pan_shown(picture_of(window)), pan);

  type(window, {"alt+Pause"});
  EXPECT_TRUE(moves(window, +1) || moves(window, -1)) << "the machine did not go on";
  type(window, {"Escape"});
  EXPECT_TRUE(exited_with(program.wait(), 0));
  // The program saw nothing of F11 (0x57).
  EXPECT_EQ(keys_read_text(program.trace_lines()).find("0x57"), std::string::npos);
}

TEST_F(ScrollerWindowRealTime, AltPauseStopsTheMachineUntilPressedAgainAndTheTitleSaysSo) {
  Scroller program({.display = x.name()});
  const Window window = x.wait_for_window(window_title, window_wait_ms);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(moves(window, +1));

  type(window, {"alt+Pause"});
  ASSERT_TRUE(title_says_paused(window)) << x.title_of(window);
  // Standing still: the picture a moment after the title said so is the picture a second on.
  sleep_ms(200);
  const int held = pan_shown(picture_of(window));
  sleep_ms(1000);
  EXPECT_EQ(pan_shown(picture_of(window)), held);

  type(window, {"alt+Pause"});
  EXPECT_TRUE(moves(window, +1) || moves(window, -1)) << "the machine did not go on";
  EXPECT_FALSE(x.title_of(window).ends_with(" - paused"));
  type(window, {"Escape"});
  EXPECT_TRUE(exited_with(program.wait(), 0));
  const std::vector<std::string> trace = program.trace_lines();
  // The program saw Alt go down and up, and nothing of Pause.
  const std::string read = keys_read_text(trace);
  EXPECT_EQ(read.find("0xe1"), std::string::npos) << read;
  // Machine time stood still for the 1.2 s or more of the pause: the trace, stamped with it, has
  // no gap of half that between two lines (a frame of the scroller's makes some every 17 ms).
  long long before = -1;
  long long largest_gap_us = 0;
  for (const std::string& line : trace) {
    const long long at = std::atoll(line.c_str());
    if (before >= 0) {
      largest_gap_us = std::max(largest_gap_us, at - before);
    }
    before = at;
  }
  EXPECT_LT(largest_gap_us, 600'000);
}

// Alt+F12 runs the machine unpaced, as fast as the host can, and paced again: the title's speed
// says "max" meanwhile, and the key never reaches the program.
TEST_F(ScrollerWindowRealTime, AltF12RunsTheMachineUnpacedAndPacedAgainAndTheTitleSaysSo) {
  Scroller program({.display = x.name()});
  const Window window = x.wait_for_window(window_title, window_wait_ms);
  ASSERT_NE(window, 0u);
  ASSERT_GE(pan_shown(first_drawn_picture(window)), 0);
  const auto title_until = [&](bool unpaced) {
    std::string title = x.title_of(window);
    for (int waited = 0;
         waited < window_wait_ms && (title.find(" - max") != std::string::npos) != unpaced;
         waited += 20) {
      sleep_ms(20);
      title = x.title_of(window);
    }
    return title;
  };
  type(window, {"alt+F12"});
  const std::string unpaced = title_until(true);
  EXPECT_NE(unpaced.find(" - max"), std::string::npos) << unpaced;
  type(window, {"alt+F12"});
  const std::string paced = title_until(false);
  EXPECT_EQ(paced.find(" - max"), std::string::npos) << paced;
  type(window, {"Escape"});
  ASSERT_TRUE(exited_with(program.wait(), 0));
  const std::string read = keys_read_text(program.trace_lines());
  EXPECT_EQ(read.find("0x58"), std::string::npos) << read;  // F12's make code
  EXPECT_NE(read.find("0x01 "), std::string::npos) << read;
}

TEST_F(ScrollerWindowRealTime, TheTitleNamesTheProgramTheModeTheMachineAndItsSpeed) {
  Scroller program({.display = x.name()});
  const Window window = x.wait_for_window(window_title, window_wait_ms);
  ASSERT_NE(window, 0u);
  const std::string profile = sim::find_machine_profile(nullptr)->name;
  std::string title;
  int speed = -1;
  for (int waited = 0; waited < window_wait_ms && speed < 0; waited += 50) {
    title = x.title_of(window);
    const std::string start = window_title + " - " + profile + " - ";
    if (title.starts_with(start) && title.ends_with("%")) {
      speed = std::atoi(title.c_str() + start.size());
    }
    sleep_ms(50);
  }
  ASSERT_GE(speed, 0) << title;
  // The machine in real time runs at about real time; a loaded host may slow it, never speed it.
  EXPECT_LE(speed, 110) << title;
  EXPECT_GE(speed, 10) << title;
  type(window, {"Escape"});
  EXPECT_TRUE(exited_with(program.wait(), 0));
}

TEST_F(ScrollerWindowRealTime, CtrlPauseIsBreakAltPrintScreenIsSysRqAndHeldKeysGoUpWithTheFocus) {
  Scroller program({.display = x.name()});
  const Window window = x.wait_for_window(window_title, window_wait_ms);
  ASSERT_NE(window, 0u);
  ASSERT_GE(pan_shown(first_drawn_picture(window)), 0);
  type(window, {"ctrl+Pause", "alt+Print"});
  // A held key, and the focus taken by another window: the key goes up for the PC.
  ASSERT_EQ(x.xdotool({"keydown", "b"}), 0);
  const Window other = x.make_window();
  ASSERT_EQ(x.xdotool({"windowfocus", "--sync", std::to_string(other)}), 0);
  ASSERT_EQ(x.xdotool({"keyup", "b"}), 0);
  type(window, {"Escape"});
  ASSERT_TRUE(exited_with(program.wait(), 0));
  const std::string read = keys_read_text(program.trace_lines());
  // Ctrl, Break, Ctrl up; Alt, SysRq down, and its release, which is SysRq's whether or not Alt
  // went up first; B, and its release as the focus went; Escape.
  const std::string break_key = "0x1d 0xe0 0x46 0xe0 0xc6 0x9d ";
  const std::string rest = "0x30 0xb0 0x01 ";
  bool as_a_pc = false;
  for (const std::string sysrq : {"0x38 0x54 0xd4 0xb8 ", "0x38 0x54 0xb8 0xd4 "}) {
    for (const std::string escape_up : {"", "0x81 "}) {
      as_a_pc = as_a_pc || read == break_key + sysrq + rest + escape_up;
    }
  }
  EXPECT_TRUE(as_a_pc) << read;
}

// Where the window's screen differs from `screen`, the adapter's own: "" or the first pixel.
std::string screen_difference(const sim::Frame& shown, const sim::Frame& screen) {
  for (unsigned y = 0; y < screen.height; ++y) {
    for (unsigned x = 0; x < screen.width; ++x) {
      const sim::Frame::Rgb seen = shown.pixel(x, y);
      const sim::Frame::Rgb expected = screen.pixel(x, y);
      if (!(seen == expected)) {
        return "screen pixel " + std::to_string(x) + ", " + std::to_string(y) + ": " +
               std::to_string(seen.red) + " " + std::to_string(seen.green) + " " +
               std::to_string(seen.blue) + " for " + std::to_string(expected.red) + " " +
               std::to_string(expected.green) + " " + std::to_string(expected.blue);
      }
    }
  }
  return "";
}

// Whether `seen` comes to hold within window_wait_ms of the host's time, while the machine in
// this process runs. Its time is made of its processor's operations, so a test that waits for it
// to show a frame halts the processor, as a program that waits does: machine time runs on, paced
// to the host's clock, to the next interrupt. A sleep would stop the machine with the test, its
// time moved on only by the spin checks of the test's own processor time, which the X server's
// round trips take little of and a loaded host gives less.
bool machine_runs_until(const std::function<bool()>& seen) {
  return test_support::wait_until(seen, window_wait_ms, [] { platform::wait_for_interrupt(); });
}

// The monitor inside this process: mode 13h and its border stretched to the 4:3 window, the
// border in the overscan colour (colour 0, which flash_colour_zero lights); the window stays when
// text comes back, under the text mode's title.
TEST_F(ScrollerWindowRealTime, Mode13hFillsTheWindowWithItsBorderAndTextKeepsIt) {
  setenv("DISPLAY", x.name().c_str(), 1);
  sim::testing::power_on({.clock = sim::Clock::Kind::real, .monitor_window = true});
  platform::bios_set_video_mode(0x13);
  for (std::uint32_t y = 0; y < 200; ++y) {
    for (std::uint32_t x_ = 0; x_ < 320; ++x_) {
      platform::window_store8(platform::video_window_base + 320 * y + x_,
                              static_cast<std::uint8_t>((x_ / 8 + y / 5) % 16));
    }
  }
  Window window = 0;
  machine_runs_until([&] { return (window = x.find_window("scroller_window_test - 320 x 200")); });
  ASSERT_NE(window, 0u);
  for (const std::uint8_t flash : {0, 1}) {
    flash_colour_zero(flash);
    // Mode 13h's screen, every scan line: eight pixels of border on the left, eight lines above
    // and six below (the CRT controller's blanking); the border black, or white while colour 0
    // flashes.
    const sim::Screen screen = sim::testing::adapter().render_screen();
    ASSERT_EQ(screen.frame.width, 328u);
    ASSERT_EQ(screen.frame.height, 414u);
    const sim::Frame::Rgb border = flash != 0 ? sim::Frame::Rgb{255, 255, 255} : sim::Frame::Rgb{};
    EXPECT_EQ(screen.frame.pixel(0, 0), border);
    EXPECT_EQ(screen.frame.pixel(327, 413), border);
    // The window shows the last write from the first retrace after it, which comes a frame or
    // two from now.
    const auto mismatch = [&screen](const Image& image) -> std::string {
      if (image.width != 1104 || image.height != 828) {  // twice mode 13h's 414 lines, 4:3
        return "a window of " + std::to_string(image.width) + " x " + std::to_string(image.height);
      }
      return screen_difference(screen_in_window(image, 328, 414), screen.frame);
    };
    std::string fault;
    machine_runs_until([&] { return (fault = mismatch(x.grab(window))).empty(); });
    EXPECT_EQ(fault, "") << "colour 0 flashing: " << int(flash);
  }

  platform::bios_set_video_mode(0x03);
  EXPECT_TRUE(machine_runs_until([&] {
    return x.find_window("scroller_window_test - 80 x 25 text") == window;
  })) << "the window did not show the text mode";
  sim::testing::power_on();
  unsetenv("DISPLAY");
}

}  // namespace

// The scroller in the monitor's window, under an X server of the test's own: the window shows
// what the screenshot of the frame shows, scaled; keys typed into it reach the program as the
// keyboard's scan codes; closing it ends the program as Ctrl+C would. The monitor's own
// behaviour (which executable starts, what the program says when it cannot start or ends) is
// tested beside the platform's tests, in platform/tests/monitor_start_test.cpp and the monitor's
// other process tests there. The machine runs in real time here (Clock::Kind::real), so these
// tests run alone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "support/scroller_pictures.h"
#include "test_support/bounded_wait.h"
#include "test_support/child.h"
#include "test_support/process_status.h"
#include "test_support/pseudo_terminal_child.h"
#include "test_support/read_file.h"
#include "test_support/real_time_share.h"
#include "test_support/scratch_directory.h"
#include "test_support/trace_keys.h"
#include "test_support/video_file.h"
#include "test_support/window_picture.h"
#include "test_support/x_server.h"

namespace {

using scroller_pictures::final_frame_shown;
using scroller_pictures::frame_shown;
using scroller_pictures::pan_shown;
using scroller_pictures::white_share;
using test_support::exited_with;
using test_support::keys_read;
using test_support::read_video;
using test_support::sleep_ms;
using test_support::Video;

// What a test looks for in the window comes within this much of the host's time, or never: a
// frame takes 17 ms and the monitor's start a second or two, so the bound is for a fault, far
// beyond what a loaded host takes, and short of ctest's.
constexpr int window_wait_ms = 15'000;
// Between two looks at the window's picture, which changes every frame.
constexpr int picture_look_ms = 5;
// Between two looks at what changes once (the title, the window's size, a file).
constexpr int change_look_ms = 20;
constexpr int exit_wait_s = 15;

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

// --- the fixture ------------------------------------------------------------------------------

class ScrollerWindowRealTime : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.running()) << "no Xvfb: scripts/install-dependencies installs it";
    mkdir(SCROLLER_WORK_DIR, 0755);
  }

  // Starts the program in its window on this server (the scroller, or the copy `options` names)
  // and waits until the window, found by the program's name, shows its first frame (its status
  // area): until then the window shows the mode's cleared memory.
  void show(RunOptions options = {}) {
    options.display = x.name();
    started_ms = test_support::now_ms();
    program.emplace(options);
    const std::string title =
        std::filesystem::path(options.program).filename().string() + " - 320 x 240";
    window = x.wait_for_window(title, window_wait_ms);
    ASSERT_NE(window, 0u) << "no window titled " << title;
    ASSERT_GE(pan_shown(first_drawn_picture()), 0) << "the window showed no frame of the scroller";
  }

  // Whether `done` comes to say yes within the bound, asked every `look_ms`.
  static bool comes(const std::function<bool()>& done, int look_ms) {
    return test_support::wait_until(done, window_wait_ms, look_ms);
  }

  // The window's picture at the scroller's size, now.
  sim::Frame picture() {
    const x_test::Image image = x.grab(window);
    if (image.width == 0 || image.width * 3 != image.height * 4) {
      ADD_FAILURE() << "the window is not 4:3: " << image.width << " x " << image.height;
      return sim::Frame{};
    }
    return test_support::mode_picture_in_window(image, scroller_pictures::screen_layout());
  }

  // The window's picture once it shows a frame of the scroller's; an empty one when it does not
  // within the bound.
  sim::Frame first_drawn_picture() {
    sim::Frame shown;
    const bool drawn = comes([&] { return pan_shown(shown = picture()) >= 0; }, picture_look_ms);
    return drawn ? shown : sim::Frame{};
  }

  std::string title() { return x.title_of(window); }

  // Whether the title comes to say that the machine is paused.
  bool title_says_paused() {
    return comes([&] { return title().ends_with(" - paused"); }, change_look_ms);
  }

  // Whether the pan offset shown moves the `way` given (+1 right, -1 left), looking from now on:
  // the first step that way counts, steps the other way before it do not (a key takes a frame or
  // two to reach the program).
  bool moves(int way) {
    int before = pan_shown(first_drawn_picture());
    return comes(
        [&] {
          const int now = pan_shown(picture());
          const bool moved = before >= 0 && now >= 0 && now != before && (now - before) * way > 0;
          if (now >= 0) {
            before = now;
          }
          return moved;
        },
        picture_look_ms);
  }

  void type(const std::vector<std::string>& keys) { ASSERT_TRUE(x.type(window, keys)); }

  x_test::XServer x;
  // What show() started and found; the program ends (killed, if still running) before the server.
  std::optional<Scroller> program;
  Window window = 0;
  std::int64_t started_ms = 0;  // the host's clock when the program started
};

// The scroller shown in its window as it starts, as most cases begin.
class ScrollerShownRealTime : public ScrollerWindowRealTime {
 protected:
  void SetUp() override {
    ScrollerWindowRealTime::SetUp();
    if (!HasFatalFailure()) {
      show();
    }
  }
};

// The window's first size: two window rows for each of the screen's lines, border and picture,
// rounded up to a multiple of three so that it is 4:3 in whole pixels.
int first_window_height() {
  return int((2 * scroller_pictures::screen_layout().frame.height + 2) / 3 * 3);
}

// --- what the window shows, and the keys typed into it ---------------------------------------

TEST_F(ScrollerShownRealTime, ShowsTheFrameAsItsScreenshotHasItScaledToTheWindow) {
  int width = 0;
  int height = 0;
  x.size_of(window, width, height);
  EXPECT_EQ(height, first_window_height());
  EXPECT_EQ(width * 3, height * 4);

  // A frame after the first two: the frames before them show the mode's cleared memory and the
  // first page as the program sets the panning up.
  sim::Frame shown = first_drawn_picture();
  comes([&] { return pan_shown(shown) >= 2 || pan_shown(shown = picture()) >= 2; },
        picture_look_ms);
  // However long the program has run, it has shown fewer frames than 100 a second.
  const std::int64_t seen_ms = test_support::now_ms();
  type({"Escape"});
  EXPECT_TRUE(exited_with(program->wait(), 0));
  EXPECT_FALSE(x.window_exists(window));

  ASSERT_EQ(shown.width, scroller::view_width);
  ASSERT_EQ(shown.height, scroller::page_rows + scroller::status_rows);
  const int seconds = int((seen_ms - started_ms) / 1000) + 60;
  const std::string seen = std::string(SCROLLER_WORK_DIR) + "/window_seen.png";
  EXPECT_GE(frame_shown(shown, 100 * seconds), 0)
      << "the window shows no frame of the scroller as its screenshot has it; what it showed "
      << "is in " << seen << (sim::write_png(shown, seen.c_str()) ? "" : " (not written)");
}

TEST_F(ScrollerShownRealTime, KeysTurnTheScrollingFlashTheSkyAndLeave) {
  ASSERT_TRUE(moves(+1));  // it starts to the right

  type({"Left"});
  EXPECT_TRUE(moves(-1)) << "Left did not turn the scrolling";
  type({"Right"});
  EXPECT_TRUE(moves(+1)) << "Right did not turn the scrolling";

  EXPECT_LT(white_share(picture()), 0.2);
  type({"space"});
  double most_white = 0;
  comes(
      [&] {
        most_white = std::max(most_white, white_share(picture()));
        return most_white >= 0.5;
      },
      picture_look_ms);
  EXPECT_GE(most_white, 0.5) << "Space did not flash the sky white";

  type({"Escape"});
  EXPECT_TRUE(exited_with(program->wait(), 0));

  // The keys as the program's handler read them from port 0x60: make and break codes, the grey
  // cursor keys after 0xE0. Escape's release may come after the program has left on its press.
  const std::string read = keys_read(program->trace_lines());
  const std::string expected = "0xe0 0x4b 0xe0 0xcb 0xe0 0x4d 0xe0 0xcd 0x39 0xb9 0x01 ";
  EXPECT_TRUE(read == expected || read == expected + "0x81 ") << read;
}

TEST_F(ScrollerShownRealTime, AHeldKeySendsItsMakeCodeAgainAfterTheTypematicDelay) {
  ASSERT_EQ(x.xdotool({"windowfocus", "--sync", std::to_string(window)}), 0);
  ASSERT_EQ(x.xdotool({"keydown", "a"}), 0);
  sleep_ms(1500);
  ASSERT_EQ(x.xdotool({"keyup", "a"}), 0);
  type({"Escape"});
  ASSERT_TRUE(exited_with(program->wait(), 0));

  // A (0x1E) down, again and again while held, then up once (0x9E); Escape after it.
  std::vector<test_support::KeyRead> makes;
  std::vector<test_support::KeyRead> breaks;
  for (const test_support::KeyRead& key : test_support::timed_keys_read(program->trace_lines())) {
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
  ASSERT_NO_FATAL_FAILURE(show({.on_terminal = true}));
  // The program's keyboard handler holds vector 9: its terminal is raw.
  EXPECT_TRUE(test_support::raw(program->terminal())) << program->terminal().c_lflag;

  x.request_close(window);
  const std::optional<int> status = program->wait();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGINT);
  EXPECT_TRUE(test_support::cooked(program->terminal())) << program->terminal().c_lflag;
  // The monitor ends when it sees the program gone, a moment after it: its window goes with it.
  EXPECT_TRUE(comes([&] { return !x.window_exists(window); }, change_look_ms))
      << "the window stayed after the program ended";
}

TEST_F(ScrollerWindowRealTime, WithoutTheVariableNoWindowOpens) {
  Scroller scroller({.display = x.name(), .window = false, .frames = "60"});
  EXPECT_TRUE(x.no_window_for("scroller", 1000));
  EXPECT_TRUE(exited_with(scroller.wait(), 0));
  EXPECT_TRUE(scroller.error_lines().empty());
}

// --- the monitor's process ------------------------------------------------------------------

struct ProcessFigures {
  long resident_kb = -1;
  long threads = -1;
};

ProcessFigures figures_of(pid_t pid) {
  return {test_support::status_figure(pid, "VmRSS"), test_support::status_figure(pid, "Threads")};
}

TEST_F(ScrollerWindowRealTime, TheWindowIsAnotherProcessAndTheProgramHoldsNothingOfTheDisplay) {
  // The same program without a window, for what its process is then.
  ProcessFigures alone;
  {
    Scroller scroller({.display = x.name(), .window = false, .frames = "120"});
    sleep_ms(1000);
    alone = figures_of(scroller.pid());
    ASSERT_TRUE(exited_with(scroller.wait(), 0));
  }

  ASSERT_NO_FATAL_FAILURE(show());
  const pid_t owner = x.owner_of(window);
  EXPECT_GT(owner, 0);
  EXPECT_NE(owner, program->pid());
  const std::string maps = test_support::memory_map(program->pid());
  for (const char* library :
       {"libSDL2", "libX11", "libxcb", "libGL", "libEGL", "libLLVM", "libavcodec", "libdbus"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is in the program's process";
  }
  const ProcessFigures shown = figures_of(program->pid());
  // One thread more than without the window, the one that hears the monitor; and no more memory
  // than the frames it shares with it (16 records of some 150 KB used: the beam's fetch of 496
  // lines) and a margin for the allocator's arenas.
  EXPECT_EQ(shown.threads, alone.threads + 1);
  EXPECT_LT(shown.resident_kb, alone.resident_kb + 8 * 1024);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(shown.resident_kb, 40 * 1024);
#endif
  type({"Escape"});
  EXPECT_TRUE(exited_with(program->wait(), 0));
}

TEST_F(ScrollerWindowRealTime, TheXServerKilledMidRunCostsNoMeasurement) {
  Scroller blitmark({.display = x.name(), .frames = "", .program = BLITMARK_EXECUTABLE});
  ASSERT_NE(x.wait_for_window("blitmark - 320 x 200", window_wait_ms), 0u);
  const std::string display = x.name();
  x.kill_server();
  // The measurement goes on to its report, as it would have without a window.
  EXPECT_TRUE(exited_with(blitmark.wait(60), 0));
  const std::vector<std::string> output = blitmark.output_lines();
  const auto says = [&output](const std::string& text) {
    return std::any_of(output.begin(), output.end(), [&text](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  };
  EXPECT_TRUE(says("were written to video memory")) << blitmark.output();
  EXPECT_TRUE(says("were read from video memory"));
  const std::vector<std::string> errors = blitmark.error_lines();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "blitmark: no window on display " + display +
                           " from now on: the X server closed the connection; the program runs "
                           "on without it");
}

// --- the capture ----------------------------------------------------------------------------

// The 320 x 240 mode's screen, as the window and the capture hold it: its 480 scan lines with
// the border the CRT controller's blanking leaves, eight pixels on the left, nine lines above
// and seven below.
constexpr unsigned mode_x_240_screen_width = 328;
constexpr unsigned mode_x_240_screen_height = 496;

// The picture of a capture's frame of the 320 x 240 mode at the mode's own size, as a screenshot
// has it.
sim::Frame picture_of_screen(const sim::Frame& screen) {
  return test_support::doubled_picture_in_screen(screen, 8, 9, 320, 240);
}

// The refresh rate of the 320 x 240 mode: the 25.175 MHz dot clock over 800 dots by 527 lines.
constexpr double mode_x_240_rate = 25'175'000.0 / (800.0 * 527.0);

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
    Scroller scroller({.display = x.name(),
                       .window = c.window,
                       .frames = "120",
                       .environment = {"BLITMARK_CAPTURE=" + path}});
    ASSERT_TRUE(exited_with(scroller.wait(), 0)) << c.file;
    // Written whole by the time the program has ended, under its own name, and the text screen
    // the scroller ends on in a file of its own after it.
    const std::string text_file = c.file[4] == 'm' ? "run-2.mkv" : "run-2.avi";
    std::vector<std::string> names{c.file, text_file};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(scratch.names(), names);
    const Video video = read_video(path);
    EXPECT_EQ(video.codec, c.codec);
    EXPECT_NEAR(video.rate, mode_x_240_rate, 0.001) << c.file;
    // The screen, every scan line with its border, shown as a monitor's 4:3.
    EXPECT_EQ(video.display_aspect, "4:3") << c.file;
    // The 120 frames the scroller drew, and the start-up frames before them: a frame shown
    // twice when the program was late for a retrace, none left out.
    ASSERT_GE(video.frames.size(), 120u) << c.file;
    std::vector<sim::Frame> pictures;
    for (const sim::Frame& frame : video.frames) {
      ASSERT_EQ(frame.width, mode_x_240_screen_width) << c.file;
      ASSERT_EQ(frame.height, mode_x_240_screen_height) << c.file;
      pictures.push_back(picture_of_screen(frame));
    }
    // The last frame is the picture the adapter goes on showing from the state the scroller
    // left: its last page flipped to, as no frame of its run drew it.
    const int final_frame = final_frame_shown(pictures.back(), int(pictures.size()) + 4);
    EXPECT_GE(final_frame, 120) << c.file;
    pictures.pop_back();
    int last = -1;
    EXPECT_EQ(scroller_pictures::sequence_fault(pictures, last), "") << c.file;
    EXPECT_GE(last, 119) << c.file;
    EXPECT_GT(final_frame, last) << c.file;
    const std::vector<std::string> errors = scroller.error_lines();
    ASSERT_EQ(errors.size(), 2u) << c.file;
    EXPECT_EQ(errors[0], "blitmark: capture " + path + ": " + std::to_string(video.frames.size()) +
                             " frames of 328 x 496 at 59.71 Hz");
    EXPECT_EQ(errors[1], "blitmark: capture " + directory + "/" + text_file +
                             ": 1 frame of 738 x 414 at 70.09 Hz");
  }
}

// A double-buffered program's screenshot at exit is the picture the adapter shows from the state
// the program left, as the capture's last frame is: the scroller draws each frame into the page
// not on display and flips to it, and leaves just after the flip, which the adapter shows from
// the next frame on (a frame the beam had not begun to draw when the program ended).
TEST(ScrollerCaptureVariable, TheScreenshotAtExitIsTheCapturesLastFrame) {
  const test_support::ScratchDirectory scratch;
  const std::string directory = scratch.path().string();
  Scroller scroller({.window = false,
                     .frames = "40",
                     .environment = {"BLITMARK_CAPTURE=" + directory + "/run.mkv",
                                     "BLITMARK_SCREENSHOT=" + directory + "/last.png"}});
  ASSERT_TRUE(exited_with(scroller.wait(), 0));
  const Video video = read_video(directory + "/run.mkv");
  const Video screenshot = read_video(directory + "/last.png");
  ASSERT_FALSE(video.frames.empty());
  ASSERT_EQ(screenshot.frames.size(), 1u);
  ASSERT_EQ(video.frames.back().width, mode_x_240_screen_width);
  ASSERT_EQ(video.frames.back().height, mode_x_240_screen_height);
  EXPECT_EQ(picture_of_screen(video.frames.back()).rgb, screenshot.frames[0].rgb);
  EXPECT_GE(final_frame_shown(screenshot.frames[0], 100), 0) << "the screenshot is no frame";
}

// --- the host keys --------------------------------------------------------------------------

TEST_F(ScrollerWindowRealTime, HostKeysAreTheWindowsAndNeverReachTheProgram) {
  const test_support::ScratchDirectory scratch;
  const std::string directory = scratch.path().string();
  ASSERT_NO_FATAL_FAILURE(show({.directory = directory}));
  // The screenshot is to show a frame of the scrolling, past the start-up picture, which a
  // loaded host may show for a while: the machine's time is the time the program runs.
  ASSERT_TRUE(comes([&] { return pan_shown(picture()) > 0; }, picture_look_ms));

  // Ctrl+F5: a screenshot at the mode's size, under a name of its own, said on standard error.
  type({"ctrl+F5"});
  const std::string shot = directory + "/scroller-1.png";
  ASSERT_TRUE(comes([&] { return scratch.names() == std::vector<std::string>{"scroller-1.png"}; },
                    change_look_ms));
  const Video screenshot = read_video(shot);
  ASSERT_EQ(screenshot.frames.size(), 1u);
  EXPECT_GE(frame_shown(screenshot.frames[0], 100'000), 0) << "the screenshot is no frame";

  type({"Escape"});
  ASSERT_TRUE(exited_with(program->wait(), 0));
  EXPECT_EQ(program->error_lines(),
            std::vector<std::string>{"blitmark: screenshot scroller-1.png"});
  // The program saw Ctrl go down and up, and nothing of F5: Ctrl, Ctrl up, Escape.
  const std::string read = keys_read(program->trace_lines());
  EXPECT_TRUE(read == "0x1d 0x9d 0x01 " || read == "0x1d 0x9d 0x01 0x81 ") << read;
}

// BLITMARK_CAPTURE_DIR names the folder of the host keys' files: Ctrl+F5's screenshot goes there,
// not to the current directory, and the window's title says for a moment what was written.
TEST_F(ScrollerWindowRealTime, CtrlF5WritesIntoTheCaptureFolderAndTheTitleSaysSo) {
  const test_support::ScratchDirectory scratch;
  const std::string directory = scratch.path().string();
  const std::string folder = directory + "/shots";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_NO_FATAL_FAILURE(
      show({.environment = {"BLITMARK_CAPTURE_DIR=" + folder}, .directory = directory}));

  type({"ctrl+F5"});
  const std::string shot = folder + "/scroller-1.png";
  EXPECT_TRUE(comes([&] { return title().ends_with(" - screenshot " + shot); }, change_look_ms))
      << "the title says " << title();
  ASSERT_TRUE(std::filesystem::exists(shot));
  EXPECT_EQ(read_video(shot).frames.size(), 1u);
  EXPECT_EQ(scratch.names(), std::vector<std::string>{"shots"}) << "a file in the current folder";

  type({"Escape"});
  ASSERT_TRUE(exited_with(program->wait(), 0));
  EXPECT_EQ(program->error_lines(), std::vector<std::string>{"blitmark: screenshot " + shot});
}

// Ctrl+F5's screenshot takes a name that nothing has, and is never written through a link that
// another user planted in the directory (here at the name that its temporary file once had, which
// anyone could foresee from the monitor's process number). Its name is said as other names are:
// quoted, when the program's name holds a control byte.
TEST_F(ScrollerWindowRealTime, CtrlF5WritesNoFileThroughAPlantedLinkAndSaysItsNameQuoted) {
  const test_support::ScratchDirectory scratch;
  const std::string directory = scratch.path().string();
  const std::string name = "scroller\x1b";
  const std::string copy = directory + "/" + name;
  std::filesystem::copy_file(SCROLLER_EXECUTABLE, copy);
  ASSERT_NO_FATAL_FAILURE(show({.program = copy, .directory = directory}));
  const pid_t monitor = x.owner_of(window);
  ASSERT_GT(monitor, 0);
  std::ofstream(directory + "/victim") << "not a picture";
  const std::string planted = "." + name + "-" + std::to_string(monitor) + ".png.part";
  ASSERT_EQ(symlink("victim", (directory + "/" + planted).c_str()), 0);

  type({"ctrl+F5"});
  const std::string shot = name + "-1.png";
  ASSERT_TRUE(
      comes([&] { return std::filesystem::exists(directory + "/" + shot); }, change_look_ms));
  type({"Escape"});
  ASSERT_TRUE(exited_with(program->wait(), 0));
  EXPECT_EQ(program->error_lines(),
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
  ASSERT_NO_FATAL_FAILURE(show());
  struct Step {
    int width;
    int height;
  };
  // The X server's screen, then the window's first size (4:3).
  const int first_height = first_window_height();
  for (const Step& step : {Step{1600, 1200}, Step{first_height / 3 * 4, first_height}}) {
    type({"alt+Return"});
    int width = 0;
    int height = 0;
    comes(
        [&] {
          x.size_of(window, width, height);
          return width == step.width;
        },
        change_look_ms);
    EXPECT_EQ(width, step.width);
    EXPECT_EQ(height, step.height);
  }
  type({"Escape"});
  ASSERT_TRUE(exited_with(program->wait(), 0));
  const std::string read = keys_read(program->trace_lines());
  EXPECT_TRUE(read == "0x38 0xb8 0x38 0xb8 0x01 " || read == "0x38 0xb8 0x38 0xb8 0x01 0x81 ")
      << read;
}

TEST_F(ScrollerShownRealTime, CtrlF11WhilePausedStepsOneFrameAPressAndTheTitleSaysWhich) {
  ASSERT_TRUE(moves(+1));
  type({"alt+Pause"});
  ASSERT_TRUE(title_says_paused()) << title();
  sleep_ms(200);
  int pan = pan_shown(picture());
  ASSERT_GE(pan, 0);

  // Each press: one frame more, so the scroller's pan one pixel on, and the title names it.
  std::uint64_t frame = 0;
  for (int press = 1; press <= 3; ++press) {
    const std::string title_before = title();
    type({"ctrl+F11"});
    std::string stepped = title_before;
    comes([&] { return (stepped = title()) != title_before; }, change_look_ms);
    const std::size_t at = stepped.rfind(", frame ");
    ASSERT_NE(at, std::string::npos) << stepped;
    const std::uint64_t stepped_to = std::stoull(stepped.substr(at + 8));
    if (frame != 0) {
      EXPECT_EQ(stepped_to, frame + 1) << stepped;
    }
    frame = stepped_to;
    sleep_ms(100);  // the title comes with the frame; the window shows it at once
    const int now = pan_shown(picture());
    EXPECT_EQ(std::abs(now - pan), 1) << "press " << press << ": from " << pan << " to " << now;
    pan = now;
  }
  // And it stands still between the presses.
  sleep_ms(500);
  EXPECT_EQ(pan_shown(picture()), pan);

  type({"alt+Pause"});
  EXPECT_TRUE(moves(+1) || moves(-1)) << "the machine did not go on";
  type({"Escape"});
  EXPECT_TRUE(exited_with(program->wait(), 0));
  // The program saw nothing of F11 (0x57).
  EXPECT_EQ(keys_read(program->trace_lines()).find("0x57"), std::string::npos);
}

TEST_F(ScrollerShownRealTime, AltPauseStopsTheMachineUntilPressedAgainAndTheTitleSaysSo) {
  ASSERT_TRUE(moves(+1));

  type({"alt+Pause"});
  ASSERT_TRUE(title_says_paused()) << title();
  // Standing still: the picture a moment after the title said so is the picture a second on.
  sleep_ms(200);
  const int held = pan_shown(picture());
  sleep_ms(1000);
  EXPECT_EQ(pan_shown(picture()), held);

  type({"alt+Pause"});
  EXPECT_TRUE(moves(+1) || moves(-1)) << "the machine did not go on";
  EXPECT_FALSE(title().ends_with(" - paused"));
  type({"Escape"});
  EXPECT_TRUE(exited_with(program->wait(), 0));
  const std::vector<std::string> trace = program->trace_lines();
  // The program saw Alt go down and up, and nothing of Pause.
  const std::string read = keys_read(trace);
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
TEST_F(ScrollerShownRealTime, AltF12RunsTheMachineUnpacedAndPacedAgainAndTheTitleSaysSo) {
  const auto title_until = [&](bool unpaced) {
    std::string said;
    comes([&] { return ((said = title()).find(" - max") != std::string::npos) == unpaced; },
          change_look_ms);
    return said;
  };
  type({"alt+F12"});
  const std::string unpaced = title_until(true);
  EXPECT_NE(unpaced.find(" - max"), std::string::npos) << unpaced;
  type({"alt+F12"});
  const std::string paced = title_until(false);
  EXPECT_EQ(paced.find(" - max"), std::string::npos) << paced;
  type({"Escape"});
  ASSERT_TRUE(exited_with(program->wait(), 0));
  const std::string read = keys_read(program->trace_lines());
  EXPECT_EQ(read.find("0x58"), std::string::npos) << read;  // F12's make code
  EXPECT_NE(read.find("0x01 "), std::string::npos) << read;
}

TEST_F(ScrollerShownRealTime, TheTitleNamesTheProgramTheModeTheMachineAndItsSpeed) {
  const std::string profile = sim::find_machine_profile(nullptr)->name;
  const std::string start = "scroller - 320 x 240 - " + profile + " - ";
  std::string said;
  int speed = -1;
  comes(
      [&] {
        said = title();
        if (said.starts_with(start) && said.ends_with("%")) {
          speed = std::atoi(said.c_str() + start.size());
        }
        return speed >= 0;
      },
      change_look_ms);
  ASSERT_GE(speed, 0) << said;
  // The machine in real time runs at about real time; a loaded host may slow it, never speed it.
  EXPECT_LE(speed, 110) << said;
  EXPECT_GE(speed, 10) << said;
  type({"Escape"});
  EXPECT_TRUE(exited_with(program->wait(), 0));
}

TEST_F(ScrollerShownRealTime, CtrlPauseIsBreakAltPrintScreenIsSysRqAndHeldKeysGoUpWithTheFocus) {
  type({"ctrl+Pause", "alt+Print"});
  // A held key, and the focus taken by another window: the key goes up for the PC.
  ASSERT_EQ(x.xdotool({"keydown", "b"}), 0);
  const Window other = x.make_window();
  ASSERT_EQ(x.xdotool({"windowfocus", "--sync", std::to_string(other)}), 0);
  ASSERT_EQ(x.xdotool({"keyup", "b"}), 0);
  type({"Escape"});
  ASSERT_TRUE(exited_with(program->wait(), 0));
  const std::string read = keys_read(program->trace_lines());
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

// --- the monitor inside this process --------------------------------------------------------

// Whether `seen` comes to hold within the bound, while the machine in this process runs. Its
// time is made of its processor's operations, so a test that waits for it to show a frame halts
// the processor, as a program that waits does: machine time runs on, paced to the host's clock,
// to the next interrupt. A sleep would stop the machine with the test, its time moved on only by
// the spin checks of the test's own processor time, which the X server's round trips take little
// of and a loaded host gives less.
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
    for (std::uint32_t column = 0; column < 320; ++column) {
      platform::window_store8(platform::video_window_base + 320 * y + column,
                              static_cast<std::uint8_t>((column / 8 + y / 5) % 16));
    }
  }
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
    const auto mismatch = [&screen](const x_test::Image& image) -> std::string {
      if (image.width != 1104 || image.height != 828) {  // twice mode 13h's 414 lines, 4:3
        return "a window of " + std::to_string(image.width) + " x " + std::to_string(image.height);
      }
      return test_support::first_pixel_difference(test_support::screen_in_window(image, 328, 414),
                                                  screen.frame);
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

// The monitor's window as a user meets it through a small program of the tests' own
// (programs/monitor_child.cpp): what the program says when there is no display to open, or one
// that does not answer, or a display it does not know; and how the window's end ends the program
// or is said.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/monitor_runs.h"
#include "test_support/bounded_wait.h"
#include "test_support/child.h"
#include "test_support/read_file.h"
#include "test_support/x_server.h"

namespace monitor_runs {
namespace {

class MonitorDisplay : public InAFolder {};
class MonitorVariables : public InAFolder {};

// --- the display ----------------------------------------------------------------------------

// An X server that has taken the connection and answers nothing, as a stopped one: a socket of
// the test's own at the display's place that nobody accepts on.
class SilentXServer {
 public:
  SilentXServer() : name_(x_test::unused_display_name()) {
    mkdir("/tmp/.X11-unix", 01777);
    path_ = "/tmp/.X11-unix/X" + name_.substr(1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    unlink(path_.c_str());
    listening_ = fd_ >= 0 &&
                 bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 listen(fd_, 16) == 0;
  }
  ~SilentXServer() {
    close(fd_);
    unlink(path_.c_str());
  }
  bool listening() const { return listening_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string path_;
  int fd_ = -1;
  bool listening_ = false;
};

TEST_F(MonitorDisplay, ADisplayThatDoesNotAnswerLosesTheWindowNotTheCapture) {
  const SilentXServer server;
  ASSERT_TRUE(server.listening());
  const Ran ran = run({.arguments = {"30"},
                       .environment = {"DISPLAY=" + server.name(), "BLITMARK_DISPLAY=window",
                                       "BLITMARK_CAPTURE=" + (folder / "c.mkv").string()},
                       .directory = folder});
  EXPECT_TRUE(exited_with(ran, 0));
  ASSERT_EQ(ran.errors.size(), 3u);
  EXPECT_EQ(ran.errors[0],
            "blitmark: no window on display " + server.name() + ": its X server does not answer");
  EXPECT_TRUE(ran.errors[1].starts_with("blitmark: capture " + (folder / "c.mkv").string() + ": "))
      << ran.errors[1];
  // The text screen the program ends on.
  EXPECT_TRUE(
      ran.errors[2].starts_with("blitmark: capture " + (folder / "c-2.mkv").string() + ": "))
      << ran.errors[2];
  EXPECT_TRUE(fs::file_size(folder / "c.mkv") > 0);
}

// --- the window, under an X server of the test's own (in real time, so alone) ---------------

class MonitorWindowRealTime : public InAFolder {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.running()) << "no Xvfb: scripts/install-dependencies installs it";
  }

  x_test::XServer x;
};

constexpr int window_wait_ms = 15'000;
const std::string window_title = "monitor_child - 320 x 200";

// Closing the window ends the program, by SIGINT as Ctrl+C would; where the program ignores
// SIGINT (started with & from a script), by SIGTERM, and where it ignores that too, by SIGKILL.
TEST_F(MonitorWindowRealTime, ClosingTheWindowEndsTheProgramWhateverSignalsItIgnores) {
  const struct {
    std::vector<int> ignored;
    int ended_by;
  } cases[] = {{{}, SIGINT}, {{SIGINT}, SIGTERM}, {{SIGINT, SIGTERM}, SIGKILL}};
  for (const auto& each : cases) {
    SCOPED_TRACE(strsignal(each.ended_by));
    const RunOptions options{.arguments = {},
                             .environment = {"DISPLAY=" + x.name(), "BLITMARK_DISPLAY=window"},
                             .directory = folder,
                             .ignored = each.ignored};
    const std::unique_ptr<test_support::Child> program = start(options);
    const Window window = x.wait_for_window(window_title, window_wait_ms);
    EXPECT_NE(window, 0u);
    x.request_close(window);
    const Ran ran = finish(*program, options);
    ASSERT_TRUE(ran.status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFSIGNALED(*ran.status));
    EXPECT_EQ(WTERMSIG(*ran.status), each.ended_by);
    // The monitor ends with the program, its window with it: gone before the next case looks for
    // a window of the same title.
    EXPECT_TRUE(
        test_support::wait_until([&] { return !x.window_exists(window); }, window_wait_ms, 10))
        << "the window stayed after the program ended";
  }
}

TEST_F(MonitorWindowRealTime, AWindowDestroyedByAnotherClientIsSaidInTheProgramsWords) {
  const RunOptions options{.arguments = {"400"},
                           .environment = {"DISPLAY=" + x.name(), "BLITMARK_DISPLAY=window"},
                           .directory = folder};
  const std::unique_ptr<test_support::Child> program = start(options);
  const Window window = x.wait_for_window(window_title, window_wait_ms);
  ASSERT_NE(window, 0u);
  x.destroy(window);
  const Ran ran = finish(*program, options);
  EXPECT_TRUE(exited_with(ran, 0));
  EXPECT_EQ(ran.errors, std::vector<std::string>{"blitmark: no window on display " + x.name() +
                                                 " from now on: another X client destroyed the "
                                                 "window; the program runs on without it"});
}

// --- what the program says of its monitor ---------------------------------------------------

TEST_F(MonitorVariables, AnUnknownDisplayIsRefusedWithTheKnownOnes) {
  for (const std::string value : {"bogus", "windows", "1", " window"}) {
    SCOPED_TRACE(value);
    const Ran ran = run({.environment = {"BLITMARK_DISPLAY=" + value}, .directory = folder});
    EXPECT_TRUE(exited_with(ran, 1));
    EXPECT_EQ(test_support::read_file((folder / "stdout.txt").string()), "");
    ASSERT_EQ(ran.errors.size(), 1u);
    EXPECT_TRUE(ran.errors[0].starts_with("blitmark: unknown display BLITMARK_DISPLAY="))
        << ran.errors[0];
    EXPECT_TRUE(ran.errors[0].ends_with("; known displays: window none")) << ran.errors[0];
  }
}

// The display's names are taken in either case, as the machine's profiles and speeds are: WINDOW
// asks for the window (here said missing, as no display is named), None for none.
TEST_F(MonitorVariables, TheDisplaysNamesAreTakenInEitherCase) {
  const Ran window = run({.environment = {"BLITMARK_DISPLAY=WINDOW"}, .directory = folder});
  EXPECT_TRUE(exited_with(window, 0));
  EXPECT_EQ(window.errors, std::vector<std::string>{
                               "blitmark: no window: no display is named (DISPLAY is not set)"});
  const Ran none = run({.environment = {"BLITMARK_DISPLAY=None"}, .directory = folder});
  EXPECT_TRUE(exited_with(none, 0));
  EXPECT_EQ(none.errors, std::vector<std::string>{});
}

// With no display to open: one line that says what is missing, not the display library's words,
// and the run goes on to its end.
TEST_F(MonitorDisplay, NoDisplayToOpenIsSaidOnceInTheProgramsWords) {
  const std::string unused = x_test::unused_display_name();
  const struct {
    std::string display;
    std::string line;
  } cases[] = {
      {"", "blitmark: no window: no display is named (DISPLAY is not set)"},
      {unused, "blitmark: no window on display " + unused + ": its X server cannot be reached"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.line);
    const Ran ran = run({.arguments = {"30"},
                         .environment = {"DISPLAY=" + each.display, "BLITMARK_DISPLAY=window"},
                         .directory = folder});
    EXPECT_TRUE(exited_with(ran, 0));
    EXPECT_EQ(ran.errors, std::vector<std::string>{each.line});
  }
}

// A monitor killed while its window shows is said once, the capture with it while one records, and
// the program runs to its end; a capture cut short leaves nothing behind.
TEST_F(MonitorWindowRealTime, AMonitorKilledIsSaidOnceAndTheProgramRunsToItsEnd) {
  const struct {
    bool capture;
    std::string lost;
  } cases[] = {
      {false, "no window on display " + x.name()},
      {true, "no window on display " + x.name() + " and no capture"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.lost);
    const fs::path capture = folder / "killed.mkv";
    std::vector<std::string> environment = {"DISPLAY=" + x.name(), "BLITMARK_DISPLAY=window"};
    if (each.capture) {
      environment.push_back("BLITMARK_CAPTURE=" + capture.string());
    }
    const RunOptions options{.arguments = {"240"}, .environment = environment, .directory = folder};
    const std::unique_ptr<test_support::Child> program = start(options);
    const Window window = x.wait_for_window(window_title, window_wait_ms);
    ASSERT_NE(window, 0u);
    const pid_t owner = x.owner_of(window);
    ASSERT_GT(owner, 0);
    ASSERT_NE(owner, program->pid());
    ASSERT_EQ(kill(owner, SIGKILL), 0);
    const Ran ran = finish(*program, options);
    EXPECT_TRUE(exited_with(ran, 0));
    EXPECT_EQ(ran.errors, std::vector<std::string>{"blitmark: " + each.lost +
                                                   " from now on: the monitor was ended by signal "
                                                   "9 (Killed); the program runs on without it"});
    EXPECT_FALSE(fs::exists(capture));
  }
}

}  // namespace
}  // namespace monitor_runs

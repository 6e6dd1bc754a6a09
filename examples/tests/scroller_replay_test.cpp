// The scroller played on a terminal with its input recorded (BLITMARK_RECORD), and the
// recording replayed (BLITMARK_REPLAY): the replay gives the program the recorded keys and takes
// none from the terminal, which stays as the shell had it.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support/pseudo_terminal_child.h"
#include "test_support/read_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using test_support::PseudoTerminalChild;

// The key bytes the program read from port 0x60, in order, from its trace.
std::string keys_read(const std::string& trace) {
  std::string read;
  std::size_t at = 0;
  while ((at = trace.find(" in 0x60 ", at)) != std::string::npos) {
    read += trace.substr(at + 9, 4) + " ";
    at += 9;
  }
  return read;
}

std::vector<std::string> environment_with(const std::vector<std::string>& settings) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (text.rfind("BLITMARK_RECORD=", 0) != 0 && text.rfind("BLITMARK_REPLAY=", 0) != 0 &&
        text.rfind("BLITMARK_TRACE=", 0) != 0) {
      environment.push_back(text);
    }
  }
  environment.insert(environment.end(), settings.begin(), settings.end());
  return environment;
}

class ScrollerReplayRealTime : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ =
        fs::path(::testing::TempDir()) / ("scroller_replay_test." + std::to_string(getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }
  std::string path(const std::string& name) const { return (directory_ / name).string(); }

  fs::path directory_;
};

TEST_F(ScrollerReplayRealTime, KeysPlayedOnATerminalAreReplayedWithTheTerminalLeftAlone) {
  const std::string recording = path("keys.rec");
  const std::string played_trace = path("played.txt");
  {
    PseudoTerminalChild played(test_support::execute(
        {SCROLLER_EXECUTABLE},
        environment_with({"BLITMARK_RECORD=" + recording, "BLITMARK_TRACE=" + played_trace})));
    ASSERT_TRUE(played.becomes(test_support::raw)) << "the terminal did not become the keyboard";
    for (const char* key : {"\x1b[D", "p", "p", "\x1b"}) {  // Left, P, P, Escape
      usleep(300'000);
      played.type(key);
    }
    const std::optional<int> status = played.wait();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  }
  const std::string expected_keys = "0xe0 0x4b 0xe0 0xcb 0x19 0x99 0x19 0x99 0x01 0x81 ";
  ASSERT_EQ(keys_read(test_support::read_file(played_trace)), expected_keys);
  const std::string text = test_support::read_file(recording);
  EXPECT_EQ(text.rfind("blitmark input recording 1\nprofile host\nprogram scroller\n", 0), 0u)
      << text;
  EXPECT_NE(text.find(" key 0xe0 0x4b 0xe0 0xcb\n"), std::string::npos) << text;

  const std::string replayed_trace = path("replayed.txt");
  PseudoTerminalChild replayed(test_support::execute(
      {SCROLLER_EXECUTABLE},
      environment_with({"BLITMARK_REPLAY=" + recording, "BLITMARK_TRACE=" + replayed_trace})));
  // What is typed meanwhile stays the terminal's, cooked, for the shell.
  usleep(300'000);
  replayed.type("x\n");
  const std::optional<int> status = replayed.wait();
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(test_support::cooked(replayed.mode()));
  EXPECT_EQ(keys_read(test_support::read_file(replayed_trace)), expected_keys);
  EXPECT_EQ(replayed.input_left(), "x\n");
}

}  // namespace

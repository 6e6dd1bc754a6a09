// The scroller played on a terminal with its input recorded (BLITMARK_RECORD), and the
// recording replayed (BLITMARK_REPLAY): the replay gives the program the recorded keys and takes
// none from the terminal, which stays as the shell had it.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support/child.h"
#include "test_support/pseudo_terminal_child.h"
#include "test_support/read_file.h"
#include "test_support/scratch_directory.h"
#include "test_support/trace_keys.h"
#include "test_support/video_file.h"

namespace {

using test_support::PseudoTerminalChild;

// The key bytes the program read from port 0x60, in order, from its trace.
std::string keys_read(const std::string& trace) {
  return test_support::keys_read(test_support::lines_of(trace));
}

std::vector<std::string> environment_with(const std::vector<std::string>& settings) {
  return test_support::environment_without(
      {"BLITMARK_RECORD=", "BLITMARK_REPLAY=", "BLITMARK_TRACE="}, settings);
}

// Every frame of a capture decoded, as its digest, in order; nothing when it cannot be decoded
// whole, without an error.
std::vector<std::string> decoded_frames(const std::string& capture) {
  const test_support::FrameDigests frames = test_support::frame_digests(capture);
  if (!frames.decoded) {
    ADD_FAILURE() << "ffmpeg could not decode " << capture << ": " << frames.errors;
  }
  return frames.digests;
}

// Where two lists of frames first differ, for a message.
std::string first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) {
    ++i;
  }
  return std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         " frames, the first that differs " + std::to_string(i);
}

// Where two traces first differ, for a message: the line of each.
std::string first_difference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) {
    ++i;
  }
  const auto line_at = [i](const std::string& text) {
    const std::size_t start = text.rfind('\n', i == 0 ? 0 : i - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return text.substr(from, text.find('\n', from) - from);
  };
  std::string said = "\"";
  said.append(line_at(a)).append("\" and \"").append(line_at(b)).append("\"");
  return said;
}

// The trace without its last line, which says how much of real time the run had.
std::string trace_but_last_line(const std::string& trace) {
  const std::size_t last = trace.rfind('\n', trace.size() - 2);
  return last == std::string::npos ? "" : trace.substr(0, last + 1);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class ScrollerReplayRealTime : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return scratch_.file(name); }

  test_support::ScratchDirectory scratch_;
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

TEST_F(ScrollerReplayRealTime, ARunPlayedOnATerminalIsTheRunItsRecordingReplaysUnpaced) {
  const std::string recording = path("keys.rec");
  const auto played_at = std::chrono::steady_clock::now();
  {
    PseudoTerminalChild played(test_support::execute(
        {SCROLLER_EXECUTABLE},
        environment_with({"BLITMARK_MACHINE=vlb", "BLITMARK_RECORD=" + recording,
                          "BLITMARK_TRACE=" + path("0.txt"),
                          "BLITMARK_CAPTURE=" + path("0.mkv")})));
    ASSERT_TRUE(played.becomes(test_support::raw)) << "the terminal did not become the keyboard";
    // Left, P, Space, P, Right, Escape, some frames apart.
    for (const char* key : {"\x1b[D", "p", " ", "p", "\x1b[C", "\x1b"}) {
      usleep(400'000);
      played.type(key);
    }
    const std::optional<int> status = played.wait();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  }
  const double played_s = seconds_since(played_at);

  for (const std::string run : {"1", "2", "3"}) {
    // Replays 1 and 2 are captured; an unpaced run that is captured goes at the pace of the
    // monitor's encoder, which a loaded host slows, so replay 3, uncaptured, is the one timed.
    const bool captured = run != "3";
    std::vector<std::string> variables = {"BLITMARK_MACHINE=vlb", "BLITMARK_SPEED=max",
                                          "BLITMARK_REPLAY=" + recording,
                                          "BLITMARK_TRACE=" + path(run + ".txt")};
    if (captured) {
      variables.push_back("BLITMARK_CAPTURE=" + path(run + ".mkv"));
    }
    const auto replayed_at = std::chrono::steady_clock::now();
    PseudoTerminalChild replayed(
        test_support::execute({SCROLLER_EXECUTABLE}, environment_with(variables)));
    const std::optional<int> status = replayed.wait();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    if (!captured) {
      // Unpaced, the replay takes a small part of the played run's time (its 2.4 s of keys).
      EXPECT_LT(seconds_since(replayed_at), played_s / 2) << "replay " << run;
    }
  }

  const std::string played_trace = trace_but_last_line(test_support::read_file(path("0.txt")));
  ASSERT_NE(keys_read(played_trace), "");
  const std::vector<std::string> played_frames = decoded_frames(path("0.mkv"));
  ASSERT_GT(played_frames.size(), 100u);
  for (const std::string run : {"1", "2", "3"}) {
    const std::string trace = trace_but_last_line(test_support::read_file(path(run + ".txt")));
    EXPECT_TRUE(trace == played_trace)
        << "replay " << run << ": " << first_difference(played_trace, trace);
    if (run == "3") {
      continue;  // not captured
    }
    const std::vector<std::string> frames = decoded_frames(path(run + ".mkv"));
    EXPECT_TRUE(frames == played_frames)
        << "replay " << run << ": " << first_difference(played_frames, frames);
  }
}

}  // namespace

// The measurement run as the built program makes it on the simulated PC, seen through the trace of
// its platform events and through its output on a terminal.

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/report_texts.h"
#include "support/run_program.h"
#include "test_support/child.h"
#include "test_support/pseudo_terminal_child.h"
#include "test_support/read_file.h"
#include "test_support/real_time_share.h"
#include "test_support/scratch_directory.h"

namespace {

// A run on the host's bus ends at once; on the default profile in some seconds. This bound is
// for a run that hangs.
constexpr int run_timeout_s = 60;

// One trace event without its time stamp: the event word and its fields.
using Event = std::string;

// The trace's events in order, with each `repeat <n>` unfolded into the n events it stands for.
std::vector<Event> read_trace_events(const std::string& path) {
  std::vector<Event> events;
  for (const std::string& line : test_support::lines_of(test_support::read_file(path))) {
    const std::size_t space = line.find(' ');
    const Event event = space == std::string::npos ? line : line.substr(space + 1);
    if (event.rfind("repeat ", 0) == 0 && !events.empty()) {
      events.insert(events.end(), std::stoul(event.substr(7)), Event(events.back()));
    } else {
      events.push_back(event);
    }
  }
  return events;
}

bool starts_with(const Event& event, const std::string& prefix) {
  return event.rfind(prefix, 0) == 0;
}

std::string field(const Event& event, const std::string& key) {
  const std::size_t at = event.find(" " + key + "=");
  if (at == std::string::npos) {
    return "";
  }
  const std::size_t begin = at + key.size() + 2;
  return event.substr(begin, event.find(' ', begin) - begin);
}

// Index of the first event at or after `from` that starts with `prefix`, or events.size().
std::size_t find_event(const std::vector<Event>& events, const std::string& prefix,
                       std::size_t from = 0) {
  for (std::size_t i = from; i < events.size(); ++i) {
    if (starts_with(events[i], prefix)) {
      return i;
    }
  }
  return events.size();
}

std::size_t find_last_event(const std::vector<Event>& events, const std::string& prefix) {
  for (std::size_t i = events.size(); i > 0; --i) {
    if (starts_with(events[i - 1], prefix)) {
      return i - 1;
    }
  }
  return events.size();
}

class TracedMeasurementRunRealTime : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const test_support::ScratchDirectory scratch;
    const std::string trace = scratch.file("trace");
    run_ = new ProgramRun(run_program(BLITMARK_EXECUTABLE, {}, trace));
    events_ = new std::vector<Event>(read_trace_events(trace));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete events_;
  }

  static const std::vector<Event>& events() { return *events_; }

  static ProgramRun* run_;
  static std::vector<Event>* events_;
};

ProgramRun* TracedMeasurementRunRealTime::run_ = nullptr;
std::vector<Event>* TracedMeasurementRunRealTime::events_ = nullptr;

TEST_F(TracedMeasurementRunRealTime, EndsNormallyWithTheBannerFirst) {
  EXPECT_EQ(run_->exit_status, 0);
  EXPECT_EQ(run_->output.rfind(banner_text, 0), 0u) << run_->output;
}

TEST_F(TracedMeasurementRunRealTime, InstallsBothHandlersAndTheAliasBeforeTheModeSet) {
  const std::size_t mode_13h = find_event(events(), "bios int=0x10 ax=0x0013");
  ASSERT_LT(mode_13h, events().size());
  const std::vector<std::string> expected_order = {
      "dpmi 0x0204 vector=0x08", "dpmi 0x0205 vector=0x08", "dpmi 0x0204 vector=0x09",
      "dpmi 0x0205 vector=0x09", "dpmi 0x000a"};
  std::size_t at = 0;
  for (const std::string& prefix : expected_order) {
    at = find_event(events(), prefix, at);
    EXPECT_LT(at, mode_13h) << prefix;
  }
  EXPECT_EQ(find_event(events(), "bios"), mode_13h) << "no mode set before the run's own";
}

TEST_F(TracedMeasurementRunRealTime, MakesExactlyTheKernelsAccessesInMode13h) {
  const std::size_t text_mode = find_last_event(events(), "bios int=0x10 ax=0x0003");
  ASSERT_LT(text_mode, events().size());
  ASSERT_GT(text_mode, 0u);
  EXPECT_EQ(events()[text_mode - 1], "window stores=16777216 loads=4194304");
}

TEST_F(TracedMeasurementRunRealTime, RestartsTheTimerOnlyAtRetraces) {
  const std::size_t mode_13h = find_event(events(), "bios int=0x10 ax=0x0013");
  int restarts = 0;
  for (std::size_t i = mode_13h; i + 2 < events().size(); ++i) {
    if (events()[i] != "out 0x43 0x34 8" || events()[i + 1] != "out 0x40 0xd9 8") {
      continue;
    }
    ++restarts;
    // The last status read before the restart saw the vertical retrace (input status 1 bit 3).
    std::size_t read = i;
    while (read > 0 && !starts_with(events()[read], "in 0x3da")) {
      --read;
    }
    ASSERT_TRUE(starts_with(events()[read], "in 0x3da"));
    const unsigned status = std::stoul(events()[read].substr(9, 4), nullptr, 16);
    EXPECT_NE(status & 0x08, 0u) << "restart " << restarts << " after " << events()[read];
  }
  EXPECT_GE(restarts, 2) << "one for each frame of the run";
}

TEST_F(TracedMeasurementRunRealTime, RestoresVectorsAndTimerBeforeTextMode) {
  const std::size_t saved_timer = find_event(events(), "dpmi 0x0204 vector=0x08");
  const std::size_t saved_keyboard = find_event(events(), "dpmi 0x0204 vector=0x09");
  const std::size_t restored_timer = find_last_event(events(), "dpmi 0x0205 vector=0x08");
  const std::size_t restored_keyboard = find_last_event(events(), "dpmi 0x0205 vector=0x09");
  const std::size_t text_mode = find_last_event(events(), "bios int=0x10 ax=0x0003");
  ASSERT_LT(text_mode, events().size());

  EXPECT_EQ(field(events()[restored_timer], "selector"), field(events()[saved_timer], "selector"));
  EXPECT_EQ(field(events()[restored_timer], "entry"), field(events()[saved_timer], "entry"));
  EXPECT_EQ(field(events()[restored_keyboard], "selector"),
            field(events()[saved_keyboard], "selector"));
  EXPECT_EQ(field(events()[restored_keyboard], "entry"), field(events()[saved_keyboard], "entry"));

  // The standard count 65536 follows the timer's vector, and both restores precede text mode.
  ASSERT_LT(restored_timer + 3, events().size());
  EXPECT_EQ(events()[restored_timer + 1], "out 0x43 0x34 8");
  EXPECT_EQ(events()[restored_timer + 2], "out 0x40 0x00 8");
  EXPECT_EQ(events()[restored_timer + 3], "out 0x40 0x00 8");
  EXPECT_LT(restored_timer, restored_keyboard);
  EXPECT_LT(restored_keyboard, text_mode);

  // After text mode the program touches the machine no more: the report is all that follows,
  // and the trace ends with the machine's share of real time.
  ASSERT_LT(text_mode + 1, events().size());
  EXPECT_TRUE(starts_with(events().back(), "time real=")) << events().back();
  for (std::size_t i = text_mode + 1; i + 1 < events().size(); ++i) {
    EXPECT_TRUE(starts_with(events()[i], "window") || starts_with(events()[i], "irq 0") ||
                starts_with(events()[i], "out 0x20"))
        << events()[i];
  }
}

// The run on a terminal: what a user sees, with keys typed while it measures.
struct TerminalRun {
  std::string output;
  int exit_status = -1;
  bool terminal_restored = false;
};

// The environment of the test without the simulated PC's trace and screenshot requests.
std::vector<std::string> environment_without_requests() {
  return test_support::environment_without({"BLITMARK_TRACE=", "BLITMARK_SCREENSHOT="});
}

TerminalRun run_on_terminal(const std::string& typed, const std::string& trace_path = "") {
  std::vector<std::string> environment = environment_without_requests();
  if (!trace_path.empty()) {
    environment.push_back("BLITMARK_TRACE=" + trace_path);
  }
  test_support::PseudoTerminalChild program(
      test_support::execute({BLITMARK_EXECUTABLE}, environment));
  TerminalRun run;
  if (!typed.empty()) {
    // Typed once the program's keyboard handler has the keyboard, which puts the terminal in raw
    // mode (no echo), so that the keys arrive while the passes run.
    program.becomes(test_support::raw);
    program.type(typed);
  }
  EXPECT_TRUE(program.read_to_end(run.output, run_timeout_s)) << "the run did not end";
  // The query of the progressive keyboard protocol, which the program writes to its terminal as
  // it takes it for the keyboard, shows nothing: what is shown is the rest.
  for (std::size_t at; (at = run.output.find("\x1b[?u")) != std::string::npos;) {
    run.output.erase(at, 4);
  }
  const std::optional<int> status = program.wait(run_timeout_s);
  run.exit_status = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  // The terminal keeps its settings after the program has gone: line editing and echo are back.
  run.terminal_restored = test_support::cooked(program.mode());
  return run;
}

// The report with its figures masked: they are measured, so they differ from run to run.
std::string report_shape(const std::string& output) {
  std::string shape;
  for (char c : output) {
    if ((c >= '0' && c <= '9') || c == '.') {
      if (shape.empty() || shape.back() != '#') {
        shape.push_back('#');
      }
    } else if (c != ' ') {
      shape.push_back(c);
    }
  }
  return shape;
}

// The output of a measurement on a terminal: the cleared screen, the banner, and a report for each
// pass that lasted a frame or more (a pass shorter than a frame has none; which passes do depends
// on the machine's speed), and on a loaded host the line that says the share of real time the
// run had.
bool is_measurement_report(const std::string& output) {
  auto on_terminal = [](std::string_view text) {
    std::string lines;
    for (char c : text) {
      lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return lines;
  };
  const std::string start = "\x1b[H\x1b[2J" + on_terminal(banner_text);
  const std::string read = on_terminal(read_100_frames_66_mhz);
  const std::string write = on_terminal(write_100_frames_66_mhz);
  const std::string shape = report_shape(test_support::without_real_time_share(output));
  for (const std::string& possible : {start, start + read, start + write, start + read + write}) {
    if (shape == report_shape(possible)) {
      return true;
    }
  }
  return false;
}

TEST(MeasurementRunOnATerminalRealTime, StartsTheReportOnAClearedScreen) {
  const TerminalRun run = run_on_terminal("");
  EXPECT_EQ(run.exit_status, 0);
  // Text mode clears the screen (home, erase) before anything of the report is written.
  EXPECT_EQ(run.output.rfind("\x1b[H\x1b[2J\r\nBLITMARK v1.10a", 0), 0u) << run.output;
  EXPECT_TRUE(is_measurement_report(run.output)) << run.output;
}

TEST(MeasurementRunOnATerminalRealTime, KeysTypedDuringTheRunChangeNothing) {
  const test_support::ScratchDirectory scratch;
  const std::string trace_path = scratch.file("trace");
  const TerminalRun typed = run_on_terminal("abc\x1b\x1b[A \r", trace_path);
  const std::vector<Event> events = read_trace_events(trace_path);

  // The keys reached the keyboard handler during the run, Escape among them (make code 0x01;
  // an ESC that another ESC follows is the Escape key at once)...
  const std::size_t mode_13h = find_event(events, "bios int=0x10 ax=0x0013");
  const std::size_t text_mode = find_last_event(events, "bios int=0x10 ax=0x0003");
  std::vector<Event> key_bytes;
  for (std::size_t i = find_event(events, "dpmi 0x0205 vector=0x09"); i < text_mode; ++i) {
    if (starts_with(events[i], "in 0x60 ")) {
      key_bytes.push_back(events[i]);
    }
  }
  EXPECT_GE(key_bytes.size(), 16u) << "a make and a break code for each key";
  EXPECT_NE(std::find(key_bytes.begin(), key_bytes.end(), "in 0x60 0x01 8"), key_bytes.end());
  // ...and the passes ran to their end all the same.
  ASSERT_LT(mode_13h, text_mode);
  EXPECT_EQ(events[text_mode - 1], "window stores=16777216 loads=4194304");

  EXPECT_EQ(typed.exit_status, 0);
  EXPECT_TRUE(is_measurement_report(typed.output)) << typed.output;
  EXPECT_EQ(typed.output.find("abc"), std::string::npos) << "typed keys reached the screen";
  EXPECT_TRUE(typed.terminal_restored);
}

// A long run (the 16-bit ISA bus, some 17 s) stopped from its keyboard: Ctrl+C is a key there,
// but the third within two seconds ends the run as SIGINT does, the terminal put back and no
// report printed; the second said once that the third would.
TEST(MeasurementRunOnATerminalRealTime, ThreeCtrlCWithinTwoSecondsEndTheRunAsSigint) {
  const std::vector<std::string> environment =
      test_support::environment_without({"BLITMARK_"}, {"BLITMARK_MACHINE=isa16"});
  test_support::PseudoTerminalChild program(
      test_support::execute({BLITMARK_EXECUTABLE}, environment));
  ASSERT_TRUE(program.becomes(test_support::raw));
  const std::string third_ends = "blitmark: Ctrl+C twice; a third within two seconds ends the run";
  program.type("\x03\x03");
  ASSERT_NE(program.read_until(third_ends), "");
  program.type("\x03");
  std::string rest;
  EXPECT_TRUE(program.read_to_end(rest, run_timeout_s));
  const std::optional<int> status = program.wait(run_timeout_s);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFSIGNALED(*status)) << rest;
  EXPECT_EQ(WTERMSIG(*status), SIGINT);
  EXPECT_TRUE(test_support::cooked(program.mode()));
  EXPECT_EQ(rest.find("Timing results"), std::string::npos) << rest;
  EXPECT_EQ(rest.find(third_ends), std::string::npos) << "said again: " << rest;
}

// Two runs on one terminal at once, as a script starts them with one in the background: the
// second finds the terminal the first one's keyboard, says so once, and measures without it.
// Both end well and the terminal ends as it was before either started. The runs are on the
// default bus, some seconds each, so that the second starts while the first runs.
TEST(MeasurementRunOnATerminalRealTime, TwoRunsAtOnceBothEndWellAndTheTerminalEndsAsItWas) {
  const std::string script =
      R"({ "$0" <&3 >/dev/null & sleep 0.5; "$0" >/dev/null; echo "second ended $?"; )"
      R"(wait $!; echo "first ended $?"; } 3<&0)";
  std::vector<std::string> environment = environment_without_requests();
  environment.push_back("BLITMARK_MACHINE=vlb");
  test_support::PseudoTerminalChild shell(
      test_support::execute({"/bin/sh", "-c", script, BLITMARK_EXECUTABLE}, environment));
  const termios before = shell.mode();
  std::string shown;
  EXPECT_TRUE(shell.read_to_end(shown, 2 * run_timeout_s));
  const std::optional<int> status = shell.wait(run_timeout_s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status));

  EXPECT_NE(shown.find("second ended 0"), std::string::npos) << shown;
  EXPECT_NE(shown.find("first ended 0"), std::string::npos) << shown;
  const std::string taken =
      "blitmark: the terminal is another run's keyboard, so it is not the keyboard in this run";
  const std::size_t said = shown.find(taken);
  EXPECT_NE(said, std::string::npos) << shown;
  EXPECT_EQ(shown.find(taken, said + 1), std::string::npos) << "said more than once: " << shown;
  const termios after = shell.mode();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
}

}  // namespace

// The terminal as the keyboard, in a child process on a pseudo-terminal (the program of
// programs/terminal_child.cpp): raw while the program's handler holds vector 9, typed keys as
// scan codes, the terminal put back on every way out of the process, and left alone where it
// cannot be the keyboard (keys typed ahead that the kernel does not let be given back, another
// run that has it).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>

#include "sim/terminal/terminal_lock.h"
#include "test_support/child_process.h"
#include "test_support/pseudo_terminal_child.h"

namespace {

using test_support::cooked;
using test_support::execute;
using test_support::PseudoTerminalChild;
using test_support::raw;

const char* const typed_ahead_left =
    "blitmark: keys typed ahead are left for the shell, so the terminal is not the keyboard in "
    "this run";
const char* const another_runs_keyboard =
    "blitmark: the terminal is another run's keyboard, so it is not the keyboard in this run";

int occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The terminal's mode as the keyboard changes it: its local and input modes and the read's
// minimum and timeout.
bool same_mode(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
         a.c_cc[VTIME] == b.c_cc[VTIME];
}

TEST(TerminalRealTime, TypedKeysReachTheProgramsHandlerAsScanCodes) {
  PseudoTerminalChild child(execute({TERMINAL_CHILD_EXECUTABLE, "keys"}));
  ASSERT_NE(child.read_until("ready"), "");
  EXPECT_TRUE(raw(child.mode()));
  child.type("a\x1b[A");
  EXPECT_NE(child.read_until("e0 c8").find("1e 9e e0 48 e0 c8"), std::string::npos);
  const std::optional<int> status = child.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_TRUE(cooked(child.mode()));
}

// A terminal that speaks the progressive keyboard protocol (as kitty, foot and WezTerm do) answers
// the program's query: the protocol is pushed for the run, each key then comes as its press and
// its release, which reach the program as the make and the break code on their own (a key can be
// held), and the protocol is popped as the terminal is put back.
TEST(TerminalRealTime, AProgressiveKeyboardTerminalGivesPressesAndReleasesApart) {
  PseudoTerminalChild child(execute({TERMINAL_CHILD_EXECUTABLE, "keys"}));
  // The query, written as the terminal is taken, before the program says it is ready.
  ASSERT_NE(child.read_until("ready").find("\x1b[?u"), std::string::npos)
      << "no query of the protocol";
  child.type("\x1b[?0u");  // the terminal's answer: it speaks the protocol, no flags on yet
  ASSERT_NE(child.read_until("\x1b[>11u"), "") << "the protocol was not pushed";
  // a down, a up; left Shift down, up; Escape down, up.
  child.type("\x1b[97u\x1b[97;1:3u\x1b[57441;2u\x1b[57441;1:3u\x1b[27u\x1b[27;1:3u");
  EXPECT_NE(child.read_until("01 81").find("1e 9e 2a aa 01 81"), std::string::npos);
  EXPECT_NE(child.read_until("\x1b[<u"), "") << "the protocol was not popped";
  const std::optional<int> status = child.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_TRUE(cooked(child.mode()));
}

const std::string third_ctrl_c_ends =
    "blitmark: Ctrl+C twice; a third within two seconds ends the run";

// Ctrl+C is a key of the PC's while the terminal is the keyboard: Ctrl down, C down, C up, Ctrl up.
TEST(TerminalRealTime, CtrlCOnceOrTwiceReachesTheProgramAsKeys) {
  PseudoTerminalChild child(execute({TERMINAL_CHILD_EXECUTABLE, "keys"}));
  ASSERT_NE(child.read_until("ready"), "");
  child.type("\x03\x03");
  EXPECT_NE(child.read_until("1d 2e").find("1d 2e ae 9d 1d 2e"), std::string::npos);
  const std::optional<int> status = child.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_TRUE(cooked(child.mode()));
}

// The third within two seconds ends the run as SIGINT does: the terminal put back, the process
// ended by the signal (a shell's status 130); the second said once that the third would.
TEST(TerminalRealTime, TheThirdCtrlCWithinTwoSecondsEndsTheRunAsSigint) {
  PseudoTerminalChild child(execute({TERMINAL_CHILD_EXECUTABLE, "count"}));
  ASSERT_NE(child.read_until("ready"), "");
  ASSERT_TRUE(raw(child.mode()));
  child.type("\x03\x03");
  ASSERT_NE(child.read_until(third_ctrl_c_ends), "");
  child.type("\x03");
  const std::optional<int> ended = child.wait();
  ASSERT_TRUE(ended.has_value());
  ASSERT_TRUE(WIFSIGNALED(*ended));
  EXPECT_EQ(WTERMSIG(*ended), SIGINT);
  EXPECT_TRUE(cooked(child.mode()));
  std::string rest;
  EXPECT_TRUE(child.read_to_end(rest));
  EXPECT_EQ(occurrences(rest, third_ctrl_c_ends), 0) << rest;
}

// A third Ctrl+C more than two seconds after the first is one more key: the count starts from
// the second, and the second's warning is not said again.
TEST(TerminalRealTime, ACtrlCAfterTwoSecondsIsAKeyAgain) {
  PseudoTerminalChild child(execute({TERMINAL_CHILD_EXECUTABLE, "count"}));
  ASSERT_NE(child.read_until("ready"), "");
  child.type("\x03\x03");
  ASSERT_NE(child.read_until("typed 8"), "");
  usleep(2'100'000);
  child.type("\x03");
  const std::string shown = child.read_until("typed 12");
  EXPECT_NE(shown, "");
  EXPECT_EQ(occurrences(shown, third_ctrl_c_ends), 0) << shown;
  ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
  const std::optional<int> ended = child.wait();
  ASSERT_TRUE(ended.has_value());
  EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGTERM);
  EXPECT_TRUE(cooked(child.mode()));
}

TEST(TerminalRealTime, LeftAloneOnceTheSystemHandlerIsBack) {
  PseudoTerminalChild child(execute({TERMINAL_CHILD_EXECUTABLE, "leave"}));
  ASSERT_NE(child.read_until("left"), "");
  EXPECT_TRUE(cooked(child.mode()));
}

struct EndCase {
  const char* how;
  int signal;     // sent by the parent, or 0
  int killed_by;  // the child's end: a signal, or 0 for an exit
};

class TerminalRestoredRealTime : public ::testing::TestWithParam<EndCase> {};

TEST_P(TerminalRestoredRealTime, OnThisWayOutOfTheProcess) {
  const EndCase c = GetParam();
  PseudoTerminalChild child(execute({TERMINAL_CHILD_EXECUTABLE, c.how}));
  ASSERT_NE(child.read_until("ready"), "");
  ASSERT_TRUE(raw(child.mode()));
  if (c.signal != 0) {
    kill(child.pid(), c.signal);
  } else {
    child.type("x");
  }
  const std::optional<int> ended = child.wait();
  ASSERT_TRUE(ended.has_value());
  const int status = *ended;
  if (c.killed_by == SIGSEGV && WIFEXITED(status)) {
    // Under a sanitizer its own SIGSEGV handler, which was there before ours, reports and exits.
    EXPECT_NE(WEXITSTATUS(status), 0);
  } else if (c.killed_by != 0) {
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.killed_by);
  } else {
    ASSERT_TRUE(WIFEXITED(status));
  }
  EXPECT_TRUE(cooked(child.mode()));
}

// On a terminal that has answered the query of the progressive keyboard protocol, putting the
// terminal back on each way out pops the protocol too, which a terminal would otherwise keep
// for the shell.
TEST_P(TerminalRestoredRealTime, WithTheProgressiveKeyboardProtocolPoppedOnThisWayOut) {
  const EndCase c = GetParam();
  PseudoTerminalChild child(execute({TERMINAL_CHILD_EXECUTABLE, c.how}));
  ASSERT_NE(child.read_until("ready").find("\x1b[?u"), std::string::npos)
      << "no query of the protocol";
  child.type("\x1b[?0u");
  ASSERT_NE(child.read_until("\x1b[>11u"), "") << "the protocol was not pushed";
  if (c.signal != 0) {
    kill(child.pid(), c.signal);
  } else {
    child.type("\x1b[120u");  // x pressed
  }
  std::string shown;
  EXPECT_TRUE(child.read_to_end(shown));
  EXPECT_EQ(occurrences(shown, "\x1b[<u"), 1) << "the protocol popped not once";
  ASSERT_TRUE(child.wait().has_value());
  EXPECT_TRUE(cooked(child.mode()));
}

INSTANTIATE_TEST_SUITE_P(Ends, TerminalRestoredRealTime,
                         ::testing::Values(EndCase{"sigterm", SIGTERM, SIGTERM},
                                           EndCase{"sigint", SIGINT, SIGINT},
                                           EndCase{"sighup", SIGHUP, SIGHUP},
                                           EndCase{"crash", 0, SIGSEGV}, EndCase{"exit", 0, 0}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.how);
                         });

// Where the kernel refuses TIOCSTI, keys typed ahead could not be given back to the shell: the
// program leaves them unread, says so once however often its handler takes vector 9, and runs
// with the terminal left as it is.
TEST(TerminalRealTime, KeysTypedAheadThatCannotBeGivenBackKeepTheTerminalForTheShell) {
  const std::string typed_ahead = "make test\n";
  PseudoTerminalChild child(execute({TERMINAL_CHILD_EXECUTABLE, "refused"}),
                            {.typed_ahead = typed_ahead});
  // The message comes as vector 9 is first taken, before "ready"; it says "left" too, so the
  // program's own last line is waited for only after "ready".
  const std::string started = child.read_until("ready");
  ASSERT_NE(started, "");
  const std::string shown = started + child.read_until("left");
  ASSERT_NE(shown, started);
  EXPECT_EQ(occurrences(shown, typed_ahead_left), 1) << shown;
  EXPECT_TRUE(cooked(child.mode()));
  const std::optional<int> status = child.wait();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(cooked(child.mode()));
  // The shell's echo of the typed line came before the program ran; the line itself is unread.
  EXPECT_EQ(child.input_left(), typed_ahead);
}

// Two runs on one terminal, as a script that starts one in the background and another in the
// foreground makes them: the first has the terminal as its keyboard, the second finds it taken,
// says so once and runs without it. The first ends first and puts the terminal back; the second,
// ending last, leaves it as it is, so the terminal ends as it was before either started.
TEST(TwoRunsOnOneTerminalRealTime, TheSecondRunsWithoutTheKeyboardAndTheTerminalEndsAsBefore) {
  // A script's background commands read /dev/null unless told otherwise: these read the terminal.
  const std::string script = std::string(R"(
    exec 3<&0
    "$0" exit <&3 & first=$!
    until stty -a | grep -q -- -icanon; do sleep 0.01; done
    "$0" usr2 <&3 & second=$!
    echo "second is $second"
    wait $first; echo "first ended $?"
    wait $second; echo "second ended $?"
  )");
  PseudoTerminalChild shell(execute({"/bin/sh", "-c", script, TERMINAL_CHILD_EXECUTABLE}));
  const termios before = shell.mode();

  ASSERT_NE(shell.read_until("ready"), "") << "the first run";
  const std::string second_start = shell.read_until("second is ");
  const std::string second_ready = shell.read_until("ready");
  ASSERT_NE(second_ready, "") << "the second run";
  EXPECT_EQ(occurrences(second_ready, another_runs_keyboard), 1) << second_ready;
  EXPECT_TRUE(raw(shell.mode())) << "still the first run's keyboard";

  shell.type("x");  // the first run's key: it ends
  EXPECT_NE(shell.read_until("first ended 3"), "");
  EXPECT_TRUE(same_mode(shell.mode(), before));

  const pid_t second = std::stoi(second_start.substr(second_start.find("second is ") + 10));
  kill(second, SIGUSR2);
  EXPECT_NE(shell.read_until("second ended 0"), "");
  const std::optional<int> status = shell.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_TRUE(same_mode(shell.mode(), before));
}

// A run that SIGKILL ends cannot put the terminal back, but its claim on the terminal ends with
// it: the next run has the terminal as its keyboard.
TEST(TwoRunsOnOneTerminalRealTime, AKilledRunLeavesNoClaimBehind) {
  const std::string script = std::string(R"(
    exec 3<&0
    "$0" sigterm <&3 & first=$!
    until stty -a | grep -q -- -icanon; do sleep 0.01; done
    kill -KILL $first; wait $first
    stty icanon echo isig
    "$0" exit
    echo "second ended $?"
  )");
  PseudoTerminalChild shell(execute({"/bin/sh", "-c", script, TERMINAL_CHILD_EXECUTABLE}));
  ASSERT_NE(shell.read_until("ready"), "") << "the first run";
  const std::string second_ready = shell.read_until("ready");
  ASSERT_NE(second_ready, "") << "the second run";
  EXPECT_EQ(occurrences(second_ready, another_runs_keyboard), 0) << second_ready;
  ASSERT_TRUE(shell.becomes(raw));
  shell.type("x");
  EXPECT_NE(shell.read_until("second ended 3"), "");
  EXPECT_TRUE(cooked(shell.mode()));
}

// The claim on the terminal is an open file of the run's own: a child the run forks does not
// hold it as its own (the child's copy closed, the run still has it), and any other claimant
// gets it once the run lets it go. The steps run on a terminal, in the child; its exit status
// names the first step that went wrong.
TEST(TerminalClaim, StaysWithTheRunThroughAForkAndPassesOnAtItsRelease) {
  using Claim = sim::TerminalLock::Claim;
  PseudoTerminalChild child([] {
    sim::TerminalLock run;
    if (run.claim() != Claim::held) {
      return 1;
    }
    const pid_t forked = fork();
    if (forked == 0) {
      run.leave_to_parent();
      sim::TerminalLock in_child;
      _exit(in_child.claim() == Claim::another_run ? 0 : 1);
    }
    const std::optional<int> forked_status = test_support::wait_for_exit(forked, 10);
    if (!forked_status || !WIFEXITED(*forked_status) || WEXITSTATUS(*forked_status) != 0) {
      return 2;
    }
    sim::TerminalLock other;
    if (other.claim() != Claim::another_run) {
      return 3;
    }
    run.release();
    if (other.claim() != Claim::held) {
      return 4;
    }
    return 0;
  });
  const std::optional<int> status = child.wait();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0) << "the step that went wrong";
}

}  // namespace

// The terminal as the keyboard under job control, as a user meets it: a program on a
// pseudo-terminal, run by a small job-control shell in a process group of its own, is sent the
// signals that a user can send. Whatever comes, the terminal ends cooked with echo, and the
// program ends, stops or goes on as a Unix program does; a stopped program continued in the
// background finishes without touching the terminal. Keys typed before the program took the
// keyboard are the shell's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dpmi.h"
#include "platform/interrupt_flag.h"
#include "platform/ports.h"
#include "sim/testing/testing.h"
#include "test_support/bounded_wait.h"
#include "test_support/child.h"
#include "test_support/pseudo_terminal_child.h"

namespace {

constexpr const char* child_argument = "--terminal-signals-child";
constexpr const char* hold_argument = "hold-restore";

// The program's side: the machine with the terminal as its keyboard, a keyboard handler that
// keeps the scan codes, and an end on Escape or after `run_ms` of running.

std::atomic<std::uint8_t> keys[64] = {};
std::atomic<int> key_count{0};
std::atomic<bool> escape_pressed{false};

void keyboard_handler() {
  const std::uint8_t byte = platform::in_byte(0x60);
  const std::uint8_t port_b = platform::in_byte(0x61);
  platform::out_byte(0x61, static_cast<std::uint8_t>(port_b | 0x80));
  platform::out_byte(0x61, port_b);
  const int n = key_count.load(std::memory_order_relaxed);
  if (n < 64) {
    keys[n].store(byte, std::memory_order_relaxed);
    key_count.store(n + 1, std::memory_order_relaxed);
  }
  if (byte == 0x01) {
    escape_pressed.store(true);
  }
  platform::out_byte(0x20, 0x20);
}

int run_program_on_terminal(int run_ms, bool hold_restore) {
  namespace testing_sim = sim::testing;
  testing_sim::power_on({.clock = sim::Clock::Kind::real, .terminal_keyboard = true});
  testing_sim::say_when_the_terminal_is_taken();
  if (hold_restore) {
    testing_sim::hold_terminal_restore_until_signal();
  }
  const platform::HandlerAddress saved = platform::dpmi_get_protected_mode_vector(9);
  platform::dpmi_set_protected_mode_vector(
      9, {.selector = platform::program_code_selector(), .entry = keyboard_handler});
  std::printf("ready\n");
  std::fflush(stdout);
  // Until Escape, or the run's time: halted between two looks, as the keys are the machine's
  // interrupts, which a sleep of the host's would not let in.
  test_support::wait_until([] { return escape_pressed.load(); }, run_ms,
                           [] { platform::wait_for_interrupt(); });
  platform::dpmi_set_protected_mode_vector(9, saved);  // the terminal is given back here
  std::printf("done");
  for (int i = 0; i < key_count.load(); ++i) {
    std::printf(" %02x", keys[i].load());
  }
  std::printf("\n");
  return 0;
}

// The test's side.

struct Job {
  int run_ms = 30'000;           // the program ends by itself after this, or on Escape
  bool hold_restore = false;     // the restore waits for a signal
  int ignored_signal = 0;        // ignored when the program starts, as nohup does
  const char* typed_ahead = "";  // typed before the program starts
};

// The two pipes between the test and its shell, made before the shell starts.
struct ShellPipes {
  ShellPipes() {
    EXPECT_EQ(pipe2(commands, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(reports, O_CLOEXEC), 0);
  }
  ~ShellPipes() {
    for (const int fd : {commands[0], commands[1], reports[0], reports[1]}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }
  ShellPipes(const ShellPipes&) = delete;
  ShellPipes& operator=(const ShellPipes&) = delete;

  int commands[2] = {-1, -1};
  int reports[2] = {-1, -1};
};

// A session leader on a fresh pseudo-terminal that does what a job-control shell does: it runs
// the program in a process group of its own in the foreground, takes the terminal back when the
// program stops, and on the test's word continues it in the background ('b') or the foreground
// ('f'). It reports the program's pid and then every change of its state (waitpid with
// WUNTRACED and WCONTINUED). Every wait of the test is bounded.
class JobControlShell {
 public:
  explicit JobControlShell(const Job& job)
      : terminal_([this, job] { return run_shell(job); }, {.typed_ahead = job.typed_ahead}) {
    close(pipes_.commands[0]);
    close(pipes_.reports[1]);
    pipes_.commands[0] = -1;
    pipes_.reports[1] = -1;
    int kind = 0;
    if (next_report(kind, program_) && kind != pid_report) {
      program_ = -1;
    }
    EXPECT_GT(program_, 0);
  }

  ~JobControlShell() {
    close(pipes_.commands[1]);  // the shell ends the program and itself
    pipes_.commands[1] = -1;
    if (program_ > 0) {
      kill(-program_, SIGKILL);
    }
  }

  pid_t program() const { return program_; }

  void background() const { command('b'); }
  void foreground() const { command('f'); }

  // The program's next change of state, as waitpid gives it; false after `timeout_s`.
  bool next_state(int& status, int timeout_s = test_support::default_timeout_s) {
    int kind = 0;
    return next_report(kind, status, timeout_s) && kind == state_report;
  }

  // What the terminal showed, up to and including the line that has `text`.
  std::string read_until(const std::string& text) { return terminal_.read_until(text); }
  void type(const char* keys) const { terminal_.type(keys); }
  termios terminal() const { return terminal_.mode(); }
  // Waits until the terminal's mode is raw (or cooked), at most 10 s.
  bool becomes(bool (*mode)(const termios&)) const { return terminal_.becomes(mode); }
  // What waits in the terminal's input queue for the next reader (the shell), read with the
  // program gone.
  std::string input_left() const { return terminal_.input_left(); }

 private:
  static constexpr int pid_report = 1;
  static constexpr int state_report = 2;
  static constexpr int continued_status = 0xffff;  // what waitpid gives for a continued child

  // In the child, on the terminal.
  [[noreturn]] int run_shell(const Job& job) {
    const int commands = pipes_.commands[0];
    const int reports = pipes_.reports[1];
    close(pipes_.commands[1]);
    close(pipes_.reports[0]);
    signal(SIGTTOU, SIG_IGN);  // the shell sets the foreground from the background
    signal(SIGTTIN, SIG_IGN);
    signal(SIGTSTP, SIG_IGN);
    using test_support::Redirection;
    std::vector<std::string> arguments = {"/proc/self/exe", child_argument,
                                          std::to_string(job.run_ms)};
    if (job.hold_restore) {
      arguments.emplace_back(hold_argument);
    }
    std::vector<int> ignored;
    if (job.ignored_signal != 0) {
      ignored.push_back(job.ignored_signal);
    }
    // Left running when the shell ends: the test kills its process group.
    const test_support::Child started({.arguments = arguments,
                                       .redirections = {Redirection::the_tests_own(STDIN_FILENO)},
                                       .limits = {{RLIMIT_CORE, 0}},
                                       .ignored_signals = ignored,
                                       .foreground_job = true});
    const pid_t program = started.pid();
    if (program <= 0) {
      report(reports, pid_report, -1);
      _exit(1);
    }
    setpgid(program, program);
    tcsetpgrp(STDIN_FILENO, program);
    report(reports, pid_report, program);
    // The kernel keeps a child's latest change of state only: one that continues and ends
    // between two looks shows its end alone. A job-control shell marks the job running when it
    // continues it, so this one reports the continuation then, as waitpid would have.
    bool continuation_unreported = false;
    for (;;) {
      pollfd source{.fd = commands, .events = POLLIN, .revents = 0};
      if (poll(&source, 1, 5) > 0) {
        char command = 0;
        if (read(commands, &command, 1) != 1) {
          kill(-program, SIGKILL);
          _exit(0);
        }
        if (command == 'f') {
          tcsetpgrp(STDIN_FILENO, program);
        }
        kill(-program, SIGCONT);
        continuation_unreported = true;
      }
      int status = 0;
      const pid_t changed = waitpid(program, &status, WNOHANG | WUNTRACED | WCONTINUED);
      if (changed != program) {
        continue;
      }
      if (continuation_unreported && !WIFCONTINUED(status)) {
        report(reports, state_report, continued_status);
      }
      continuation_unreported = false;
      if (WIFSTOPPED(status)) {
        tcsetpgrp(STDIN_FILENO, getpgrp());
      }
      report(reports, state_report, status);
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        _exit(0);
      }
    }
  }

  static void report(int fd, int kind, int value) {
    const int message[2] = {kind, value};
    [[maybe_unused]] const ssize_t written = write(fd, message, sizeof message);
  }

  bool next_report(int& kind, int& value, int timeout_s = test_support::default_timeout_s) {
    pollfd source{.fd = pipes_.reports[0], .events = POLLIN, .revents = 0};
    int message[2] = {0, 0};
    if (poll(&source, 1, timeout_s * 1000) <= 0 ||
        read(pipes_.reports[0], message, sizeof message) != static_cast<ssize_t>(sizeof message)) {
      return false;
    }
    kind = message[0];
    value = message[1];
    return true;
  }

  void command(char c) const { EXPECT_EQ(write(pipes_.commands[1], &c, 1), 1); }

  ShellPipes pipes_;  // before the terminal: the shell starts with them
  test_support::PseudoTerminalChild terminal_;
  pid_t program_ = -1;
};

using test_support::cooked;
using test_support::raw;

const char* escape_key = "\x1b";

// Signals whose default action ends the process, outside the ones the machine uses itself.
struct EndingSignal {
  const char* name;
  int (*number)();
};

class EndingSignalOnTheKeyboardRealTime : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(EndingSignalOnTheKeyboardRealTime, EndsTheProcessByThatSignalWithTheTerminalCooked) {
  const int signal = GetParam().number();
  JobControlShell shell({});
  ASSERT_NE(shell.read_until("ready"), "");
  ASSERT_TRUE(shell.becomes(raw));
  kill(shell.program(), signal);
  int status = 0;
  ASSERT_TRUE(shell.next_state(status));
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), signal);
  EXPECT_TRUE(cooked(shell.terminal()));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalOnTheKeyboardRealTime,
                         ::testing::Values(EndingSignal{"usr1", [] { return SIGUSR1; }},
                                           EndingSignal{"usr2", [] { return SIGUSR2; }},
                                           EndingSignal{"alrm", [] { return SIGALRM; }},
                                           EndingSignal{"vtalrm", [] { return SIGVTALRM; }},
                                           EndingSignal{"prof", [] { return SIGPROF; }},
                                           EndingSignal{"io", [] { return SIGIO; }},
                                           EndingSignal{"pwr", [] { return SIGPWR; }},
                                           EndingSignal{"stkflt", [] { return SIGSTKFLT; }},
                                           EndingSignal{"xcpu", [] { return SIGXCPU; }},
                                           EndingSignal{"quit", [] { return SIGQUIT; }},
                                           EndingSignal{"term", [] { return SIGTERM; }},
                                           EndingSignal{"rtmin", [] { return SIGRTMIN; }},
                                           EndingSignal{"rtmin_plus_3",
                                                        [] { return SIGRTMIN + 3; }},
                                           EndingSignal{"rtmax", [] { return SIGRTMAX; }}),
                         [](const ::testing::TestParamInfo<EndingSignal>& info) {
                           return std::string(info.param.name);
                         });

TEST(IgnoredSignalOnTheKeyboardRealTime, StaysIgnoredAndTheTerminalStaysTheKeyboard) {
  JobControlShell shell({.ignored_signal = SIGUSR1});
  ASSERT_NE(shell.read_until("ready"), "");
  ASSERT_TRUE(shell.becomes(raw));
  kill(shell.program(), SIGUSR1);
  shell.type(escape_key);
  EXPECT_EQ(shell.read_until("done"), "done 01 81");
  int status = 0;
  ASSERT_TRUE(shell.next_state(status));
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(cooked(shell.terminal()));
}

struct StopSignal {
  const char* name;
  int signal;
};

class StopOnTheKeyboardRealTime : public ::testing::TestWithParam<StopSignal> {};

// Sends the stop signal once the program holds the keyboard: the program stops, and the terminal
// is put back before it does.
void stop_on_the_keyboard(JobControlShell& shell, int signal) {
  ASSERT_NE(shell.read_until("ready"), "");
  ASSERT_TRUE(shell.becomes(raw));
  kill(shell.program(), signal);
  int status = 0;
  ASSERT_TRUE(shell.next_state(status));
  ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
  EXPECT_TRUE(cooked(shell.terminal()));
}

TEST_P(StopOnTheKeyboardRealTime, ThenBackgroundFinishesTheRunWithoutTouchingTheTerminal) {
  JobControlShell shell({.run_ms = 1500});
  ASSERT_NO_FATAL_FAILURE(stop_on_the_keyboard(shell, GetParam().signal));
  int status = 0;

  shell.background();
  ASSERT_TRUE(shell.next_state(status));
  EXPECT_TRUE(WIFCONTINUED(status)) << "status " << status;
  // The run goes on to its end in the background: no second stop, the terminal left as it is.
  ASSERT_TRUE(shell.next_state(status));
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(cooked(shell.terminal()));
}

TEST_P(StopOnTheKeyboardRealTime, ThenForegroundMakesTheTerminalTheKeyboardAgain) {
  JobControlShell shell({});
  ASSERT_NO_FATAL_FAILURE(stop_on_the_keyboard(shell, GetParam().signal));
  int status = 0;

  shell.foreground();
  ASSERT_TRUE(shell.next_state(status));
  EXPECT_TRUE(WIFCONTINUED(status)) << "status " << status;
  // Typed once the program has taken the terminal again and set aside what was typed ahead: a
  // key typed between its switch to raw mode and that count would be the shell's.
  ASSERT_NE(shell.read_until("terminal taken"), "");
  EXPECT_TRUE(raw(shell.terminal()));
  shell.type(escape_key);
  // The line of the keys, after any other time the terminal was said to be taken.
  const std::string read = shell.read_until("done");
  EXPECT_EQ(read.substr(read.rfind('\n') + 1), "done 01 81") << read;
  ASSERT_TRUE(shell.next_state(status));
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(cooked(shell.terminal()));
}

// On a terminal that speaks the progressive keyboard protocol: the stop pops it with the rest of
// the terminal's mode, and back in the foreground the program asks for it again and, answered,
// pushes it again, so Escape comes as its press and its release; the end pops it once more.
TEST_P(StopOnTheKeyboardRealTime, ThenForegroundAsksForTheProgressiveProtocolAgain) {
  const std::string query = "\x1b[?u";
  const std::string answer = "\x1b[?0u";
  const std::string push = "\x1b[>11u";
  const std::string pop = "\x1b[<u";
  JobControlShell shell({});
  ASSERT_NE(shell.read_until("ready").find(query), std::string::npos) << "no query";
  shell.type(answer.c_str());
  ASSERT_NE(shell.read_until(push), "") << "not pushed";
  kill(shell.program(), GetParam().signal);
  int status = 0;
  ASSERT_TRUE(shell.next_state(status));
  ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
  ASSERT_NE(shell.read_until(pop), "") << "not popped at the stop";
  EXPECT_TRUE(cooked(shell.terminal()));

  shell.foreground();
  ASSERT_TRUE(shell.next_state(status));
  EXPECT_TRUE(WIFCONTINUED(status)) << "status " << status;
  ASSERT_NE(shell.read_until("terminal taken").find(query), std::string::npos) << "not asked again";
  shell.type(answer.c_str());
  ASSERT_NE(shell.read_until(push), "") << "not pushed again";
  shell.type("\x1b[27u\x1b[27;1:3u");  // Escape pressed, released
  // The keys' line, the protocol popped as the terminal was put back before it.
  const std::string read = shell.read_until("done");
  EXPECT_EQ(read.substr(read.rfind('\n') + 1), pop + "done 01 81") << read;
  ASSERT_TRUE(shell.next_state(status));
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_TRUE(cooked(shell.terminal()));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopOnTheKeyboardRealTime,
                         ::testing::Values(StopSignal{"tstp", SIGTSTP}, StopSignal{"ttin", SIGTTIN},
                                           StopSignal{"ttou", SIGTTOU}),
                         [](const ::testing::TestParamInfo<StopSignal>& info) {
                           return std::string(info.param.name);
                         });

// The restore is held between its system calls until the signal is there.
TEST(SignalInsideTheRestoreRealTime, EndingSignalLeavesTheTerminalCooked) {
  JobControlShell shell({.hold_restore = true});
  ASSERT_NE(shell.read_until("ready"), "");
  ASSERT_TRUE(shell.becomes(raw));
  shell.type(escape_key);
  ASSERT_NE(shell.read_until("terminal restore held"), "");
  kill(shell.program(), SIGTERM);
  int status = 0;
  ASSERT_TRUE(shell.next_state(status));
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(cooked(shell.terminal()));
}

TEST(SignalInsideTheRestoreRealTime, StopLeavesTheTerminalCookedAndTheRunEndsAfterForeground) {
  JobControlShell shell({.hold_restore = true});
  ASSERT_NE(shell.read_until("ready"), "");
  ASSERT_TRUE(shell.becomes(raw));
  shell.type(escape_key);
  ASSERT_NE(shell.read_until("terminal restore held"), "");
  kill(shell.program(), SIGTSTP);
  int status = 0;
  ASSERT_TRUE(shell.next_state(status));
  ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
  EXPECT_TRUE(cooked(shell.terminal()));
  // The keyboard was being given up: back in the foreground the terminal stays cooked.
  shell.foreground();
  ASSERT_TRUE(shell.next_state(status));
  EXPECT_TRUE(WIFCONTINUED(status)) << "status " << status;
  EXPECT_EQ(shell.read_until("done"), "done 01 81");
  ASSERT_TRUE(shell.next_state(status));
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_TRUE(cooked(shell.terminal()));
}

TEST(TypedAheadRealTime, IsLeftForTheShellAndNeverReadAsKeys) {
  const std::string typed_ahead = "echo typed ahead\npart of a line";
  JobControlShell shell({.typed_ahead = typed_ahead.c_str()});
  ASSERT_NE(shell.read_until("ready"), "");
  ASSERT_TRUE(shell.becomes(raw));
  shell.type(escape_key);
  EXPECT_EQ(shell.read_until("done"), "done 01 81");
  int status = 0;
  ASSERT_TRUE(shell.next_state(status));
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_TRUE(cooked(shell.terminal()));
  EXPECT_EQ(shell.input_left(), typed_ahead);
}

TEST(TypedAheadRealTime, IsGivenBackWhenASignalEndsTheProgram) {
  const std::string typed_ahead = "ls -l\n";
  JobControlShell shell({.typed_ahead = typed_ahead.c_str()});
  ASSERT_NE(shell.read_until("ready"), "");
  ASSERT_TRUE(shell.becomes(raw));
  kill(shell.program(), SIGTERM);
  int status = 0;
  ASSERT_TRUE(shell.next_state(status));
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_TRUE(cooked(shell.terminal()));
  EXPECT_EQ(shell.input_left(), typed_ahead);
}

}  // namespace

// The same executable is the program that the tests run on the terminal.
int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], child_argument) == 0) {
    return run_program_on_terminal(std::atoi(argv[2]),
                                   argc == 4 && std::strcmp(argv[3], hold_argument) == 0);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

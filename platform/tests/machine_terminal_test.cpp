// The terminal as the keyboard, in a child process on a pseudo-terminal: raw while the
// program's handler holds vector 9, typed keys as scan codes, and the terminal put back on every
// way out of the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dpmi.h"
#include "platform/ports.h"
#include "sim/testing.h"

namespace {

namespace testing_sim = sim::testing;

constexpr const char* child_variable = "MACHINE_TERMINAL_CHILD";

// The child's side.

std::atomic<std::uint8_t> typed[64] = {};
std::atomic<int> typed_count{0};

void keyboard_handler() {
  const std::uint8_t byte = platform::in_byte(0x60);
  const std::uint8_t port_b = platform::in_byte(0x61);
  platform::out_byte(0x61, static_cast<std::uint8_t>(port_b | 0x80));
  platform::out_byte(0x61, port_b);
  const int n = typed_count.load(std::memory_order_relaxed);
  if (n < 64) {
    typed[n].store(byte, std::memory_order_relaxed);
    typed_count.store(n + 1, std::memory_order_relaxed);
  }
  platform::out_byte(0x20, 0x20);
}

[[noreturn]] void exit_from_deep_inside() {
  std::exit(3);
}

// Runs only in the child that the tests below start, with standard input on the pseudo-terminal.
TEST(TerminalChild, Run) {
  const char* how = std::getenv(child_variable);
  if (how == nullptr) {
    GTEST_SKIP() << "run by the terminal tests in a child process";
  }
  testing_sim::power_on({.clock = testing_sim::Clock::real, .terminal_keyboard = true});
  const platform::HandlerAddress saved = platform::dpmi_get_protected_mode_vector(9);
  platform::dpmi_set_protected_mode_vector(
      9, {.selector = platform::program_code_selector(), .entry = keyboard_handler});
  std::printf("ready\n");
  std::fflush(stdout);
  const std::string mode = how;
  if (mode == "keys") {
    while (typed_count.load() < 6) {
    }
    for (int i = 0; i < typed_count.load(); ++i) {
      std::printf("%02x ", typed[i].load());
    }
    std::printf("\n");
    std::fflush(stdout);
  } else if (mode == "leave") {
    platform::dpmi_set_protected_mode_vector(9, saved);
    std::printf("left\n");
    std::fflush(stdout);
    pause();
  } else if (mode == "exit" || mode == "crash") {
    while (typed_count.load() == 0) {  // a key from the parent once it has seen the raw mode
    }
    if (mode == "exit") {
      exit_from_deep_inside();
    }
    raise(SIGSEGV);
  } else {
    pause();  // until the parent's signal
  }
  std::exit(0);
}

// The parent's side.

class ChildOnTerminal {
 public:
  explicit ChildOnTerminal(const char* how) {
    termios cooked{};
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    tcgetattr(slave_, &cooked);
    cooked.c_lflag |= ECHO | ICANON | ISIG;
    tcsetattr(slave_, TCSANOW, &cooked);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      // The signals the tests send take their default course, even where the test itself was
      // started with them ignored (as a shell starts a job in the background).
      for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, SIG_DFL);
      }
      ioctl(slave_, TIOCSCTTY, 0);  // the child's controlling terminal, with it in the foreground
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      dup2(slave_, STDERR_FILENO);
      close(master_);
      setenv(child_variable, how, 1);
      const char* args[] = {"/proc/self/exe", "--gtest_filter=TerminalChild.Run", nullptr};
      execv(args[0], const_cast<char* const*>(args));
      std::_Exit(127);
    }
  }
  ~ChildOnTerminal() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  // What the child wrote, up to and including the first line that contains `text`.
  std::string read_until(const std::string& text) {
    std::string seen;
    while (seen.find(text) == std::string::npos) {
      pollfd source{.fd = master_, .events = POLLIN, .revents = 0};
      if (poll(&source, 1, 30'000) <= 0) {
        break;
      }
      char buffer[256] = {};
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t end = seen.find('\n', seen.find(text));
    return seen.substr(0, end);
  }

  void type(const char* keys) const {
    EXPECT_EQ(write(master_, keys, std::strlen(keys)), static_cast<ssize_t>(std::strlen(keys)));
  }

  termios terminal() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }

  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }

  pid_t pid() const { return pid_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

bool raw(const termios& t) {
  return (t.c_lflag & (ECHO | ICANON | ISIG)) == 0;
}
bool cooked(const termios& t) {
  return (t.c_lflag & (ECHO | ICANON | ISIG)) == (ECHO | ICANON | ISIG);
}

TEST(Terminal, TypedKeysReachTheProgramsHandlerAsScanCodes) {
  ChildOnTerminal child("keys");
  child.read_until("ready");
  EXPECT_TRUE(raw(child.terminal()));
  child.type("a\x1b[A");
  EXPECT_NE(child.read_until("e0 c8").find("1e 9e e0 48 e0 c8"), std::string::npos);
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(cooked(child.terminal()));
}

TEST(Terminal, LeftAloneOnceTheSystemHandlerIsBack) {
  ChildOnTerminal child("leave");
  child.read_until("left");
  EXPECT_TRUE(cooked(child.terminal()));
}

struct EndCase {
  const char* how;
  int signal;     // sent by the parent, or 0
  int killed_by;  // the child's end: a signal, or 0 for an exit
};

class TerminalRestored : public ::testing::TestWithParam<EndCase> {};

TEST_P(TerminalRestored, OnThisWayOutOfTheProcess) {
  const EndCase c = GetParam();
  ChildOnTerminal child(c.how);
  child.read_until("ready");
  ASSERT_TRUE(raw(child.terminal()));
  if (c.signal != 0) {
    kill(child.pid(), c.signal);
  } else {
    child.type("x");
  }
  const int status = child.wait();
  if (c.killed_by == SIGSEGV && WIFEXITED(status)) {
    // Under a sanitizer its own SIGSEGV handler, which was there before ours, reports and exits.
    EXPECT_NE(WEXITSTATUS(status), 0);
  } else if (c.killed_by != 0) {
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.killed_by);
  } else {
    ASSERT_TRUE(WIFEXITED(status));
  }
  EXPECT_TRUE(cooked(child.terminal()));
}

INSTANTIATE_TEST_SUITE_P(Ends, TerminalRestored,
                         ::testing::Values(EndCase{"sigterm", SIGTERM, SIGTERM},
                                           EndCase{"sigint", SIGINT, SIGINT},
                                           EndCase{"sighup", SIGHUP, SIGHUP},
                                           EndCase{"crash", 0, SIGSEGV}, EndCase{"exit", 0, 0}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.how);
                         });

}  // namespace

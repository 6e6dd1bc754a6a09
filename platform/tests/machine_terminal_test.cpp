// The terminal as the keyboard, in a child process on a pseudo-terminal (the program of
// programs/terminal_child.cpp): raw while the program's handler holds vector 9, typed keys as
// scan codes, and the terminal put back on every way out of the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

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
      const char* args[] = {TERMINAL_CHILD_EXECUTABLE, how, nullptr};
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

TEST(TerminalRealTime, TypedKeysReachTheProgramsHandlerAsScanCodes) {
  ChildOnTerminal child("keys");
  child.read_until("ready");
  EXPECT_TRUE(raw(child.terminal()));
  child.type("a\x1b[A");
  EXPECT_NE(child.read_until("e0 c8").find("1e 9e e0 48 e0 c8"), std::string::npos);
  const int status = child.wait();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(cooked(child.terminal()));
}

TEST(TerminalRealTime, LeftAloneOnceTheSystemHandlerIsBack) {
  ChildOnTerminal child("leave");
  child.read_until("left");
  EXPECT_TRUE(cooked(child.terminal()));
}

struct EndCase {
  const char* how;
  int signal;     // sent by the parent, or 0
  int killed_by;  // the child's end: a signal, or 0 for an exit
};

class TerminalRestoredRealTime : public ::testing::TestWithParam<EndCase> {};

TEST_P(TerminalRestoredRealTime, OnThisWayOutOfTheProcess) {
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

INSTANTIATE_TEST_SUITE_P(Ends, TerminalRestoredRealTime,
                         ::testing::Values(EndCase{"sigterm", SIGTERM, SIGTERM},
                                           EndCase{"sigint", SIGINT, SIGINT},
                                           EndCase{"sighup", SIGHUP, SIGHUP},
                                           EndCase{"crash", 0, SIGSEGV}, EndCase{"exit", 0, 0}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.how);
                         });

}  // namespace

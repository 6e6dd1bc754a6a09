/*
 * Runs a function in a forked child whose controlling terminal is a new pseudo-terminal, with the
 * test as the user at its master side. The test types into the master and reads the child's output
 * from it; output not yet returned waits in unread_, which read_until and read_to_end share. The
 * test keeps the slave open too, to look at the mode and take unread input, until read_to_end
 * closes it. Either wait or the destructor reaps the child, whichever comes first.
 */
#include "test_support/pseudo_terminal_child.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>

#include "test_support/bounded_wait.h"
#include "test_support/child_process.h"

extern char** environ;

namespace test_support {
namespace {

constexpr tcflag_t keyboard_modes = ECHO | ICANON | ISIG;

// How long input_left waits for more after the last byte: the queue is read whole at once.
constexpr int input_left_quiet_ms = 300;
// Between two looks at the terminal's mode, which the child sets once.
constexpr int mode_look_ms = 1;

}  // namespace

bool raw(const termios& mode) {
  return (mode.c_lflag & keyboard_modes) == 0;
}

// Not the opposite of raw: a mode with ECHO off but ICANON and ISIG on is neither.
bool cooked(const termios& mode) {
  return (mode.c_lflag & keyboard_modes) == keyboard_modes;
}

PseudoTerminalChild::PseudoTerminalChild(const std::function<int()>& child,
                                         const Options& options) {
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
    return;
  }
  termios start{};
  tcgetattr(slave_, &start);
  start.c_lflag |= keyboard_modes;
  tcsetattr(slave_, TCSANOW, &start);
  // Before the fork, so that the keys are already queued when the child first reads.
  type(options.typed_ahead);
  pid_ = fork();
  if (pid_ != 0) {
    return;
  }
  // Only a session leader without a controlling terminal can take one, so this comes before
  // TIOCSCTTY.
  setsid();
  ioctl(slave_, TIOCSCTTY, 0);  // its controlling terminal, with it in the foreground
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    std::signal(signal, SIG_DFL);
  }
  sigset_t none{};
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  dup2(slave_, STDIN_FILENO);
  dup2(slave_, STDOUT_FILENO);
  dup2(options.error_fd >= 0 ? options.error_fd : slave_, STDERR_FILENO);
  close(master_);
  if (slave_ > STDERR_FILENO) {
    close(slave_);
  }
  // Skips the exit handlers and stream flushes of the test, of which the child is a copy.
  _exit(child());
}

PseudoTerminalChild::~PseudoTerminalChild() {
  // After a failed fork pid_ is -1, which kill would take as every process it may signal.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    wait_for_exit(pid_, default_timeout_s);
  }
  if (master_ >= 0) {
    close(master_);
  }
  if (slave_ >= 0) {
    close(slave_);
  }
}

// Returns the unread output up to the end of the line where text is found, or an empty string when
// it is not found, with the output kept in unread_. With "a\r\nready now\r\nnext" unread and
// "ready" sought, it returns "a\r\nready now" and keeps "next". A line whose end has not arrived
// is returned as far as it goes.
std::string PseudoTerminalChild::read_until(const std::string& text, int timeout_s) {
  const std::int64_t deadline = now_ms() + std::int64_t{timeout_s} * 1000;
  while (unread_.find(text) == std::string::npos && now_ms() < deadline) {
    pollfd source{.fd = master_, .events = POLLIN, .revents = 0};
    if (poll(&source, 1, 100) <= 0) {
      continue;
    }
    char buffer[256] = {};
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      break;  // EIO: the child and all it started have closed the terminal
    }
    unread_.append(buffer, static_cast<std::size_t>(n));
  }
  const std::size_t at = unread_.find(text);
  if (at == std::string::npos) {
    return "";
  }
  const std::size_t end_of_line = unread_.find('\n', at);
  std::string shown = unread_.substr(0, end_of_line);
  if (!shown.empty() && shown.back() == '\r') {
    shown.pop_back();  // the terminal ends its lines with CR LF
  }
  unread_.erase(0, end_of_line == std::string::npos ? unread_.size() : end_of_line + 1);
  return shown;
}

bool PseudoTerminalChild::read_to_end(std::string& text, int timeout_s) {
  text += unread_;
  unread_.clear();
  // The test's own copy of the terminal's side would keep it open for ever.
  if (slave_ >= 0) {
    close(slave_);
    slave_ = -1;
  }
  return test_support::read_to_end(master_, text, timeout_s);
}

void PseudoTerminalChild::type(const std::string& keys) const {
  std::size_t written = 0;
  while (written < keys.size()) {
    const ssize_t n = write(master_, keys.data() + written, keys.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    written += static_cast<std::size_t>(n);
  }
}

// Both sides reach the same termios, so the master serves once read_to_end has closed the slave.
termios PseudoTerminalChild::mode() const {
  termios now{};
  tcgetattr(slave_ >= 0 ? slave_ : master_, &now);
  return now;
}

bool PseudoTerminalChild::becomes(bool (*is)(const termios&), int timeout_s) const {
  return wait_until([&] { return is(mode()); }, std::int64_t{timeout_s} * 1000, mode_look_ms);
}

// Takes the input out of the queue, so a second call finds only what came since.
std::string PseudoTerminalChild::input_left() const {
  std::string left;
  for (;;) {
    pollfd source{.fd = slave_, .events = POLLIN, .revents = 0};
    if (poll(&source, 1, input_left_quiet_ms) <= 0) {
      return left;
    }
    char buffer[256] = {};
    const ssize_t n = read(slave_, buffer, sizeof buffer);
    if (n <= 0) {
      return left;
    }
    left.append(buffer, static_cast<std::size_t>(n));
  }
}

// Gives the status once: a later call returns nothing, even for a child that ended in time.
std::optional<int> PseudoTerminalChild::wait(int timeout_s) {
  if (pid_ <= 0 || reaped_) {
    return std::nullopt;
  }
  const std::optional<int> status = wait_for_exit(pid_, timeout_s);
  reaped_ = true;  // ended, or killed and reaped
  return status;
}

std::function<int()> execute(const std::vector<std::string>& arguments,
                             const std::optional<std::vector<std::string>>& environment) {
  // Built before the fork: the child only executes them.
  auto strings = std::make_shared<std::vector<std::string>>(arguments);
  auto environment_strings =
      std::make_shared<std::vector<std::string>>(environment.value_or(std::vector<std::string>{}));
  auto argv = std::make_shared<std::vector<char*>>();
  for (std::string& argument : *strings) {
    argv->push_back(argument.data());
  }
  argv->push_back(nullptr);
  auto envp = std::make_shared<std::vector<char*>>();
  for (std::string& variable : *environment_strings) {
    envp->push_back(variable.data());
  }
  envp->push_back(nullptr);
  const bool own_environment = environment.has_value();
  // The pointers in argv and envp point into the shared strings, so the function holds both and
  // its copies stay valid.
  return [strings, environment_strings, argv, envp, own_environment] {
    execve((*argv)[0], argv->data(), own_environment ? envp->data() : environ);
    // Reached only when execve fails; the child exits with this code.
    return 127;
  };
}

}  // namespace test_support

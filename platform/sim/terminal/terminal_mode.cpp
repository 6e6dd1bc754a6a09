#include "sim/terminal/terminal_mode.h"

#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "sim/terminal/terminal_progressive_keys.h"

namespace sim {

bool terminal_in_foreground() noexcept {
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

bool TerminalMode::save() noexcept {
  if (tcgetattr(STDIN_FILENO, &saved_) != 0) {
    return false;
  }
  raw_terminal_ = saved_;
  // Keys go to the keyboard alone: no echo, no line editing, no signals from Ctrl+C or Ctrl+Z,
  // no flow control, CR not made into LF. Output processing stays, so the program's text still
  // reaches the screen as it would. A read takes what is there and never waits: the reader
  // thread polls first.
  raw_terminal_.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
  raw_terminal_.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP));
  raw_terminal_.c_cc[VMIN] = 0;
  raw_terminal_.c_cc[VTIME] = 0;
  return true;
}

// TIOCSTI with no byte: refused (EIO or EPERM) where the kernel forbids it, EFAULT where a byte
// would have been taken. Made directly, so that no checker reads the null pointer.
bool TerminalMode::can_give_back() const noexcept {
  if (refuse_giving_back_) {
    return false;
  }
  return syscall(SYS_ioctl, STDIN_FILENO, TIOCSTI, nullptr) == -1 && errno == EFAULT;
}

void TerminalMode::set_aside(int waiting) noexcept {
  while (waiting > 0 && typed_ahead_count_ < typed_ahead_capacity) {
    const int room = typed_ahead_capacity - typed_ahead_count_;
    const ssize_t count = read(STDIN_FILENO, typed_ahead_ + typed_ahead_count_,
                               static_cast<std::size_t>(waiting < room ? waiting : room));
    if (count <= 0) {
      return;
    }
    typed_ahead_count_ = typed_ahead_count_ + static_cast<int>(count);
    waiting -= static_cast<int>(count);
  }
}

TerminalMode::Taken TerminalMode::take() noexcept {
  if (!terminal_in_foreground()) {
    return Taken::background;
  }
  if (raw_ != 0) {
    // Still marked raw: the process was stopped by SIGSTOP, which no handler sees, and the shell
    // may have set its own mode since.
    tcsetattr(STDIN_FILENO, TCSANOW, &raw_terminal_);
    return Taken::yes;
  }
  raw_ = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw_terminal_);
  // Out of canonical mode every byte waiting is counted, a line not yet ended included.
  int waiting = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0) {
    if (waiting > typed_ahead_capacity - typed_ahead_count_ || !can_give_back()) {
      // They could not be given back: the terminal is not taken, and they stay where they are.
      tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
      raw_ = 0;
      return Taken::typed_ahead_left;
    }
    set_aside(waiting);
  }
  // Where the terminal speaks the progressive keyboard protocol, its keys are held and let go.
  progressive_keys::ask(STDIN_FILENO);
  return Taken::yes;
}

void TerminalMode::give_back_typed_ahead() noexcept {
  int late = 0;
  while (ioctl(STDIN_FILENO, FIONREAD, &late) == 0 && late > 0 &&
         typed_ahead_count_ < typed_ahead_capacity) {
    const int before = typed_ahead_count_;
    set_aside(late);
    if (typed_ahead_count_ == before) {
      break;
    }
  }
  for (int i = 0; i < typed_ahead_count_; ++i) {
    if (ioctl(STDIN_FILENO, TIOCSTI, &typed_ahead_[i]) != 0) {
      break;
    }
  }
  typed_ahead_count_ = 0;
}

void TerminalMode::restore() noexcept {
  progressive_keys::put_back(STDIN_FILENO);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  raw_ = 0;
}

void TerminalMode::leave_to_parent() noexcept {
  progressive_keys::leave_to_parent();
  raw_ = 0;
  typed_ahead_count_ = 0;
}

}  // namespace sim

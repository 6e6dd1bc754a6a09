#pragma once

#include <termios.h>

#include <csignal>
#include <cstdint>

namespace sim {

// Whether this process's group has the terminal on standard input in the foreground: a job in
// the background that changed its mode would be stopped by SIGTTOU.
bool terminal_in_foreground() noexcept;

// The mode of the terminal on standard input: raw while it is the keyboard, put back as it was
// on the way out. Bytes that waited in the terminal's input queue when it became the keyboard
// were typed for the shell, as keys typed before a program took the keyboard waited in the BIOS
// buffer: they are kept aside and put back into the queue when the terminal stops being the
// keyboard. Everything but save() is async-signal-safe, and is called with the terminal's
// signals blocked (on the main line explicitly, in their handler by its mask), so that a signal
// that comes at any point of a change still finds the terminal to put back.
class TerminalMode {
 public:
  enum class Taken {
    yes,
    background,        // not the process's to change now
    typed_ahead_left,  // keys typed ahead that could not be given back: the terminal untouched
  };

  // Main line, once before the first take: the mode now, and the raw one made from it.
  bool save() noexcept;

  Taken take() noexcept;
  // The keys typed ahead back into the input queue, ahead of any typed since the reader's last
  // read; the terminal is still raw, so they are neither echoed again nor made into signals.
  void give_back_typed_ahead() noexcept;
  // The mode as saved.
  void restore() noexcept;

  // The terminal may be in raw mode. Cleared only once it is set back, so that a signal that
  // comes at any point of a change still finds it to restore.
  bool marked_raw() const noexcept { return raw_ != 0; }

  // In the child of a fork: the terminal is the parent's.
  void leave_to_parent() noexcept;

  // Tests: behaves as on a kernel that refuses to put bytes into a terminal's input queue.
  void refuse_giving_back(bool refuse) noexcept { refuse_giving_back_ = refuse; }

 private:
  bool can_give_back() const noexcept;
  void set_aside(int waiting) noexcept;

  // The line discipline's own buffer is no larger.
  static constexpr int typed_ahead_capacity = 4096;

  termios saved_{};
  termios raw_terminal_{};
  volatile std::sig_atomic_t raw_ = 0;
  std::uint8_t typed_ahead_[typed_ahead_capacity] = {};
  volatile std::sig_atomic_t typed_ahead_count_ = 0;
  bool refuse_giving_back_ = false;
};

}  // namespace sim

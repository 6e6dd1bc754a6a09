#pragma once

#include <pthread.h>
#include <signal.h>

#include <cstdint>

#include "sim/host/key_ring.h"
#include "sim/terminal/terminal_lock.h"
#include "sim/terminal/terminal_mode.h"
#include "sim/terminal/terminal_reader.h"
#include "sim/terminal/terminal_signal_chain.h"

namespace sim {

// The terminal on standard input as the PC's keyboard. While it is active the terminal is in
// raw mode (no echo, no signals from keys), a reader thread turns what is typed into scan code
// set 1 bytes and signals the main thread; the bytes wait in a ring until the machine takes them
// on the main thread.
//
// The terminal is put back on every way out of the process: at exit, and on every signal whose
// default action ends or stops the process (the machine's own signals aside), which then takes
// the course it had before. After a stop, SIGCONT makes the terminal the keyboard again if the
// process is in the foreground; in the background the process leaves the terminal alone. Keys
// that waited in the terminal's input queue when it became the keyboard are the shell's: they
// are put back when it stops being the keyboard, and where the kernel does not let them be put
// back the terminal is not taken. A terminal that another run has as its keyboard is not taken
// either: the run goes on without it.
class TerminalKeyboard : private TerminalSignalChain::Owner {
 public:
  // What tests change; a program never does.
  struct TestHooks {
    // Runs on the main line just before the restore sets the terminal's mode back, with the
    // terminal's signals blocked.
    void (*before_restore)(const sigset_t& terminal_signals) noexcept = nullptr;
    // Behave as on a kernel that refuses to put keys back into the terminal's input queue.
    bool refuse_giving_back = false;
    // Runs each time the terminal has become the keyboard, its typed-ahead bytes set aside: from
    // then on a byte typed is a key. Async-signal-safe.
    void (*after_take)() noexcept = nullptr;
  };

  // Main line only. False when standard input is not a terminal in the foreground, or the
  // terminal cannot be the keyboard in this run.
  bool start(pthread_t main_thread, int signal, const sigset_t& machine_signals);
  void stop();
  // Stopped, and as at power-on: what it has said is forgotten, tests' hooks are cleared.
  void reset();

  // In the child of a fork: the reader thread is the parent's, and so is the terminal, which the
  // child leaves alone.
  void leave_to_parent() noexcept;

  // The next byte the keyboard sent. Async-signal-safe; main thread only.
  bool take(std::uint8_t& byte) noexcept { return ring_.take(byte); }

  // A byte as the reader hands one over, for tests on the stepped clock, where none reads.
  bool hand_over(std::uint8_t byte) noexcept { return ring_.put(&byte, 1); }

  const TestHooks& test_hooks() const noexcept { return hooks_; }
  void set_test_hooks(const TestHooks& hooks) noexcept;

 private:
  enum class Caller { main_line, signal_handler };

  void give_terminal_back() noexcept override;
  void take_terminal_again() noexcept override;
  void put_terminal_back(Caller caller) noexcept;
  TerminalMode::Taken take_terminal() noexcept;
  static void say_once(const char* message, bool& said);

  KeyRing ring_;
  TerminalLock lock_;
  TerminalMode mode_;
  TerminalSignalChain chain_;
  TerminalReader reader_;
  TestHooks hooks_{};
  // The program holds the keyboard: the terminal is to be raw whenever the process has it in the
  // foreground.
  volatile std::sig_atomic_t active_ = 0;
  bool running_ = false;
  // Not the keyboard until the next stop: keys typed ahead could not be given back, or another
  // run has the terminal.
  bool declined_ = false;
  bool said_typed_ahead_left_ = false;
  bool said_another_run_ = false;
};

}  // namespace sim

#pragma once

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>

#include "sim/core/clock.h"

namespace sim {

// What the machine needs of the host: two real-time signals on the main thread (the input
// signal, which the terminal's reader and the monitor raise when input has come, and the spin
// check's), the timer on the main thread's processor time that raises the spin check, and the
// handlers that exit and fork run, and a SIGCONT handler that times the process's stops. Machine
// time owes nothing to them: they only wake the main line.
class HostSignals {
 public:
  // The process's ways into the machine, which the machine's owner gives.
  struct Entries {
    void (*spin_signal)(int) = nullptr;   // the spin check's signal
    void (*input_signal)(int) = nullptr;  // the input signal
    void (*continued)(int) = nullptr;     // SIGCONT: a stop of the process has ended
    void (*at_exit)() = nullptr;          // the process is ending
    void (*before_fork)() = nullptr;      // in the parent, as it forks
    void (*after_fork)() = nullptr;       // in the child of a fork
  };

  // How much processor time the main thread runs between two spin checks. A main line that made
  // no platform operation from one check to the next ran a loop of its own that long: ordinary
  // work between two operations takes far less.
  static constexpr Nanoseconds spin_check_ns = 20'000'000;

  // Main line, at each power-on. The first time, `entries` as the signal, fork and exit
  // handlers; in each process, a timer of its own on the calling thread's processor time, the
  // main thread's.
  void install(const Entries& entries);

  // In the child of a fork: a timer belongs to the process that made it, so the child makes its
  // own, on its one thread. False when the parent had none either.
  bool remake_after_fork() noexcept;

  // The spin checks, every spin_check_ns of the main thread's processor time, or none.
  void start_spin_checks() noexcept;
  void stop_spin_checks() noexcept;

  // Both signals, and whether they are there yet.
  bool installed() const noexcept { return spin_signal_ != 0; }
  sigset_t irq_signals() const noexcept;
  int keyboard_signal() const noexcept { return input_signal_; }
  pthread_t main_thread() const noexcept { return main_thread_; }

 private:
  void create_timer() noexcept;
  void set_timer(Nanoseconds period) noexcept;

  int spin_signal_ = 0;
  int input_signal_ = 0;
  bool timer_created_ = false;
  pid_t timer_owner_ = 0;
  timer_t timer_{};
  pthread_t main_thread_{};
};

}  // namespace sim

#pragma once

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>

#include "sim/chips/interval_timer.h"
#include "sim/core/clock.h"

namespace sim {

// What the machine needs of the host to bring interrupt requests to the main thread: two
// real-time signals (the timer's, which a POSIX timer raises at the 8254's edges, and the
// keyboard's, which the terminal's reader and the monitor raise), the POSIX timer itself, and
// the handlers that exit and fork run.
class HostSignals {
 public:
  // The process's ways into the machine, which the machine's owner gives.
  struct Entries {
    void (*irq_signal)(int) = nullptr;  // both IRQ signals' handler
    void (*at_exit)() = nullptr;        // the process is ending
    void (*after_fork)() = nullptr;     // in the child of a fork
  };

  // Main line, at each power-on. The first time, `entries` as the signal, fork and exit
  // handlers; in each process, a POSIX timer of its own aimed at the calling thread, the main
  // thread.
  void install(const Entries& entries);

  // In the child of a fork: a POSIX timer belongs to the process that made it, so the child
  // makes its own, aimed at its one thread. False when the parent had none either.
  bool remake_after_fork() noexcept;

  // The timer's signal at machine time `edge`, or never; armed again when it came early.
  // Async-signal-safe.
  void arm_timer(Nanoseconds edge) noexcept;
  void disarm_timer() noexcept { arm_timer(IntervalTimer::never); }

  // Both IRQ signals, and whether they are there yet.
  bool installed() const noexcept { return timer_signal_ != 0; }
  sigset_t irq_signals() const noexcept;
  int keyboard_signal() const noexcept { return keyboard_signal_; }
  pthread_t main_thread() const noexcept { return main_thread_; }

 private:
  void create_timer() noexcept;

  int timer_signal_ = 0;
  int keyboard_signal_ = 0;
  bool timer_created_ = false;
  pid_t timer_owner_ = 0;
  timer_t timer_{};
  pthread_t main_thread_{};
  Nanoseconds armed_edge_ = IntervalTimer::never;
  Nanoseconds armed_host_time_ = 0;  // the host's CLOCK_MONOTONIC that the timer fires at
};

}  // namespace sim

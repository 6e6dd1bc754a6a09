#include "sim/machine/host_signals.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace sim {

void HostSignals::install(const Entries& entries) {
  main_thread_ = pthread_self();
  if (spin_signal_ == 0) {
    spin_signal_ = SIGRTMIN + 1;
    input_signal_ = SIGRTMIN + 2;
    struct sigaction action {};
    // Both signals are blocked while either handler runs, and while an interrupt handler runs:
    // handlers never nest. SA_RESTART keeps the program's own system calls (its output) from
    // failing with EINTR.
    action.sa_mask = irq_signals();
    action.sa_flags = SA_RESTART;
    action.sa_handler = entries.spin_signal;
    sigaction(spin_signal_, &action, nullptr);
    action.sa_handler = entries.input_signal;
    sigaction(input_signal_, &action, nullptr);
    // A program's own SIGCONT handler stays; its process's stops are then not timed.
    struct sigaction continued {};
    sigaction(SIGCONT, nullptr, &continued);
    if ((continued.sa_flags & SA_SIGINFO) == 0 && continued.sa_handler == SIG_DFL) {
      continued = {};
      sigemptyset(&continued.sa_mask);
      continued.sa_flags = SA_RESTART;
      continued.sa_handler = entries.continued;
      sigaction(SIGCONT, &continued, nullptr);
    }
    pthread_atfork(entries.before_fork, nullptr, entries.after_fork);
    std::atexit(entries.at_exit);
    // The kernel may end a sleep up to its slack late (50 us by default) to batch wake-ups; the
    // pacing asks for none.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  }
  if (!timer_created_ || timer_owner_ != getpid()) {
    create_timer();
  }
}

bool HostSignals::remake_after_fork() noexcept {
  main_thread_ = pthread_self();
  if (!timer_created_) {
    return false;
  }
  create_timer();
  return true;
}

void HostSignals::create_timer() noexcept {
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = spin_signal_;
  event._sigev_un._tid = gettid();
  // The calling thread's processor time: it does not run while the host takes the thread off
  // its processor, so a preempted or stopped main line is never taken for a spinning one.
  timer_created_ = timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer_) == 0;
  timer_owner_ = getpid();
  if (!timer_created_) {
    std::fprintf(stderr,
                 "blitmark: the machine's spin check cannot be created; a program's own wait "
                 "loops may not end\n");
  }
}

void HostSignals::set_timer(Nanoseconds period) noexcept {
  if (!timer_created_) {
    return;
  }
  itimerspec setting{};
  setting.it_value.tv_sec = period / nanoseconds_per_second;
  setting.it_value.tv_nsec = period % nanoseconds_per_second;
  setting.it_interval = setting.it_value;
  timer_settime(timer_, 0, &setting, nullptr);
}

void HostSignals::start_spin_checks() noexcept {
  set_timer(spin_check_ns);
}

void HostSignals::stop_spin_checks() noexcept {
  set_timer(0);
}

sigset_t HostSignals::irq_signals() const noexcept {
  sigset_t set{};
  sigemptyset(&set);
  sigaddset(&set, spin_signal_);
  sigaddset(&set, input_signal_);
  return set;
}

}  // namespace sim

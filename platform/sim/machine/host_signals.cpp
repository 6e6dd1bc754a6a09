#include "sim/machine/host_signals.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace sim {
namespace {

// However late a timer signal comes, the POSIX timer is armed no sooner than this from now, so
// a count of 1 or 2 (a period of a microsecond or two) slows the program down, as it would on
// the real machine, without flooding the process with signals.
constexpr Nanoseconds shortest_timer_arm_ns = 20'000;

}  // namespace

void HostSignals::install(const Entries& entries) {
  main_thread_ = pthread_self();
  if (timer_signal_ == 0) {
    timer_signal_ = SIGRTMIN + 1;
    keyboard_signal_ = SIGRTMIN + 2;
    struct sigaction action {};
    action.sa_handler = entries.irq_signal;
    // Both IRQ signals are blocked while either handler runs: handlers never nest. SA_RESTART
    // keeps the program's own system calls (its output) from failing with EINTR.
    action.sa_mask = irq_signals();
    action.sa_flags = SA_RESTART;
    sigaction(timer_signal_, &action, nullptr);
    sigaction(keyboard_signal_, &action, nullptr);
    pthread_atfork(nullptr, nullptr, entries.after_fork);
    std::atexit(entries.at_exit);
    // The kernel may fire a timer up to its slack late (50 us by default) to batch wake-ups; the
    // 8254's ticks are due to the nanosecond, so the machine asks for none.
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
  event.sigev_signo = timer_signal_;
  event._sigev_un._tid = gettid();
  timer_created_ = timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
  timer_owner_ = getpid();
  armed_edge_ = IntervalTimer::never;
  if (!timer_created_) {
    std::fprintf(stderr, "blitmark: the machine's timer cannot be created; IRQ 0 is off\n");
  }
}

void HostSignals::arm_timer(Nanoseconds edge) noexcept {
  if (!timer_created_) {
    return;
  }
  // The timer fires at the host's time for its edge as it was when armed. When the host took
  // time from the processor after that, the signal comes before the edge is due on the machine's
  // clock, delivers nothing, and the timer is armed again for the rest.
  if (edge == armed_edge_ &&
      (edge == IntervalTimer::never || clock::monotonic_now() < armed_host_time_)) {
    return;
  }
  armed_edge_ = edge;
  itimerspec setting{};
  if (edge != IntervalTimer::never) {
    const Nanoseconds earliest = machine_time() + shortest_timer_arm_ns;
    const Nanoseconds at = clock::host_time_at(edge > earliest ? edge : earliest);
    armed_host_time_ = at;
    setting.it_value.tv_sec = at / nanoseconds_per_second;
    setting.it_value.tv_nsec = at % nanoseconds_per_second;
  }
  timer_settime(timer_, TIMER_ABSTIME, &setting, nullptr);
}

sigset_t HostSignals::irq_signals() const noexcept {
  sigset_t set{};
  sigemptyset(&set);
  sigaddset(&set, timer_signal_);
  sigaddset(&set, keyboard_signal_);
  return set;
}

}  // namespace sim

#pragma once

// What the simulated PC's helper threads (the terminal's reader, the monitor) need from the host:
// its clock, a sleep, a thread start that keeps the machine's signals on the main thread, and a
// pipe that wakes a thread out of poll(). Every function here is async-signal-safe except
// start_thread_without_signals and WakePipe::open.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "sim/host/monotonic_clock.h"
#include "sim/host/nanoseconds.h"

namespace sim::host {

// Sleeps the whole `duration`: the machine's timer signals end a sleep early, and it goes on for
// the rest.
inline void sleep_ns(Nanoseconds duration) noexcept {
  timespec rest{.tv_sec = static_cast<time_t>(duration / nanoseconds_per_second),
                .tv_nsec = static_cast<long>(duration % nanoseconds_per_second)};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

inline void sleep_ms(int milliseconds) noexcept {
  sleep_ns(Nanoseconds{milliseconds} * 1'000'000);
}

// A thread that takes no signal: the IRQ signals, and the signals that end or stop the process,
// all go to the main thread, whose handlers know where the machine is. The new thread inherits
// the full mask it is created under.
inline bool start_thread_without_signals(pthread_t& thread, void* (*run)(void*),
                                         void* argument) noexcept {
  sigset_t all{};
  sigset_t before{};
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  const int failed = pthread_create(&thread, nullptr, run, argument);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = failed;  // why it did not start, when it did not
  return failed == 0;
}

// A pipe whose read end a thread polls beside its real work, so that another thread can wake it
// at once. Both ends are non-blocking and close on exec.
class WakePipe {
 public:
  WakePipe() = default;
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  ~WakePipe() { close(); }

  bool open() noexcept { return is_open() || pipe2(fds_, O_CLOEXEC | O_NONBLOCK) == 0; }
  bool is_open() const noexcept { return fds_[0] >= 0; }
  int read_end() const noexcept { return fds_[0]; }

  void wake() const noexcept {
    if (fds_[1] >= 0) {
      const char wake = 1;
      [[maybe_unused]] const ssize_t written = write(fds_[1], &wake, 1);
    }
  }

  // Takes every wake-up waiting, so that the next poll() waits again.
  void drain() const noexcept {
    char wakes[64] = {};
    while (read(fds_[0], wakes, sizeof wakes) > 0) {
    }
  }

  void close() noexcept {
    for (int& fd : fds_) {
      if (fd >= 0) {
        ::close(fd);
        fd = -1;
      }
    }
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace sim::host

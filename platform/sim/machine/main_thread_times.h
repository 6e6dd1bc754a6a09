#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <optional>

#include "sim/host/nanoseconds.h"

namespace sim {

// What the host did with the main thread since power-on, as far as it tells: the time the thread
// ran on a processor, the time it waited on a run queue for one while other work had it, and the
// time the process stood stopped. Read at power-on, at shut-down and as the process forks; a
// SIGCONT adds a stop.
class MainThreadTimes {
 public:
  struct Times {
    Nanoseconds processor_ns = 0;
    // Nothing where the host does not say (a kernel without scheduler statistics).
    std::optional<Nanoseconds> runnable_ns = {};
    // Each stop from the main line's last pacing check before it to its SIGCONT: at most a check
    // too long, and none where the program has a SIGCONT handler of its own.
    Nanoseconds stopped_ns = 0;
  };

  // On the main thread, at power-on: from now on.
  void start() noexcept;
  Times since_start() const noexcept;

  // Around a fork: the child's thread starts with clocks of its own, at 0, and goes on with what
  // the parent's had until the fork.
  void before_fork() noexcept;
  void after_fork_in_child() noexcept;

  // The process goes on after a stop that began after `last_running`, the host's clock when the
  // main line was last seen running the machine. Async-signal-safe.
  void continued(Nanoseconds last_running) noexcept;

 private:
  Nanoseconds processor_now() const noexcept;

  pthread_t thread_{};
  pid_t thread_id_ = 0;
  Nanoseconds processor_at_start_ = 0;
  std::optional<Nanoseconds> runnable_at_start_;
  Nanoseconds started_at_ = 0;  // the host's clock
  Times at_fork_{};
  std::atomic<Nanoseconds> stopped_ns_{0};
  std::atomic<Nanoseconds> continued_at_{0};  // the host's clock at the last SIGCONT
};

}  // namespace sim

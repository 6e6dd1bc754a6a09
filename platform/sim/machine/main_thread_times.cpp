#include "sim/machine/main_thread_times.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "sim/core/clock.h"
#include "sim/host/monotonic_clock.h"

namespace sim {
namespace {

constexpr auto relaxed = std::memory_order_relaxed;

// The second of the three figures in a thread's schedstat: nanoseconds spent runnable on a run
// queue, not running. A kernel built without scheduler statistics has no such file.
std::optional<Nanoseconds> run_queue_wait(pid_t thread_id) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(thread_id));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  char text[128];
  const ssize_t length = read(fd, text, sizeof text - 1);
  close(fd);
  if (length <= 0) {
    return std::nullopt;
  }
  text[length] = '\0';
  char* end = nullptr;
  std::strtoll(text, &end, 10);  // the time on a processor: the thread's clock says it better
  char* after = nullptr;
  const long long waited = std::strtoll(end, &after, 10);
  if (after == end || waited < 0) {
    return std::nullopt;
  }
  return Nanoseconds{waited};
}

// `later - earlier`, where the host said both.
std::optional<Nanoseconds> difference(std::optional<Nanoseconds> later,
                                      std::optional<Nanoseconds> earlier) {
  if (!later || !earlier) {
    return std::nullopt;
  }
  return *later - *earlier;
}

}  // namespace

void MainThreadTimes::start() noexcept {
  thread_ = pthread_self();
  thread_id_ = gettid();
  started_at_ = host::now_ns();
  stopped_ns_.store(0, relaxed);
  continued_at_.store(0, relaxed);
  processor_at_start_ = processor_now();
  runnable_at_start_ = run_queue_wait(thread_id_);
}

MainThreadTimes::Times MainThreadTimes::since_start() const noexcept {
  return {.processor_ns = processor_now() - processor_at_start_,
          .runnable_ns = difference(run_queue_wait(thread_id_), runnable_at_start_),
          .stopped_ns = stopped_ns_.load(relaxed)};
}

void MainThreadTimes::before_fork() noexcept {
  at_fork_ = since_start();
}

void MainThreadTimes::after_fork_in_child() noexcept {
  thread_ = pthread_self();
  thread_id_ = gettid();
  processor_at_start_ = processor_now() - at_fork_.processor_ns;
  runnable_at_start_ = difference(run_queue_wait(thread_id_), at_fork_.runnable_ns);
}

void MainThreadTimes::continued(Nanoseconds last_running) noexcept {
  // A stop begins after the last sign of the main line running, and after the stop before.
  const Nanoseconds since = std::max({last_running, started_at_, continued_at_.load(relaxed)});
  const Nanoseconds now = host::now_ns();
  continued_at_.store(now, relaxed);
  if (now > since) {
    stopped_ns_.fetch_add(now - since, relaxed);
  }
}

Nanoseconds MainThreadTimes::processor_now() const noexcept {
  clockid_t clock_id{};
  timespec time{};
  if (pthread_getcpuclockid(thread_, &clock_id) != 0 || clock_gettime(clock_id, &time) != 0) {
    return 0;
  }
  return Nanoseconds{time.tv_sec} * nanoseconds_per_second + time.tv_nsec;
}

}  // namespace sim

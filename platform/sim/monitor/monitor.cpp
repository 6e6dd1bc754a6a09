#include "sim/monitor/monitor.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "sim/monitor/monitor_link.h"
#include "sim/vga/vga.h"

namespace sim::monitor {
namespace {

constexpr Nanoseconds never = std::numeric_limits<Nanoseconds>::max();
// The machine copies the frame at its first poll of the devices after a retrace starts; its
// timer wakes it for that only this far into the retrace (about 64 us in every standard mode),
// when nothing else has polled by then. A signal at the very start would land in the frame
// timer's handler while it polls input status 1 for that start, and delay it by the signal's
// cost.
constexpr Nanoseconds wake_into_retrace_ns = 20'000;
// Opening a display is quick, or the X server is not answering.
constexpr int answer_timeout_s = 10;

std::unique_ptr<Link> link;
Link* abandoned = nullptr;
pthread_t thread{};
bool running = false;
// The machine's side, read and written only from its poll of the devices.
volatile std::sig_atomic_t copying = 0;
Nanoseconds copy_due = 0;
std::uint64_t retraces_copied = 0;
bool text_published = false;

Nanoseconds wake_time() noexcept {
  return copy_due == never ? never : copy_due + wake_into_retrace_ns;
}

bool wait_for_answer(sem_t& answered) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += answer_timeout_s;
  for (;;) {
    if (sem_clockwait(&answered, CLOCK_MONOTONIC, &deadline) == 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

void copy_frame(Vga& vga, Nanoseconds now) noexcept {
  const bool graphics = vga.graphics_on_display();
  if (!graphics && text_published) {
    return;  // the window is closed already; nothing to wake the monitor for
  }
  DisplayCopy& copy = link->frames.back();
  copy.graphics = graphics;
  copy.retrace = retraces_copied++;
  if (graphics) {
    std::memcpy(copy.planes, vga.memory().bytes(), sizeof copy.planes);
    vga.last_whole_frame(now).copy_to(copy.frame);
  }
  text_published = !graphics;
  link->frames.publish();
  sem_post(&link->wake);
}

}  // namespace

bool asked_for() noexcept {
  const char* display = std::getenv("BLITMARK_DISPLAY");
  return display != nullptr && std::strcmp(display, "window") == 0;
}

void start(pthread_t main_thread, int keyboard_signal) {
  if (running) {
    return;
  }
  link = std::make_unique<Link>();
  link->main_thread = main_thread;
  link->keyboard_signal = keyboard_signal;
  sem_init(&link->wake, 0, 0);
  sem_init(&link->answered, 0, 0);

  // The thread takes no signal: the IRQ signals and SIGINT go to the main thread.
  sigset_t all{};
  sigset_t before{};
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  const bool created = pthread_create(&thread, nullptr, run_monitor_thread, link.get()) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);

  if (!created) {
    std::fprintf(stderr, "blitmark: no window: the monitor's thread cannot start\n");
  } else if (!wait_for_answer(link->answered)) {
    // The thread is stuck in the display's connection; it keeps its link to the process's end.
    std::fprintf(stderr, "blitmark: no window: the display does not answer\n");
    pthread_detach(thread);
    abandoned = link.release();
    return;
  } else if (!link->opened) {
    std::fprintf(stderr, "blitmark: no window: %s\n", link->error);
    pthread_join(thread, nullptr);
  } else {
    running = true;
    copy_due = 0;
    retraces_copied = 0;
    text_published = false;
    copying = 1;
    return;
  }
  sem_destroy(&link->wake);
  sem_destroy(&link->answered);
  link.reset();
}

void stop() {
  if (!running) {
    return;
  }
  copying = 0;
  link->stop.store(true, std::memory_order_release);
  sem_post(&link->wake);
  pthread_join(thread, nullptr);
  running = false;
  sem_destroy(&link->wake);
  sem_destroy(&link->answered);
  link.reset();
}

void forget_after_fork() noexcept {
  // The thread and the window stay the parent's; the child keeps its copy of the link unused.
  copying = 0;
  running = false;
}

Nanoseconds copy_at_retrace(Vga& vga, Nanoseconds now, bool may_copy) noexcept {
  if (copying == 0) {
    return never;
  }
  const Raster& raster = vga.raster();
  if (now >= copy_due) {
    if (!may_copy) {
      return wake_time();  // due: the machine's next poll takes it
    }
    copy_frame(vga, now);
    copy_due = raster.next_retrace_start(now, never);
    if (copy_due <= now) {
      // This very nanosecond starts the retrace just copied: the next is a frame away.
      const auto half_frame = static_cast<Nanoseconds>(raster.timing().frame_period_ns() / 2);
      copy_due = raster.next_retrace_start(now + half_frame, never);
    }
    return wake_time();
  }
  // A timing change since the previous copy may have brought the next retrace nearer.
  const Nanoseconds next = raster.next_retrace_start(now, never);
  if (next < copy_due) {
    copy_due = next;
  }
  return wake_time();
}

bool take_key(std::uint8_t& byte) noexcept {
  return copying != 0 && link->keys.take(byte);
}

}  // namespace sim::monitor

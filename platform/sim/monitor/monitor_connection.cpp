#include "sim/monitor/monitor_connection.h"

#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/host/host_threads.h"
#include "sim/host/monotonic_clock.h"
#include "sim/host/quoted_text.h"
#include "sim/monitor/display_environment.h"
#include "sim/monitor/monitor_events.h"
#include "sim/monitor/monitor_program.h"
#include "sim/monitor/process_interface.h"
#include "sim/monitor/shared_frames.h"

namespace sim::monitor {
namespace {

// Opening a display is quick, or the X server is not answering.
constexpr int answer_timeout_ms = 10'000;
// A monitor asked to end finishes its capture file first; a stopped one (SIGSTOP, a debugger)
// finishes nothing, and is given up on once it has been stopped this long.
constexpr Nanoseconds end_timeout_ns = 10'000'000'000;
constexpr Nanoseconds stopped_end_ns = 500'000'000;
constexpr Nanoseconds end_look_ns = 50'000'000;
constexpr Nanoseconds paused_look_ns = 5'000'000;

// Closing the window is Ctrl+C on the machine's terminal: SIGINT to the process, whose own
// handlers put the terminal back before the signal ends it. A program that ignores SIGINT (as
// one started with & from a shell script does) ends by SIGTERM instead, and one that ignores
// that too by SIGKILL: closing the window always ends the program.
void end_as_the_window_closes() {
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    if ((action.sa_flags & SA_SIGINFO) != 0 || action.sa_handler != SIG_IGN) {
      kill(getpid(), signal);
      return;
    }
  }
  kill(getpid(), SIGKILL);
}

// Adds the host time from its making to its end to `total`.
class HeldTime {
 public:
  explicit HeldTime(Nanoseconds& total) noexcept : total_(total), from_(host::now_ns()) {}
  ~HeldTime() { total_ += host::now_ns() - from_; }
  HeldTime(const HeldTime&) = delete;
  HeldTime& operator=(const HeldTime&) = delete;

 private:
  Nanoseconds& total_;
  Nanoseconds from_;
};

}  // namespace

Request from_environment() {
  Request request;
  const char* display = std::getenv("BLITMARK_DISPLAY");
  // In either case, as the machine's profiles and speeds.
  if (display != nullptr && display[0] != '\0' && strcasecmp(display, "none") != 0) {
    if (strcasecmp(display, "window") != 0) {
      std::fprintf(stderr,
                   "blitmark: unknown display BLITMARK_DISPLAY=%s; known displays: window none\n",
                   QuotedName(display).c_str());
      std::exit(1);
    }
    request.window = true;
  }
  const char* capture = std::getenv("BLITMARK_CAPTURE");
  if (capture != nullptr && capture[0] != '\0') {
    request.capture = capture;
  }
  return request;
}

void MonitorConnection::start(const Request& request, const char* machine_profile,
                              pthread_t main_thread, int keyboard_signal) {
  if (watching_) {
    return;
  }
  paused_total_ns_ = waited_ns_ = 0;
  if (!request.any()) {
    return;
  }
  const HeldTime held(waited_ns_);
  main_thread_ = main_thread;
  keyboard_signal_ = keyboard_signal;
  std::snprintf(display_name_, sizeof display_name_, "%s",
                request.window ? DisplayEnvironment::look_up().name() : "");
  window_asked_ = request.window;
  capture_asked_ = request.capture != nullptr;

  const std::string program = find_monitor_program();
  if (program.empty()) {
    say(lost(true) + ": the monitor program is not installed (" + installed_monitor_path() + ")");
    return;
  }
  std::string error;
  const Arguments arguments{.window = request.window,
                            .capture = request.capture != nullptr ? request.capture : "",
                            .program = program_invocation_short_name,
                            .profile = machine_profile != nullptr ? machine_profile : "",
                            .machine = getpid()};
  if (!process_.start(program, arguments, error)) {
    say(lost(true) + ": " + error);
    return;
  }
  bool answered = process_.wait_for_answer(answer_timeout_ms, error);
  if (!answered) {
    say(lost(false) + ": " + error);
  }
  if (!answered && window_asked_ && capture_asked_ && process_.running()) {
    answered = true;        // the monitor records without a window
    window_asked_ = false;  // said; what it can lose from now on is the capture
  }
  if (!answered) {
    process_.end();
    return;
  }
  stopping_.store(false);
  frames_.restart(process_.pid());
  keys_.restart();
  if (!host::start_thread_without_signals(watcher_, watch, this)) {
    say(lost(true) + ": the thread that hears the monitor cannot start: " +
        (errno == EAGAIN ? with_limit(EAGAIN, RLIMIT_NPROC, "-u") : std::strerror(errno)));
    process_.end();
    return;
  }
  watching_ = true;
  speed_toggles_taken_ = speed_toggles_.load();
  handing_over_.store(true);
}

void MonitorConnection::stop() {
  if (!watching_) {
    return;
  }
  const HeldTime held(waited_ns_);
  handing_over_.store(false);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  stopping_.store(true);
  paused_.store(false);
  SharedFrames& shared = process_.frames();
  shared.stop.store(1, std::memory_order_release);
  sem_post(&shared.wake);
  const Nanoseconds deadline = host::now_ns() + end_timeout_ns;
  Nanoseconds stopped_since = 0;
  for (;;) {
    if (host::join_until_ns(watcher_, host::now_ns() + end_look_ns)) {
      break;
    }
    const Nanoseconds now = host::now_ns();
    stopped_since = !process_.stopped() ? 0 : stopped_since != 0 ? stopped_since : now;
    const bool stopped = stopped_since != 0 && now - stopped_since >= stopped_end_ns;
    if (stopped || now >= deadline) {
      say(std::string(stopped ? "the monitor was stopped when the program ended"
                              : "the monitor had not finished 10 s after the program ended") +
          ", and is ended" + (capture_asked_ ? ": its capture is not finished" : ""));
      process_.kill();  // the watcher's wait for it ends with it
      pthread_join(watcher_, nullptr);
      break;
    }
  }
  watching_ = false;
  process_.end();
}

void MonitorConnection::leave_to_parent() noexcept {
  // The monitor, its watcher and its memory stay the parent's; the child hands it nothing.
  handing_over_.store(false);
  paused_.store(false);
  watching_ = false;
  process_.leave_to_parent();
}

void MonitorConnection::copy_final(Vga& vga, Nanoseconds now) noexcept {
  if (handing_over_.load(std::memory_order_relaxed)) {
    frames_.copy_final(vga, now, process_.frames());
  }
}

Nanoseconds MonitorConnection::copy_at_retrace(Vga& vga, Nanoseconds now, bool may_copy) noexcept {
  if (!handing_over_.load(std::memory_order_relaxed)) {
    return never;
  }
  const Nanoseconds copy = frames_.copy_at_retrace(vga, now, may_copy, process_.frames());
  if (frames_.copied()) {
    stepping_ = false;  // the frame stepped to is copied: the machine stands still again
  }
  return std::min(copy, keys_.next_repeat());
}

bool MonitorConnection::take_key(std::uint8_t& byte, Nanoseconds now) noexcept {
  return handing_over_.load(std::memory_order_relaxed) && keys_.take(byte, now);
}

void MonitorConnection::wait_while_paused() noexcept {
  if (!paused_.load(std::memory_order_relaxed)) {
    stepping_ = false;
    step_asked_.store(false, std::memory_order_relaxed);
    return;
  }
  if (stepping_) {
    return;
  }
  const Nanoseconds from = host::now_ns();
  while (paused_.load(std::memory_order_relaxed)) {
    if (step_asked_.exchange(false)) {
      stepping_ = true;
      break;
    }
    host::sleep_ns(paused_look_ns);
  }
  paused_total_ns_ += host::now_ns() - from;
}

bool MonitorConnection::take_speed_toggle() noexcept {
  if (speed_toggles_.load(std::memory_order_relaxed) == speed_toggles_taken_) {
    return false;
  }
  ++speed_toggles_taken_;
  return true;
}

void* MonitorConnection::watch(void* monitor) {
  static_cast<MonitorConnection*>(monitor)->hear_events();
  return nullptr;
}

// The thread that hears the monitor. It holds nothing of the display: the pipe, the key ring,
// and the wait for the monitor's end.
void MonitorConnection::hear_events() {
  std::string reported;
  EventMessage message;
  while (read_event(process_.events(), message)) {
    switch (message.kind) {
      case Event::key_press:
      case Event::key_release:
        if (keys_.put(message)) {
          pthread_kill(main_thread_, keyboard_signal_);
        }
        break;
      case Event::close_button:
        end_as_the_window_closes();
        break;
      case Event::pause:
        paused_.store(true);
        pthread_kill(main_thread_, keyboard_signal_);  // the main line stops at its poll
        break;
      case Event::resume:
        paused_.store(false);
        break;
      case Event::frame_step:
        step_asked_.store(true);
        break;
      case Event::speed:
        speed_toggles_.fetch_add(1);
        pthread_kill(main_thread_, keyboard_signal_);  // the main line takes it at its poll
        break;
      case Event::said:
        say(std::string(reinterpret_cast<const char*>(message.bytes), message.length));
        break;
      case Event::display_lost:
        reported.assign(reinterpret_cast<const char*>(message.bytes), message.length);
        break;
      default:
        break;
    }
  }
  handing_over_.store(false);
  paused_.store(false);
  const std::string ended = process_.wait_for_end();
  if (!stopping_.load()) {
    say(lost(true) + " from now on: " + (reported.empty() ? ended : reported) +
        "; the program runs on without it");
  }
}

std::string MonitorConnection::lost(bool capture_too) const {
  if (!window_asked_) {
    return "no capture";
  }
  const std::string window = display_name_[0] == '\0' ? std::string("no window")
                                                      : std::string("no window on display ") +
                                                            QuotedName(display_name_).c_str();
  return capture_too && capture_asked_ ? window + " and no capture" : window;
}

}  // namespace sim::monitor

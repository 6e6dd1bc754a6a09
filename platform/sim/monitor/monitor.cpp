#include "sim/monitor/monitor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "sim/chips/key_ring.h"
#include "sim/host/host_threads.h"
#include "sim/host/quoted_text.h"
#include "sim/monitor/monitor_events.h"
#include "sim/monitor/monitor_program.h"
#include "sim/monitor/process_interface.h"
#include "sim/monitor/shared_frames.h"
#include "sim/monitor/typematic.h"
#include "sim/vga/vga.h"

extern char** environ;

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
constexpr int answer_timeout_ms = 10'000;
// A monitor asked to end finishes its capture file first.
constexpr int end_timeout_s = 10;
constexpr Nanoseconds paused_look_ns = 5'000'000;

// The key bytes in the ring from the watcher to the main line: a header (the code count, and
// the flags below), the key's number, then the codes.
constexpr std::uint8_t key_released = 0x40;
constexpr std::uint8_t key_repeats = 0x80;
constexpr std::uint8_t key_count_mask = 0x0F;

SharedFrames* shared = nullptr;
pid_t child = -1;
int events_in = -1;
pthread_t watcher{};
bool watching = false;
std::atomic<bool> stopping{false};
std::atomic<int> copying{0};  // 0 once the monitor is gone: the machine hands it nothing more
std::atomic<bool> paused{false};
std::atomic<bool> step_asked{false};  // while paused: run to the next start of the retrace
bool stepping = false;                // the main line's: running that frame
Nanoseconds paused_total_ns = 0;      // the main line's
pthread_t main_thread_id{};
int keyboard_signal_number = 0;
char display_name[128] = {};
bool window_asked = false;
bool capture_asked = false;
KeyRing keys;

// The main line's side, read and written only from its poll of the devices.
Nanoseconds copy_due = 0;
std::uint64_t retraces_copied = 0;
bool text_published = false;
Typematic typematic;
std::uint8_t repeat_codes[6] = {};
int repeat_count = 0;
std::uint8_t pending[6] = {};
int pending_count = 0;
int pending_next = 0;

// What is lost without the monitor: "no window on display :0", or "no capture" when it records
// without a window.
std::string display_description() {
  if (!window_asked) {
    return "no capture";
  }
  if (display_name[0] == '\0') {
    return "no window";
  }
  return std::string("no window on display ") + QuotedName(display_name).c_str();
}

// What is lost once the monitor has ended: its window, and with it the capture it was making.
std::string loss_description() {
  std::string lost = display_description();
  if (window_asked && capture_asked) {
    lost += " and no capture";
  }
  return lost;
}

// An fd above the ones the child is given, so that putting it in place never keeps it as is.
int moved_high(int fd) {
  if (fd < 0) {
    return fd;
  }
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return high;
}

SharedFrames* make_shared_frames(int& fd) {
  fd = moved_high(memfd_create("blitmark-frames", MFD_CLOEXEC));
  if (fd < 0 || ftruncate(fd, sizeof(SharedFrames)) != 0) {
    return nullptr;
  }
  void* memory = mmap(nullptr, sizeof(SharedFrames), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    return nullptr;
  }
  auto* frames = new (memory) SharedFrames();
  sem_init(&frames->wake, 1, 0);
  return frames;
}

void release_shared_frames() {
  if (shared != nullptr) {
    sem_destroy(&shared->wake);
    munmap(shared, sizeof(SharedFrames));
    shared = nullptr;
  }
}

// Starts the monitor executable on the shared memory and the write end of the event pipe; its
// standard input and output are /dev/null (the program's output is the program's), its
// standard error the program's. It runs in a process group of its own: the terminal's Ctrl+C is
// for the program, whose exit ends the monitor.
pid_t spawn_monitor(const char* path, int shared_fd, int events_write_fd, const Request& request,
                    const char* machine_profile, std::string& error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, shared_fd, shared_frames_fd);
  posix_spawn_file_actions_adddup2(&actions, events_write_fd, events_fd);
  posix_spawn_file_actions_addclosefrom_np(&actions, events_fd + 1);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none{};
  sigemptyset(&none);
  sigset_t all{};
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> words =
      command_line(path, {.window = request.window,
                          .capture = request.capture != nullptr ? request.capture : "",
                          .program = program_invocation_short_name,
                          .profile = machine_profile != nullptr ? machine_profile : "",
                          .machine = getpid()});
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, path, &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    error = std::string("the monitor program ") + path + " cannot start: " + std::strerror(failed);
    return -1;
  }
  return pid;
}

// The monitor's first word: whether it has its display. false, with the reason, when it has
// not, has ended, or does not answer.
bool wait_for_answer(std::string& error) {
  const Nanoseconds deadline = host::now_ns() + Nanoseconds{answer_timeout_ms} * 1'000'000;
  for (;;) {
    pollfd events{events_in, POLLIN, 0};
    const Nanoseconds left = deadline - host::now_ns();
    if (left <= 0) {
      error = "the display does not answer";
      return false;
    }
    const int ready = poll(&events, 1, static_cast<int>(left / 1'000'000) + 1);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      continue;
    }
    EventMessage message;
    if (!read_event(events_in, message)) {
      error = "the monitor ended before it opened the display";
      return false;
    }
    if (message.kind == Event::opened) {
      return true;
    }
    if (message.kind == Event::no_display) {
      error.assign(reinterpret_cast<const char*>(message.bytes), message.length);
      return false;
    }
  }
}

std::string cause_of_end(int status, const std::string& reported) {
  if (!reported.empty()) {
    return reported;
  }
  if (WIFSIGNALED(status)) {
    return "the monitor was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  }
  if (WIFEXITED(status)) {
    return "the monitor ended with status " + std::to_string(WEXITSTATUS(status));
  }
  return "the monitor ended";
}

void put_key(const EventMessage& message, bool released) {
  // Bytes: the key's number, [whether it repeats,] the codes.
  const int skip = released ? 1 : 2;
  if (message.length < skip || message.length - skip > key_count_mask) {
    return;
  }
  const int count = message.length - skip;
  std::uint8_t entry[2 + key_count_mask] = {};
  entry[0] = static_cast<std::uint8_t>(count | (released ? key_released : 0) |
                                       (!released && message.bytes[1] != 0 ? key_repeats : 0));
  entry[1] = message.bytes[0];
  std::memcpy(entry + 2, message.bytes + skip, static_cast<std::size_t>(count));
  if (keys.put(entry, count + 2)) {
    pthread_kill(main_thread_id, keyboard_signal_number);
  }
}

// The thread that reads the monitor's events. It holds nothing of the display: the pipe, the
// key ring, and the wait for the monitor's end.
void* watch_monitor(void*) {
  std::string lost;
  EventMessage message;
  while (read_event(events_in, message)) {
    switch (message.kind) {
      case Event::key_press:
      case Event::key_release:
        put_key(message, message.kind == Event::key_release);
        break;
      case Event::close_button:
        // Closing the window is Ctrl+C on the machine's terminal: SIGINT to the process, whose
        // own handlers put the terminal back before the signal ends it.
        kill(getpid(), SIGINT);
        break;
      case Event::pause:
        paused.store(true);
        pthread_kill(main_thread_id, keyboard_signal_number);  // the main line stops at its poll
        break;
      case Event::resume:
        paused.store(false);
        break;
      case Event::frame_step:
        step_asked.store(true);
        break;
      case Event::display_lost:
        lost.assign(reinterpret_cast<const char*>(message.bytes), message.length);
        break;
      default:
        break;
    }
  }
  copying.store(0);
  paused.store(false);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!stopping.load()) {
    say(loss_description() + " from now on: " + cause_of_end(status, lost) +
        "; the program runs on without it");
  }
  return nullptr;
}

bool start_watcher() {
  return host::start_thread_without_signals(watcher, watch_monitor, nullptr);
}

void end_monitor_process() {
  if (child > 0) {
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void close_events() {
  if (events_in >= 0) {
    close(events_in);
    events_in = -1;
  }
}

void copy_frame(Vga& vga, Nanoseconds now) noexcept {
  const bool graphics = vga.graphics_on_display();
  if (!graphics && text_published) {
    return;  // the window is closed already; nothing to wake the monitor for
  }
  const std::uint64_t number = retraces_copied++;
  FrameSlot* slot = shared->frames.free_slot();
  if (slot == nullptr) {
    shared->dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  slot->retrace = number;
  slot->graphics = graphics;
  if (graphics) {
    fill_slot(vga, now, *slot);
  }
  text_published = !graphics;
  shared->frames.publish();
  sem_post(&shared->wake);
}

Nanoseconds wake_time() noexcept {
  const Nanoseconds copy = copy_due == never ? never : copy_due + wake_into_retrace_ns;
  const Nanoseconds repeat = typematic.next_repeat();
  return repeat < copy ? repeat : copy;
}

// A key event from the ring into `pending`, the typematic told of it.
bool next_key_event(Nanoseconds now) noexcept {
  std::uint8_t header = 0;
  std::uint8_t key = 0;
  if (!keys.take(header) || !keys.take(key)) {
    return false;
  }
  pending_count = header & key_count_mask;
  pending_next = 0;
  for (int i = 0; i < pending_count; ++i) {
    keys.take(pending[i]);
  }
  if ((header & key_released) != 0) {
    typematic.release(key);
  } else if ((header & key_repeats) != 0) {
    typematic.press(key, now);
    repeat_count = pending_count;
    std::memcpy(repeat_codes, pending, sizeof pending);
  } else {
    typematic.release_all();  // a key that does not repeat ends the repeat of the one before
  }
  return true;
}

}  // namespace

Request from_environment() {
  Request request;
  const char* display = std::getenv("BLITMARK_DISPLAY");
  if (display != nullptr && display[0] != '\0' && std::strcmp(display, "none") != 0) {
    if (std::strcmp(display, "window") != 0) {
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

void start(const Request& request, const char* machine_profile, pthread_t main_thread,
           int keyboard_signal) {
  if (watching || !request.any()) {
    return;
  }
  main_thread_id = main_thread;
  keyboard_signal_number = keyboard_signal;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x = std::getenv("DISPLAY");
  const char* name = wayland != nullptr && wayland[0] != '\0' ? wayland : x;
  std::snprintf(display_name, sizeof display_name, "%s", request.window && name ? name : "");
  window_asked = request.window;
  capture_asked = request.capture != nullptr;
  const std::string unavailable = display_description();

  const std::string program = find_monitor_program();
  if (program.empty()) {
    say(unavailable + ": the monitor program is not installed (" + installed_monitor_path() + ")");
    return;
  }
  int shared_fd = -1;
  shared = make_shared_frames(shared_fd);
  int events[2] = {-1, -1};
  if (shared == nullptr || pipe2(events, O_CLOEXEC) != 0) {
    say(unavailable + ": no memory to share with the monitor: " + std::strerror(errno));
    if (shared_fd >= 0) {
      close(shared_fd);
    }
    release_shared_frames();
    return;
  }
  events_in = moved_high(events[0]);
  const int events_write = moved_high(events[1]);
  std::string error;
  child = spawn_monitor(program.c_str(), shared_fd, events_write, request, machine_profile, error);
  close(shared_fd);
  close(events_write);
  bool answered = child > 0 && wait_for_answer(error);
  if (!answered) {
    say(unavailable + ": " + error);
  }
  if (!answered && request.window && request.capture != nullptr && child > 0) {
    answered = true;       // the monitor records without a window
    window_asked = false;  // said; what it can lose from now on is the capture
  }
  if (answered) {
    stopping.store(false);
    if (start_watcher()) {
      watching = true;
      copy_due = 0;
      retraces_copied = 0;
      text_published = false;
      typematic.release_all();
      pending_count = pending_next = 0;
      paused_total_ns = 0;
      copying.store(1);
      return;
    }
    say(unavailable + ": the thread that hears the monitor cannot start");
  }
  end_monitor_process();
  child = -1;
  close_events();
  release_shared_frames();
}

void stop() {
  if (!watching) {
    return;
  }
  copying.store(0);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  stopping.store(true);
  paused.store(false);
  shared->stop.store(1, std::memory_order_release);
  sem_post(&shared->wake);
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += end_timeout_s;
  if (pthread_timedjoin_np(watcher, nullptr, &deadline) != 0) {
    kill(child, SIGKILL);  // the watcher's wait for it ends with it
    pthread_join(watcher, nullptr);
  }
  watching = false;
  child = -1;
  close_events();
  release_shared_frames();
}

void forget_after_fork() noexcept {
  // The monitor, its watcher and its memory stay the parent's; the child hands it nothing.
  copying.store(0);
  paused.store(false);
  watching = false;
  if (events_in >= 0) {
    close(events_in);
    events_in = -1;
  }
}

Nanoseconds copy_at_retrace(Vga& vga, Nanoseconds now, bool may_copy) noexcept {
  if (copying.load(std::memory_order_relaxed) == 0) {
    return never;
  }
  const Raster& raster = vga.raster();
  if (now >= copy_due) {
    if (!may_copy) {
      return wake_time();  // due: the machine's next poll takes it
    }
    copy_frame(vga, now);
    stepping = false;  // the frame stepped to is copied: the machine stands still again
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

void fill_slot(Vga& vga, Nanoseconds now, FrameSlot& slot) noexcept {
  slot.machine_ns = now;
  slot.host_ns = host::now_ns();
  slot.timing = vga.timing();
  std::memcpy(slot.planes, vga.memory().bytes(), sizeof slot.planes);
  vga.last_whole_frame(now).copy_to(slot.frame);
}

bool take_key(std::uint8_t& byte) noexcept {
  if (copying.load(std::memory_order_relaxed) == 0) {
    return false;
  }
  while (pending_next == pending_count) {
    const Nanoseconds now = machine_time();
    if (typematic.take_due(now) != Typematic::no_key) {
      pending_count = repeat_count;
      pending_next = 0;
      std::memcpy(pending, repeat_codes, sizeof pending);
    } else if (!next_key_event(now)) {
      return false;
    }
  }
  byte = pending[pending_next++];
  return true;
}

void wait_while_paused() noexcept {
  if (!paused.load(std::memory_order_relaxed)) {
    stepping = false;
    step_asked.store(false, std::memory_order_relaxed);
    return;
  }
  if (stepping) {
    return;
  }
  const Nanoseconds from = host::now_ns();
  while (paused.load(std::memory_order_relaxed)) {
    if (step_asked.exchange(false)) {
      stepping = true;
      break;
    }
    host::sleep_ns(paused_look_ns);
  }
  paused_total_ns += host::now_ns() - from;
}

Nanoseconds paused_ns() noexcept {
  return paused_total_ns;
}

}  // namespace sim::monitor

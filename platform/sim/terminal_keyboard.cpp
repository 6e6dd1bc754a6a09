#include "sim/terminal_keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "sim/terminal_key_decoder.h"

namespace sim::terminal_keyboard {
namespace {

// A terminal sends the bytes of one escape sequence together; an ESC that nothing follows for
// this long was the Escape key.
constexpr int escape_timeout_ms = 50;

// Bytes from the reader thread to the main thread: one producer, one consumer, no lock.
constexpr std::uint32_t ring_size = 1024;
std::uint8_t ring[ring_size] = {};
std::atomic<std::uint32_t> ring_written{0};
std::atomic<std::uint32_t> ring_taken{0};

// The terminal as it was before raw mode. Read by the fatal signal handlers.
termios saved_terminal{};
volatile std::sig_atomic_t terminal_raw = 0;

// Every way a signal can end the process, each with the action it had before raw mode.
constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,  SIGFPE,
                                 SIGILL, SIGABRT, SIGTRAP, SIGSYS,  SIGXCPU, SIGXFSZ, SIGPIPE};
constexpr int fatal_signal_count = sizeof fatal_signals / sizeof fatal_signals[0];
struct sigaction previous_actions[fatal_signal_count] = {};

bool running = false;
bool fatal_handlers_installed = false;
bool exit_hook_registered = false;
pthread_t reader{};
pthread_t main_thread_id{};
int irq_signal = 0;
int wake_pipe[2] = {-1, -1};

void restore_terminal() noexcept {
  if (terminal_raw != 0) {
    terminal_raw = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  }
}

void on_fatal_signal(int signal) {
  restore_terminal();
  // Then whatever would have happened without the keyboard: the previous action, usually the
  // default one, which ends the process.
  for (int i = 0; i < fatal_signal_count; ++i) {
    if (fatal_signals[i] == signal) {
      sigaction(signal, &previous_actions[i], nullptr);
    }
  }
  raise(signal);
}

void install_fatal_handlers() {
  fatal_handlers_installed = true;
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER;  // the re-raise inside the handler takes effect at once
  for (int i = 0; i < fatal_signal_count; ++i) {
    sigaction(fatal_signals[i], &action, &previous_actions[i]);
  }
}

void remove_fatal_handlers() {
  fatal_handlers_installed = false;
  for (int i = 0; i < fatal_signal_count; ++i) {
    sigaction(fatal_signals[i], &previous_actions[i], nullptr);
  }
}

void put(const std::uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t written = ring_written.load(std::memory_order_relaxed);
    if (written - ring_taken.load(std::memory_order_acquire) == ring_size) {
      return;  // the main line is not taking keys; the rest of this burst is lost
    }
    ring[written % ring_size] = bytes[i];
    ring_written.store(written + 1, std::memory_order_release);
  }
}

void* read_terminal(void*) {
  TerminalKeyDecoder decoder;
  std::uint8_t scan_codes[TerminalKeyDecoder::output_capacity] = {};
  for (;;) {
    pollfd sources[2] = {{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0},
                         {.fd = wake_pipe[0], .events = POLLIN, .revents = 0}};
    const int ready = poll(sources, 2, decoder.waiting() ? escape_timeout_ms : -1);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return nullptr;
    }
    if (sources[1].revents != 0) {
      return nullptr;  // stop
    }
    int produced = 0;
    if (ready == 0) {
      produced = decoder.timeout(scan_codes);
      put(scan_codes, produced);
    } else {
      std::uint8_t typed[64] = {};
      const ssize_t count = read(STDIN_FILENO, typed, sizeof typed);
      if (count <= 0) {
        if (count < 0 && errno == EINTR) {
          continue;
        }
        return nullptr;  // the terminal hung up
      }
      for (ssize_t i = 0; i < count; ++i) {
        const int n = decoder.feed(typed[i], scan_codes);
        put(scan_codes, n);
        produced += n;
      }
    }
    if (produced > 0) {
      pthread_kill(main_thread_id, irq_signal);
    }
  }
}

void restore_at_exit() {
  restore_terminal();
}

}  // namespace

bool start(pthread_t main_thread, int signal) {
  if (running) {
    return true;
  }
  // A process in the background of its terminal leaves it alone: changing its mode would stop
  // the process with SIGTTOU.
  if (isatty(STDIN_FILENO) != 1 || tcgetpgrp(STDIN_FILENO) != getpgrp() ||
      tcgetattr(STDIN_FILENO, &saved_terminal) != 0) {
    return false;
  }
  if (pipe2(wake_pipe, O_CLOEXEC) != 0) {
    return false;
  }
  main_thread_id = main_thread;
  irq_signal = signal;
  if (!exit_hook_registered) {
    std::atexit(restore_at_exit);
    exit_hook_registered = true;
  }
  install_fatal_handlers();
  termios raw = saved_terminal;
  // Keys go to the keyboard alone: no echo, no line editing, no signals from Ctrl+C or Ctrl+Z,
  // no flow control, CR not made into LF. Output processing stays, so the program's text still
  // reaches the screen as it would.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal_raw = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);

  // The reader thread takes no signal: the IRQ signals and the fatal ones go to the main thread.
  sigset_t all{};
  sigset_t before{};
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  running = pthread_create(&reader, nullptr, read_terminal, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!running) {
    stop();
    return false;
  }
  return true;
}

void stop() {
  if (running) {
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &wake, 1);
    pthread_join(reader, nullptr);
    running = false;
  }
  for (int& fd : wake_pipe) {
    if (fd >= 0) {
      close(fd);
      fd = -1;
    }
  }
  restore_terminal();
  if (fatal_handlers_installed) {
    remove_fatal_handlers();
  }
}

void forget_after_fork() noexcept {
  running = false;
  terminal_raw = 0;
  for (int& fd : wake_pipe) {
    if (fd >= 0) {
      close(fd);
      fd = -1;
    }
  }
}

bool take(std::uint8_t& byte) noexcept {
  const std::uint32_t taken = ring_taken.load(std::memory_order_relaxed);
  if (taken == ring_written.load(std::memory_order_acquire)) {
    return false;
  }
  byte = ring[taken % ring_size];
  ring_taken.store(taken + 1, std::memory_order_release);
  return true;
}

}  // namespace sim::terminal_keyboard

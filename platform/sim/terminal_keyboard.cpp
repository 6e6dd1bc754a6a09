#include "sim/terminal_keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "sim/key_ring.h"
#include "sim/terminal_key_decoder.h"

namespace sim::terminal_keyboard {
namespace {

// A terminal sends the bytes of one escape sequence together; an ESC that nothing follows for
// this long was the Escape key.
constexpr int escape_timeout_ms = 50;

// Bytes from the reader thread to the main thread.
KeyRing ring;

// The terminal as it was before raw mode, and as the keyboard has it. Read by the signal
// handlers.
termios saved_terminal{};
termios raw_terminal{};

// The program holds the keyboard: the terminal is to be raw whenever the process has it in the
// foreground.
volatile std::sig_atomic_t keyboard_active = 0;
// The terminal may be in raw mode. Cleared only once the terminal is set back, so that a signal
// that comes at any point of a change still finds it to restore.
volatile std::sig_atomic_t terminal_raw = 0;

// Bytes that waited in the terminal's input queue when it became the keyboard were typed for the
// shell, as keys typed before a program took the keyboard waited in the BIOS buffer: they are
// kept here, and put back into the queue when the terminal stops being the keyboard. The line
// discipline's own buffer is no larger.
constexpr int typed_ahead_capacity = 4096;
std::uint8_t typed_ahead[typed_ahead_capacity] = {};
volatile std::sig_atomic_t typed_ahead_count = 0;

// The reader thread reads the terminal only while it is the keyboard. Whoever gives the terminal
// back holds the reader and then waits for a read in progress to end: each side sets its own
// flag before it looks at the other's, so no byte is read after the hold.
std::atomic<int> reader_held{1};
std::atomic<int> reader_reading{0};
std::atomic<int> reader_stopping{0};

// The signals whose default action ends or stops the process, and SIGCONT, each with the action
// it had before the keyboard; the machine's own IRQ signals are left out.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                  SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                  SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                  SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
struct sigaction previous_actions[NSIG] = {};
bool handler_installed[NSIG] = {};
sigset_t terminal_signals{};  // handled here; blocked while the main line changes the terminal
struct sigaction our_action {};
bool handlers_installed = false;

bool running = false;
bool exit_hook_registered = false;
bool declined = false;  // typed-ahead bytes that could not be given back: left in place
pthread_t reader{};
pthread_t main_thread_id{};
int irq_signal = 0;
int wake_pipe[2] = {-1, -1};

// Tests only: see hold_restore_for_test.
bool hold_restore_requested = false;

bool in_foreground() noexcept {
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

void wake_reader() noexcept {
  if (wake_pipe[1] >= 0) {
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &wake, 1);
  }
}

void hold_reader() noexcept {
  reader_held.store(1);
  wake_reader();
  // A read never waits (VMIN and VTIME are 0), so one in progress ends at once; the bound is for
  // a terminal that someone else has put back into canonical mode meanwhile.
  const timespec moment{.tv_sec = 0, .tv_nsec = 100'000};
  for (int i = 0; reader_reading.load() != 0 && i < 1000; ++i) {
    nanosleep(&moment, nullptr);
  }
}

void release_reader() noexcept {
  reader_held.store(0);
  wake_reader();
}

// TIOCSTI with no byte: refused (EIO or EPERM) where the kernel forbids it, EFAULT where a byte
// would have been taken. Made directly, so that no checker reads the null pointer.
bool can_give_back() noexcept {
  return syscall(SYS_ioctl, STDIN_FILENO, TIOCSTI, nullptr) == -1 && errno == EFAULT;
}

// The terminal is raw and the reader held: the typed-ahead bytes go back ahead of any typed
// since the reader's last read, which are taken out first. In raw mode they are neither echoed
// again nor made into signals.
void give_back_typed_ahead() noexcept {
  int late = 0;
  while (ioctl(STDIN_FILENO, FIONREAD, &late) == 0 && late > 0 &&
         typed_ahead_count < typed_ahead_capacity) {
    const ssize_t count = read(STDIN_FILENO, typed_ahead + typed_ahead_count,
                               static_cast<std::size_t>(typed_ahead_capacity - typed_ahead_count));
    if (count <= 0) {
      break;
    }
    typed_ahead_count = typed_ahead_count + static_cast<int>(count);
  }
  for (int i = 0; i < typed_ahead_count; ++i) {
    if (ioctl(STDIN_FILENO, TIOCSTI, &typed_ahead[i]) != 0) {
      break;
    }
  }
  typed_ahead_count = 0;
}

// Tests only. With BLITMARK_TEST_HOLD_TERMINAL_RESTORE set, the main line's restore says so on
// standard error and waits, just before it sets the terminal's mode back, until one of the
// terminal signals is pending (at most 10 s): a test's signal lands inside the restore.
void hold_restore_for_test() noexcept {
  if (!hold_restore_requested) {
    return;
  }
  const char note[] = "terminal restore held\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, note, sizeof note - 1);
  const timespec moment{.tv_sec = 0, .tv_nsec = 1'000'000};
  for (int i = 0; i < 10'000; ++i) {
    sigset_t pending{};
    sigpending(&pending);
    for (int signal = 1; signal < NSIG; ++signal) {
      if (sigismember(&pending, signal) == 1 && sigismember(&terminal_signals, signal) == 1) {
        return;
      }
    }
    nanosleep(&moment, nullptr);
  }
}

enum class Caller { main_line, signal_handler };

// Async-signal-safe. Called with the terminal signals blocked: on the main line explicitly, in a
// handler by its mask; SIGTTOU among them, so a change never stops the process.
void put_terminal_back(Caller caller) noexcept {
  if (terminal_raw == 0) {
    return;
  }
  hold_reader();
  // In the background the terminal is the foreground job's: left alone, the mark kept for a
  // return to the foreground.
  if (!in_foreground()) {
    return;
  }
  give_back_typed_ahead();
  if (caller == Caller::main_line) {
    hold_restore_for_test();
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  terminal_raw = 0;
}

enum class Taken { yes, background, typed_ahead_left };

// Async-signal-safe; called as put_terminal_back is.
Taken take_terminal() noexcept {
  if (!in_foreground()) {
    return Taken::background;
  }
  if (terminal_raw != 0) {
    // Still marked raw: the process was stopped by SIGSTOP, which no handler sees, and the shell
    // may have set its own mode since.
    tcsetattr(STDIN_FILENO, TCSANOW, &raw_terminal);
    release_reader();
    return Taken::yes;
  }
  terminal_raw = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw_terminal);
  // Out of canonical mode every byte waiting is counted, a line not yet ended included.
  int waiting = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0) {
    if (waiting > typed_ahead_capacity - typed_ahead_count || !can_give_back()) {
      // They could not be given back: the terminal is not taken, and they stay where they are.
      tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
      terminal_raw = 0;
      return Taken::typed_ahead_left;
    }
    while (waiting > 0) {
      const ssize_t count =
          read(STDIN_FILENO, typed_ahead + typed_ahead_count, static_cast<std::size_t>(waiting));
      if (count <= 0) {
        break;
      }
      typed_ahead_count = typed_ahead_count + static_cast<int>(count);
      waiting -= static_cast<int>(count);
    }
  }
  release_reader();
  return Taken::yes;
}

void take_terminal_again() noexcept {
  if (keyboard_active != 0) {
    take_terminal();
  }
}

bool has_handler_function(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 ||
         (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
}

// The course the signal would have taken without the keyboard: the earlier handler, or the
// default action (ending the process, or stopping it until SIGCONT).
void pass_on(int signal) noexcept {
  sigset_t just_this{};
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  sigaction(signal, &previous_actions[signal], nullptr);
  raise(signal);  // blocked while this handler runs: it waits for the unblock
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  pthread_sigmask(SIG_BLOCK, &just_this, nullptr);
  sigaction(signal, &our_action, nullptr);
}

void on_terminal_signal(int signal) {
  const int saved_errno = errno;
  if (signal == SIGCONT) {
    // The process goes on: in the foreground the terminal is the keyboard again, in the
    // background it is not the process's to change.
    take_terminal_again();
    if (has_handler_function(previous_actions[signal])) {
      pass_on(signal);
    }
  } else {
    put_terminal_back(Caller::signal_handler);
    pass_on(signal);
    // Still here: a stop has ended, or an earlier handler returned.
    take_terminal_again();
  }
  errno = saved_errno;
}

void install_handlers(const sigset_t& machine_signals) {
  sigemptyset(&terminal_signals);
  for (const int signal : ending_signals) {
    sigaddset(&terminal_signals, signal);
  }
  for (const int signal : stopping_signals) {
    sigaddset(&terminal_signals, signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    if (sigismember(&machine_signals, signal) == 0) {
      sigaddset(&terminal_signals, signal);
    }
  }
  sigaddset(&terminal_signals, SIGCONT);

  our_action = {};
  our_action.sa_handler = on_terminal_signal;
  // Handlers never nest, and no interrupt handler runs while the terminal changes hands.
  our_action.sa_mask = terminal_signals;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&machine_signals, signal) == 1) {
      sigaddset(&our_action.sa_mask, signal);
    }
  }
  our_action.sa_flags = SA_RESTART;  // a stop or a returning handler leaves the program going
  for (int signal = 1; signal < NSIG; ++signal) {
    handler_installed[signal] = false;
    if (sigismember(&terminal_signals, signal) != 1) {
      continue;
    }
    sigaction(signal, nullptr, &previous_actions[signal]);
    // An ignored signal stays ignored: it changes nothing, so the terminal stays the keyboard.
    const bool ignored = (previous_actions[signal].sa_flags & SA_SIGINFO) == 0 &&
                         previous_actions[signal].sa_handler == SIG_IGN;
    if (ignored && signal != SIGCONT) {
      continue;
    }
    sigaction(signal, &our_action, nullptr);
    handler_installed[signal] = true;
  }
  handlers_installed = true;
}

void remove_handlers() {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (handler_installed[signal]) {
      sigaction(signal, &previous_actions[signal], nullptr);
      handler_installed[signal] = false;
    }
  }
  handlers_installed = false;
}

// The main line changes the terminal as one step, as far as the signals that change it too can
// see.
class TerminalSignalsBlocked {
 public:
  TerminalSignalsBlocked() noexcept { pthread_sigmask(SIG_BLOCK, &terminal_signals, &before_); }
  ~TerminalSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  TerminalSignalsBlocked(const TerminalSignalsBlocked&) = delete;
  TerminalSignalsBlocked& operator=(const TerminalSignalsBlocked&) = delete;

 private:
  sigset_t before_{};
};

void put(const std::uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    if (!ring.put(&bytes[i], 1)) {
      return;  // the main line is not taking keys; the rest of this burst is lost
    }
  }
}

void drain_wake_pipe() {
  char wakes[64] = {};
  while (read(wake_pipe[0], wakes, sizeof wakes) > 0) {
  }
}

void* read_terminal(void*) {
  TerminalKeyDecoder decoder;
  std::uint8_t scan_codes[TerminalKeyDecoder::output_capacity] = {};
  for (;;) {
    const bool held = reader_held.load() != 0;
    pollfd sources[2] = {
        {.fd = wake_pipe[0], .events = POLLIN, .revents = 0},
        {.fd = STDIN_FILENO, .events = held ? short{0} : short{POLLIN}, .revents = 0}};
    const int ready =
        poll(sources, held ? 1 : 2, !held && decoder.waiting() ? escape_timeout_ms : -1);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return nullptr;
    }
    if (sources[0].revents != 0) {
      drain_wake_pipe();
      if (reader_stopping.load() != 0) {
        return nullptr;
      }
      continue;
    }
    if (held) {
      continue;
    }
    int produced = 0;
    if (ready == 0) {
      produced = decoder.timeout(scan_codes);
      put(scan_codes, produced);
    } else {
      std::uint8_t typed[64] = {};
      reader_reading.store(1);
      ssize_t count = -1;
      if (reader_held.load() == 0) {
        count = read(STDIN_FILENO, typed, sizeof typed);
      } else {
        errno = EINTR;  // held meanwhile: read nothing
      }
      reader_reading.store(0);
      if (count < 0) {
        if (errno == EINTR || errno == EAGAIN) {
          continue;
        }
        if (errno == EIO && !in_foreground()) {
          // Moved to the background without a stop: the terminal will be back.
          poll(sources, 1, 100);
          continue;
        }
        return nullptr;
      }
      if (count == 0) {
        if ((sources[1].revents & POLLHUP) != 0) {
          return nullptr;  // the terminal hung up
        }
        continue;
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

void stop_at_exit() {
  stop();
}

}  // namespace

bool start(pthread_t main_thread, int signal, const sigset_t& machine_signals) {
  if (running) {
    return true;
  }
  // A process in the background of its terminal leaves it alone: changing its mode would stop
  // the process with SIGTTOU.
  if (declined || isatty(STDIN_FILENO) != 1 || !in_foreground() ||
      tcgetattr(STDIN_FILENO, &saved_terminal) != 0) {
    return false;
  }
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return false;
  }
  main_thread_id = main_thread;
  irq_signal = signal;
  hold_restore_requested = std::getenv("BLITMARK_TEST_HOLD_TERMINAL_RESTORE") != nullptr;
  if (!exit_hook_registered) {
    std::atexit(stop_at_exit);
    exit_hook_registered = true;
  }
  raw_terminal = saved_terminal;
  // Keys go to the keyboard alone: no echo, no line editing, no signals from Ctrl+C or Ctrl+Z,
  // no flow control, CR not made into LF. Output processing stays, so the program's text still
  // reaches the screen as it would. A read takes what is there and never waits: the reader
  // thread polls first.
  raw_terminal.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | ISIG | IEXTEN));
  raw_terminal.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP));
  raw_terminal.c_cc[VMIN] = 0;
  raw_terminal.c_cc[VTIME] = 0;

  install_handlers(machine_signals);
  Taken taken = Taken::background;
  {
    const TerminalSignalsBlocked blocked;
    keyboard_active = 1;
    reader_held.store(1);
    reader_stopping.store(0);
    // The reader thread takes no signal: the IRQ signals and the terminal's go to the main thread.
    sigset_t all{};
    sigset_t before{};
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    running = pthread_create(&reader, nullptr, read_terminal, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (running) {
      taken = take_terminal();
    }
  }
  if (!running || taken != Taken::yes) {
    stop();
    if (taken == Taken::typed_ahead_left) {
      std::fprintf(stderr,
                   "blitmark: keys typed ahead are left for the shell, so the terminal is not "
                   "the keyboard in this run\n");
      declined = true;
    }
    return false;
  }
  return true;
}

void stop() {
  declined = false;
  const TerminalSignalsBlocked blocked;
  keyboard_active = 0;
  if (running) {
    reader_stopping.store(1);
    wake_reader();
    pthread_join(reader, nullptr);
    running = false;
  }
  put_terminal_back(Caller::main_line);
  for (int& fd : wake_pipe) {
    if (fd >= 0) {
      close(fd);
      fd = -1;
    }
  }
  if (handlers_installed) {
    remove_handlers();
  }
}

void forget_after_fork() noexcept {
  running = false;
  keyboard_active = 0;
  terminal_raw = 0;
  typed_ahead_count = 0;
  for (int& fd : wake_pipe) {
    if (fd >= 0) {
      close(fd);
      fd = -1;
    }
  }
}

bool take(std::uint8_t& byte) noexcept {
  return ring.take(byte);
}

}  // namespace sim::terminal_keyboard

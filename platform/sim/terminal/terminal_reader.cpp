#include "sim/terminal/terminal_reader.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "sim/terminal/terminal_mode.h"
#include "sim/terminal/terminal_progressive_keys.h"

namespace sim {
namespace {

// A terminal sends the bytes of one escape sequence together; an ESC that nothing follows for
// this long was the Escape key.
constexpr int escape_timeout_ms = 50;

// A read never waits (VMIN and VTIME are 0), so one in progress ends at once; the hold's wait is
// bounded for a terminal that someone else has put back into canonical mode meanwhile.
constexpr Nanoseconds read_end_wait_ns = 100'000'000;
constexpr Nanoseconds read_end_poll_ns = 100'000;

// A reader in the background without a stop looks again this often.
constexpr int background_retry_ms = 100;

}  // namespace

bool store_keys(KeyRing& ring, const std::uint8_t* scan_codes, int count) noexcept {
  return count > 0 && ring.put(scan_codes, count);
}

bool TerminalReader::start(KeyRing& ring, pthread_t main_thread, int signal) {
  if (running_) {
    return true;
  }
  if (!wake_.open()) {
    return false;
  }
  ring_ = &ring;
  main_thread_ = main_thread;
  signal_ = signal;
  held_.store(1);
  stopping_.store(0);
  running_ = host::start_thread_without_signals(thread_, run, this);
  if (!running_) {
    wake_.close();
  }
  return running_;
}

void TerminalReader::stop() {
  if (running_) {
    stopping_.store(1);
    wake_.wake();
    pthread_join(thread_, nullptr);
    running_ = false;
  }
  wake_.close();
}

void TerminalReader::hold() noexcept {
  held_.store(1);
  wake_.wake();
  const Nanoseconds until = host::now_ns() + read_end_wait_ns;
  while (reading_.load() != 0 && host::now_ns() < until) {
    host::sleep_ns(read_end_poll_ns);
  }
}

void TerminalReader::release() noexcept {
  held_.store(0);
  wake_.wake();
}

void TerminalReader::leave_to_parent() noexcept {
  running_ = false;
  wake_.close();
}

void* TerminalReader::run(void* reader) {
  static_cast<TerminalReader*>(reader)->read_keys();
  return nullptr;
}

void TerminalReader::read_keys() {
  TerminalKeyDecoder decoder;
  std::uint8_t scan_codes[TerminalKeyDecoder::output_capacity] = {};
  for (;;) {
    const Event event = wait_for_terminal(decoder.waiting());
    if (event == Event::stop) {
      return;
    }
    if (event == Event::again) {
      continue;
    }
    bool stored = false;
    if (event == Event::escape_timeout) {
      stored = store_keys(*ring_, scan_codes, decoder.timeout(scan_codes));
    } else {
      std::uint8_t typed[64] = {};
      const int count = read_typed(typed, sizeof typed, event == Event::hung_up);
      if (count < 0) {
        return;
      }
      for (int i = 0; i < count; ++i) {
        if (typed[i] == TerminalInterruptKeys::ctrl_c && !ctrl_c_is_a_key()) {
          continue;
        }
        const int decoded = decoder.feed(typed[i], scan_codes);
        if (decoder.take_progressive_answer()) {
          progressive_keys::turn_on(STDIN_FILENO);
        }
        // Under the progressive protocol Ctrl+C comes as a key event, not as the byte.
        if (decoder.ctrl_c_pressed() && !ctrl_c_is_a_key()) {
          continue;
        }
        stored = store_keys(*ring_, scan_codes, decoded) || stored;
      }
    }
    if (stored) {
      pthread_kill(main_thread_, signal_);  // one signal for all the keys of one read
    }
  }
}

bool TerminalReader::ctrl_c_is_a_key() noexcept {
  switch (interrupt_keys_.typed_at(host::now_ns())) {
    case TerminalInterruptKeys::Heard::key:
      return true;
    case TerminalInterruptKeys::Heard::second_key: {
      constexpr const char(&said)[sizeof TerminalInterruptKeys::second_said] =
          TerminalInterruptKeys::second_said;
      [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, said, sizeof said - 1);
      return true;
    }
    case TerminalInterruptKeys::Heard::end_of_run:
      // As a cooked terminal's Ctrl+C, and as closing the window: the process's handlers put the
      // terminal back and the signal takes its course.
      kill(getpid(), SIGINT);
      return false;
  }
  return true;
}

TerminalReader::Event TerminalReader::wait_for_terminal(bool escape_pending) {
  const bool held = held_.load() != 0;
  pollfd sources[2] = {
      {.fd = wake_.read_end(), .events = POLLIN, .revents = 0},
      {.fd = STDIN_FILENO, .events = held ? short{0} : short{POLLIN}, .revents = 0}};
  const int ready = poll(sources, held ? 1 : 2, !held && escape_pending ? escape_timeout_ms : -1);
  if (ready < 0) {
    return errno == EINTR ? Event::again : Event::stop;
  }
  if (sources[0].revents != 0) {
    wake_.drain();
    return stopping_.load() != 0 ? Event::stop : Event::again;
  }
  if (held) {
    return Event::again;
  }
  if (ready == 0) {
    return Event::escape_timeout;
  }
  return (sources[1].revents & POLLHUP) != 0 ? Event::hung_up : Event::typed;
}

int TerminalReader::read_typed(std::uint8_t* typed, int capacity, bool hung_up) {
  reading_.store(1);
  ssize_t count = -1;
  if (held_.load() == 0) {
    count = read(STDIN_FILENO, typed, static_cast<std::size_t>(capacity));
  } else {
    errno = EINTR;  // held meanwhile: read nothing
  }
  reading_.store(0);
  if (count > 0) {
    return static_cast<int>(count);
  }
  if (count == 0) {
    return hung_up ? -1 : 0;  // nothing, or the terminal hung up
  }
  if (errno == EINTR || errno == EAGAIN) {
    return 0;
  }
  if (errno == EIO && !terminal_in_foreground()) {
    // Moved to the background without a stop: the terminal will be back.
    pollfd wake{.fd = wake_.read_end(), .events = POLLIN, .revents = 0};
    poll(&wake, 1, background_retry_ms);
    return 0;
  }
  return -1;
}

}  // namespace sim

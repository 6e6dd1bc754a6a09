#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "sim/host/host_threads.h"
#include "sim/host/key_ring.h"
#include "sim/terminal/terminal_interrupt_keys.h"
#include "sim/terminal/terminal_key_decoder.h"

namespace sim {

// Stores the scan codes of the keys that one step of the decoder completed, all of them or, when
// the ring has no room for all (the main line is not taking keys), none: a key's bytes are never
// cut, so the keyboard never sends half of an 0xE0 sequence. True when they were stored.
bool store_keys(KeyRing& ring, const std::uint8_t* scan_codes, int count) noexcept;

// The thread that reads the terminal on standard input while it is the keyboard, turns what is
// typed into scan code set 1 bytes in the ring and signals the main thread with the keyboard's
// IRQ signal; the third Ctrl+C typed within two seconds sends the process SIGINT instead. It
// never touches the program or the machine.
//
// It reads only while released. Whoever gives the terminal back holds the reader and then waits
// for a read in progress to end: each side sets its own flag before it looks at the other's, so
// no byte is read after the hold.
class TerminalReader {
 public:
  // Main line: the thread, held, taking no signal.
  bool start(KeyRing& ring, pthread_t main_thread, int signal);
  // Main line: the thread ends and is joined.
  void stop();
  bool running() const noexcept { return running_; }

  // Async-signal-safe.
  void hold() noexcept;
  void release() noexcept;

  // In the child of a fork: the thread is the parent's.
  void leave_to_parent() noexcept;
  // Stopped: the Ctrl+C typed so far, and what they said, are forgotten, as at power-on.
  void forget_interrupt_keys() noexcept { interrupt_keys_ = {}; }

 private:
  enum class Event { again, stop, escape_timeout, typed, hung_up };

  static void* run(void* reader);
  void read_keys();
  Event wait_for_terminal(bool escape_pending);
  // What is typed, unless held meanwhile: the bytes' count, 0 for none now, -1 to end.
  int read_typed(std::uint8_t* typed, int capacity, bool hung_up);
  // Whether a Ctrl+C typed now is a key for the program: not the third within two seconds,
  // which ends the run.
  bool ctrl_c_is_a_key() noexcept;

  host::WakePipe wake_;
  std::atomic<int> held_{1};
  std::atomic<int> reading_{0};
  std::atomic<int> stopping_{0};
  TerminalInterruptKeys interrupt_keys_;  // the reader thread's alone while it runs
  KeyRing* ring_ = nullptr;
  pthread_t thread_{};
  pthread_t main_thread_{};
  int signal_ = 0;
  bool running_ = false;
};

}  // namespace sim

#pragma once

#include <pthread.h>

#include <cstdint>

namespace sim::terminal_keyboard {

// The terminal on standard input as the PC's keyboard. While it is active the terminal is in
// raw mode (no echo, no signals from keys), a reader thread turns what is typed into scan code
// set 1 bytes and signals the main thread with `signal`; the bytes wait in a ring until the
// machine takes them on the main thread. The reader thread never touches the program or the
// machine. The terminal is put back on every way out of the process.

// Main line only. False when standard input is not a terminal.
bool start(pthread_t main_thread, int signal);
void stop();

// In the child of a fork: the reader thread is the parent's, and so is the terminal, which the
// child leaves alone.
void forget_after_fork() noexcept;

// The next byte the keyboard sent. Async-signal-safe; main thread only.
bool take(std::uint8_t& byte) noexcept;

}  // namespace sim::terminal_keyboard

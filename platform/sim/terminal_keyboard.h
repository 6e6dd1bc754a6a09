#pragma once

#include <pthread.h>
#include <signal.h>

#include <cstdint>

namespace sim::terminal_keyboard {

// The terminal on standard input as the PC's keyboard. While it is active the terminal is in
// raw mode (no echo, no signals from keys), a reader thread turns what is typed into scan code
// set 1 bytes and signals the main thread with `signal`; the bytes wait in a ring until the
// machine takes them on the main thread. The reader thread never touches the program or the
// machine.
//
// The terminal is put back on every way out of the process: at exit, and on every signal whose
// default action ends or stops the process (the machine's own `machine_signals` aside), which
// then takes the course it had before (an ignored one stays ignored). After a stop, SIGCONT
// makes the terminal the keyboard again if the process is in the foreground; in the background
// the process leaves the terminal alone. Bytes that were waiting in the terminal's input queue
// when it became the keyboard are the shell's: they are put back when it stops being the
// keyboard, and where the kernel does not let them be put back the terminal is not taken.

// Main line only. False when standard input is not a terminal in the foreground.
bool start(pthread_t main_thread, int signal, const sigset_t& machine_signals);
void stop();

// In the child of a fork: the reader thread is the parent's, and so is the terminal, which the
// child leaves alone.
void forget_after_fork() noexcept;

// The next byte the keyboard sent. Async-signal-safe; main thread only.
bool take(std::uint8_t& byte) noexcept;

}  // namespace sim::terminal_keyboard

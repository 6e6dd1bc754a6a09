#pragma once

// The progressive keyboard protocol that kitty, foot, WezTerm and other terminals speak: asked
// for with CSI ? u, which such a terminal answers with CSI ? <flags> u (and any other ignores),
// it is pushed with CSI > <flags> u and popped with CSI < u. On, the terminal reports every key
// as an event, its press, its repeats and its release, so the simulated keyboard sends real
// make and break codes and a key can be held. Every function is async-signal-safe: the terminal
// is put back from signal handlers too.
namespace sim::progressive_keys {

// The flags pushed: disambiguate the escape codes (1), report the event types (2), and report
// every key as an escape code (8), so that letters, Space and the modifiers have releases too.
inline constexpr int flags = 1 | 2 | 8;

// The terminal has been taken as the keyboard: the query is written to it (`fd`), unless the
// protocol is on already (the process was stopped by SIGSTOP, which puts nothing back).
void ask(int fd) noexcept;
// The reader heard the answer: the protocol is pushed, unless the terminal was put back since
// the query. True when it was pushed.
bool turn_on(int fd) noexcept;
// The terminal is put back: the protocol popped when it was pushed, and no answer still to come
// turns it on.
void put_back(int fd) noexcept;
// In the child of a fork: the terminal is the parent's.
void leave_to_parent() noexcept;
// Whether the protocol is on: every key sequence is then an event.
bool on() noexcept;

}  // namespace sim::progressive_keys

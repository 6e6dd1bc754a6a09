#pragma once

#include <cstdint>

namespace sim {

// The escape sequences that the terminal in use sends for the editing, cursor and function keys,
// from its own description (terminfo, for TERM): the Linux console's F1 is ESC [ [ A, xterm's
// ESC O P, and another terminal's whatever its description says. Read on the main line before
// the terminal's reader starts, then only read (async-signal-safe).
struct TerminalSequence {
  static constexpr int capacity = 15;
  char after_escape[capacity + 1] = {};  // the bytes after the ESC, zero-ended
  std::uint8_t code = 0;                 // the key's make code in scan code set 1
  bool extended = false;                 // a grey key, sent with the 0xE0 prefix
};

struct TerminalSequences {
  static constexpr int capacity = 32;
  TerminalSequence entries[capacity];
  int count = 0;

  // The entry that `after_escape` is, or null; `prefix` set when it begins one or more entries
  // and is not one itself.
  const TerminalSequence* find(const char* after_escape, bool& prefix) const noexcept;
};

// Reads the description of `term` (null or empty: none) into the sequences used from now on:
// those of the keys the keyboard has that begin with ESC. A terminal with no description keeps
// none, and the decoder's own xterm and rxvt sequences serve alone.
void load_terminal_sequences(const char* term);
const TerminalSequences& terminal_sequences() noexcept;

}  // namespace sim

#pragma once

#include <cstdint>

#include "sim/chips/pc_key.h"
#include "sim/terminal/terminal_key_table.h"

namespace sim {

// Turns what a terminal sends into the bytes a PC keyboard sends for the same keystrokes, in
// scan code set 1: for each key its make code and its break code (make | 0x80), with the 0xE0
// prefix for the grey keys and wrapped in a Shift, Ctrl or Alt press where the character needs
// one. A terminal sends the Escape key as a lone ESC and the other keys as sequences that begin
// with ESC, so an ESC is the Escape key only when nothing follows it in a short while: the
// reader says so with `timeout`. The sequences are those of the terminal's own description
// (terminal_sequences.h) where it has one, then xterm's and rxvt's (terminal_key_table.h).
//
// A terminal sends a key only once it is typed, the press and the release together: a key is
// never held down, whatever the terminal's own repeat sends (each repeat one more keystroke).
class TerminalKeyDecoder {
 public:
  // Enough for two keystrokes (an Escape that a following byte proves to be a key, then that
  // byte's key), each at most Alt, prefix, code, prefix, code, Alt.
  static constexpr int output_capacity = 16;

  // Feeds one byte; writes the scan code bytes of the keys it completes to `out` and returns
  // their number.
  int feed(std::uint8_t byte, std::uint8_t* out) noexcept;
  // Nothing followed for the timeout: a pending ESC was the Escape key.
  int timeout(std::uint8_t* out) noexcept;
  // An ESC or a sequence is waiting for its next byte.
  bool waiting() const noexcept { return state_ != State::ground; }

  // The progressive keyboard protocol (terminal_progressive_keys.h): the terminal answered the
  // query, since the last call.
  bool take_progressive_answer() noexcept {
    const bool answered = progressive_answered_;
    progressive_answered_ = false;
    return answered;
  }
  // Whether the last feed completed a press of Ctrl+C reported as a key event of that protocol,
  // which is the terminal's Ctrl+C as much as the byte 0x03 is.
  bool ctrl_c_pressed() const noexcept { return ctrl_c_pressed_; }

 private:
  enum class State : std::uint8_t { ground, escape, sequence };
  static constexpr int sequence_capacity = 32;

  int plain(std::uint8_t byte, terminal_keys::Modifier held, std::uint8_t* out) const noexcept;
  int finish_sequence(std::uint8_t* out) noexcept;
  // A key event of the progressive protocol: CSI code[:alternates] [; modifiers[:event]] u, or
  // CSI 1 ; modifiers:event A (and B, C, D, H, F, P, Q, S), or CSI number ; modifiers:event ~.
  // A press or a repeat is the key's make code, a release its break code.
  int progressive_event(std::uint8_t* out) noexcept;

  State state_ = State::ground;
  char sequence_[sequence_capacity + 1] = {};
  int length_ = 0;
  bool progressive_answered_ = false;
  bool ctrl_c_pressed_ = false;
};

// The bytes of one key going down (`pressed`) or up alone: its make or break code, with the
// prefix when it is grey. Returns their number.
int key_event_bytes(PcKey key, bool pressed, std::uint8_t* out) noexcept;

// The bytes of one keystroke: `key` pressed and released, inside a press and release of
// `modifier`. Returns their number.
int keystroke_bytes(PcKey key, terminal_keys::Modifier modifier, std::uint8_t* out) noexcept;

}  // namespace sim

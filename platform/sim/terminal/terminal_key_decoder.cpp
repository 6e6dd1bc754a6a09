#include "sim/terminal/terminal_key_decoder.h"

#include <cstring>

#include "sim/terminal/terminal_progressive_keys.h"
#include "sim/terminal/terminal_sequences.h"

namespace sim {
namespace {

using terminal_keys::Modifier;

constexpr std::uint8_t escape_byte = 0x1B;

// The key that types a character, with the modifier the character needs.
struct Key {
  PcKey key;
  Modifier modifier = Modifier::none;
};

std::uint8_t modifier_make(Modifier modifier) {
  for (const auto& entry : terminal_keys::modifier_codes) {
    if (entry.modifier == modifier) {
      return entry.make;
    }
  }
  return 0;
}

// The key that types `byte`, or a code of 0 for a byte no key types.
Key key_for_byte(std::uint8_t byte) {
  for (const auto& entry : terminal_keys::control_keys) {
    if (entry.byte == byte) {
      return Key{.key = {entry.code}};
    }
  }
  if (byte >= 0x01 && byte <= 0x1A) {
    const char letter = static_cast<char>('a' + byte - 1);
    for (const auto& entry : terminal_keys::printable_keys) {
      if (entry.plain == letter) {
        return Key{.key = {entry.code}, .modifier = Modifier::ctrl};
      }
    }
  }
  for (const auto& entry : terminal_keys::printable_keys) {
    if (entry.plain == static_cast<char>(byte)) {
      return Key{.key = {entry.code}};
    }
    if (entry.shifted == static_cast<char>(byte)) {
      return Key{.key = {entry.code}, .modifier = Modifier::shift};
    }
  }
  return Key{};
}

// xterm reports a modifier held with a cursor or editing key as a parameter: ESC [ 1 ; m A or
// ESC [ 3 ; m ~, where m - 1 has bit 0 for Shift, bit 1 for Alt, bit 2 for Ctrl.
Modifier modifier_of_parameter(char digit) {
  const int bits = digit - '1';
  if ((bits & 4) != 0) {
    return Modifier::ctrl;
  }
  if ((bits & 2) != 0) {
    return Modifier::alt;
  }
  if ((bits & 1) != 0) {
    return Modifier::shift;
  }
  return Modifier::none;
}

}  // namespace

int keystroke_bytes(PcKey key, Modifier modifier, std::uint8_t* out) noexcept {
  int n = 0;
  const std::uint8_t held = modifier_make(modifier);
  if (held != 0) {
    out[n++] = held;
  }
  if (key.grey) {
    out[n++] = PcKey::grey_prefix;
  }
  out[n++] = key.make_code();
  if (key.grey) {
    out[n++] = PcKey::grey_prefix;
  }
  out[n++] = key.break_code();
  if (held != 0) {
    out[n++] = PcKey{held}.break_code();
  }
  return n;
}

int TerminalKeyDecoder::plain(std::uint8_t byte, Modifier held, std::uint8_t* out) const noexcept {
  const Key key = key_for_byte(byte);
  if (key.key.code == 0) {
    return 0;  // no key of the keyboard types it (a byte of a UTF-8 character, for one)
  }
  // Alt with a character that needs Shift or Ctrl keeps the character's own modifier.
  const Modifier modifier = key.modifier != Modifier::none ? key.modifier : held;
  return keystroke_bytes(key.key, modifier, out);
}

int key_event_bytes(PcKey key, bool pressed, std::uint8_t* out) noexcept {
  int n = 0;
  if (key.grey) {
    out[n++] = PcKey::grey_prefix;
  }
  out[n++] = pressed ? key.make_code() : key.break_code();
  return n;
}

int TerminalKeyDecoder::progressive_event(std::uint8_t* out) noexcept {
  // The numbers: the key's, then the modifiers' and the event's (1 press, 2 repeat, 3 release).
  const char final = sequence_[length_ - 1];
  unsigned number = 0;
  unsigned modifiers = 1;
  unsigned event = 1;
  int field = 0;     // 0 the key, 1 the modifiers, 2 the text (ignored)
  int subfield = 0;  // within the field, after each ':'
  for (int i = 1; i < length_ - 1; ++i) {
    const char c = sequence_[i];
    if (c == ';') {
      ++field;
      subfield = 0;
      if (field == 1) {
        modifiers = 0;
      }
    } else if (c == ':') {
      ++subfield;
      if (field == 1 && subfield == 1) {
        event = 0;
      }
    } else if (c >= '0' && c <= '9') {
      const unsigned digit = static_cast<unsigned>(c - '0');
      if (field == 0 && subfield == 0) {
        number = number < 1'000'000 ? number * 10 + digit : number;
      } else if (field == 1 && subfield == 0) {
        modifiers = modifiers < 1000 ? modifiers * 10 + digit : modifiers;
      } else if (field == 1 && subfield == 1) {
        event = event < 10 ? event * 10 + digit : event;
      }
    } else {
      return 0;  // no key event
    }
  }
  PcKey key{};
  if (!terminal_keys::progressive_key(final, number, key)) {
    return 0;  // a key this keyboard does not have
  }
  const bool pressed = event != 3;
  // Ctrl is bit 2 of the modifiers less one: Ctrl+C pressed is the terminal's Ctrl+C.
  ctrl_c_pressed_ =
      pressed && final == 'u' && number == 'c' && modifiers >= 1 && ((modifiers - 1) & 4) != 0;
  return key_event_bytes(key, pressed, out);
}

int TerminalKeyDecoder::finish_sequence(std::uint8_t* out) noexcept {
  // The terminal's answer to the progressive protocol's query: CSI ? flags u.
  if (sequence_[1] == '?') {
    progressive_answered_ = progressive_answered_ || sequence_[length_ - 1] == 'u';
    return 0;
  }
  if (sequence_[0] == '[' &&
      (progressive_keys::on() || sequence_[length_ - 1] == 'u' || std::strchr(sequence_, ':'))) {
    return progressive_event(out);
  }
  char base[sequence_capacity + 1] = {};
  Modifier modifier = Modifier::none;
  const char* semicolon = std::strchr(sequence_, ';');
  if (semicolon != nullptr && semicolon[1] != '\0' && semicolon[2] != '\0') {
    // "[1;5A" is "[A" with Ctrl; "[3;2~" is "[3~" with Shift.
    modifier = modifier_of_parameter(semicolon[1]);
    const auto prefix = static_cast<std::size_t>(semicolon - sequence_);
    if (prefix == 2 && sequence_[1] == '1' && semicolon[2] != '~') {
      base[0] = '[';
      base[1] = semicolon[2];
    } else {
      std::memcpy(base, sequence_, prefix);
      std::strcpy(base + prefix, semicolon + 2);
    }
  } else {
    std::strcpy(base, sequence_);
  }
  for (const auto& entry : terminal_keys::escape_sequences) {
    if (std::strcmp(entry.after_escape, base) == 0) {
      return keystroke_bytes(entry.key, modifier, out);
    }
  }
  return 0;  // a key this keyboard does not have
}

int TerminalKeyDecoder::feed(std::uint8_t byte, std::uint8_t* out) noexcept {
  ctrl_c_pressed_ = false;
  switch (state_) {
    case State::ground:
      if (byte == escape_byte) {
        state_ = State::escape;
        return 0;
      }
      return plain(byte, Modifier::none, out);
    case State::escape:
      if (byte == '[' || byte == 'O') {
        state_ = State::sequence;
        sequence_[0] = static_cast<char>(byte);
        sequence_[1] = '\0';
        length_ = 1;
        return 0;
      }
      if (byte == escape_byte) {
        // The first ESC was the Escape key; the second may begin a sequence.
        return keystroke_bytes(PcKey{terminal_keys::escape_code}, Modifier::none, out);
      }
      // ESC and a character: the character typed with Alt, as terminals send it.
      state_ = State::ground;
      return plain(byte, Modifier::alt, out);
    case State::sequence: {
      sequence_[length_++] = static_cast<char>(byte);
      sequence_[length_] = '\0';
      // The terminal's own description first: its sequences need not keep to the grammar below
      // (the Linux console's F1 is ESC [ [ A).
      bool begins_one = false;
      if (const TerminalSequence* own = terminal_sequences().find(sequence_, begins_one)) {
        state_ = State::ground;
        return keystroke_bytes(PcKey{own->code, own->extended}, Modifier::none, out);
      }
      if (begins_one && length_ < sequence_capacity) {
        return 0;
      }
      // A CSI sequence ends with a byte from 0x40 to 0x7E; an SS3 one (ESC O) after one byte.
      const bool ended = sequence_[0] == 'O' || (byte >= 0x40 && byte <= 0x7E);
      if (ended) {
        state_ = State::ground;
        return finish_sequence(out);
      }
      if (length_ == sequence_capacity) {
        state_ = State::ground;  // nothing this long is a key: dropped
      }
      return 0;
    }
  }
  return 0;
}

int TerminalKeyDecoder::timeout(std::uint8_t* out) noexcept {
  const State state = state_;
  state_ = State::ground;
  if (state == State::escape) {
    return keystroke_bytes(PcKey{terminal_keys::escape_code}, Modifier::none, out);
  }
  return 0;  // a sequence cut short is no key
}

}  // namespace sim

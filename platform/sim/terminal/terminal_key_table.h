#pragma once

// What a terminal sends for the keys of a PC keyboard (US layout), and their scan codes in set 1.

#include <cstdint>

#include "sim/chips/pc_key.h"

namespace sim::terminal_keys {

// Held down around a key whose character needs it.
enum class Modifier : std::uint8_t { none, shift, ctrl, alt };

struct ModifierCodes {
  Modifier modifier;
  std::uint8_t make;  // the break code is make | 0x80
};

// clang-format off
inline constexpr ModifierCodes modifier_codes[] = {
    {Modifier::shift, 0x2A},  // left Shift
    {Modifier::ctrl,  0x1D},  // left Ctrl
    {Modifier::alt,   0x38},  // left Alt
};

// The keys that type a printable character, without and with Shift.
struct PrintableKey {
  char plain;
  char shifted;
  std::uint8_t code;
};

inline constexpr PrintableKey printable_keys[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05},
    {'5', '%', 0x06}, {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09},
    {'9', '(', 0x0A}, {'0', ')', 0x0B}, {'-', '_', 0x0C}, {'=', '+', 0x0D},
    {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12}, {'r', 'R', 0x13},
    {'t', 'T', 0x14}, {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19}, {'[', '{', 0x1A}, {']', '}', 0x1B},
    {'a', 'A', 0x1E}, {'s', 'S', 0x1F}, {'d', 'D', 0x20}, {'f', 'F', 0x21},
    {'g', 'G', 0x22}, {'h', 'H', 0x23}, {'j', 'J', 0x24}, {'k', 'K', 0x25},
    {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29},
    {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30}, {'n', 'N', 0x31}, {'m', 'M', 0x32},
    {',', '<', 0x33}, {'.', '>', 0x34}, {'/', '?', 0x35}, {' ', ' ', 0x39},
};

// Control characters that are keys of their own; the other bytes 0x01 to 0x1A are Ctrl with a
// letter, and 0x1B starts an escape sequence or is the Escape key itself.
struct ControlKey {
  std::uint8_t byte;
  std::uint8_t code;
};

inline constexpr ControlKey control_keys[] = {
    {0x08, 0x0E},  // Backspace (Ctrl+H)
    {0x7F, 0x0E},  // Backspace (DEL, what most terminals send)
    {0x09, 0x0F},  // Tab
    {0x0D, 0x1C},  // Enter
    {0x0A, 0x1C},  // Enter (line feed)
};

inline constexpr std::uint8_t escape_code = 0x01;

// Escape sequences of the editing, cursor and function keys, after the ESC. The editing and
// cursor keys are the grey keys, which the keyboard sends with the 0xE0 prefix.
struct EscapeSequence {
  const char* after_escape;
  PcKey key;
};

inline constexpr EscapeSequence escape_sequences[] = {
    {"[A",   {0x48, true}},   // Up
    {"[B",   {0x50, true}},   // Down
    {"[C",   {0x4D, true}},   // Right
    {"[D",   {0x4B, true}},   // Left
    {"OA",   {0x48, true}},   // Up, application cursor mode
    {"OB",   {0x50, true}},   // Down
    {"OC",   {0x4D, true}},   // Right
    {"OD",   {0x4B, true}},   // Left
    {"[H",   {0x47, true}},   // Home
    {"[F",   {0x4F, true}},   // End
    {"OH",   {0x47, true}},   // Home
    {"OF",   {0x4F, true}},   // End
    {"[1~",  {0x47, true}},   // Home
    {"[7~",  {0x47, true}},   // Home (rxvt)
    {"[4~",  {0x4F, true}},   // End
    {"[8~",  {0x4F, true}},   // End (rxvt)
    {"[2~",  {0x52, true}},   // Insert
    {"[3~",  {0x53, true}},   // Delete
    {"[5~",  {0x49, true}},   // Page Up
    {"[6~",  {0x51, true}},   // Page Down
    {"OP",   {0x3B, false}},  // F1
    {"OQ",   {0x3C, false}},  // F2
    {"OR",   {0x3D, false}},  // F3
    {"OS",   {0x3E, false}},  // F4
    {"[11~", {0x3B, false}},  // F1
    {"[12~", {0x3C, false}},  // F2
    {"[13~", {0x3D, false}},  // F3
    {"[14~", {0x3E, false}},  // F4
    {"[15~", {0x3F, false}},  // F5
    {"[17~", {0x40, false}},  // F6
    {"[18~", {0x41, false}},  // F7
    {"[19~", {0x42, false}},  // F8
    {"[20~", {0x43, false}},  // F9
    {"[21~", {0x44, false}},  // F10
    {"[23~", {0x57, false}},  // F11
    {"[24~", {0x58, false}},  // F12
};
// clang-format on

// Keys of the progressive keyboard protocol, by the sequence's last byte and its number: the
// key's Unicode code for `u` (its character without Shift, or a number of the protocol's own for
// a key that types none), the number before `~`, or 1 before a letter.
// clang-format off
struct ProgressiveNumbered {
  char final;
  unsigned number;
  std::uint8_t code;
  bool extended;
};

inline constexpr ProgressiveNumbered progressive_numbered[] = {
    {'u', 27, 0x01, false},    {'u', 13, 0x1C, false},    {'u', 9, 0x0F, false},
    {'u', 127, 0x0E, false},   {'u', 8, 0x0E, false},     {'u', 57441, 0x2A, false},  // left Shift
    {'u', 57442, 0x1D, false}, {'u', 57443, 0x38, false}, {'u', 57447, 0x36, false},  // right Shift
    {'u', 57448, 0x1D, true},  {'u', 57449, 0x38, true},  {'u', 57358, 0x3A, false},  // Caps Lock
    {'A', 1, 0x48, true},      {'B', 1, 0x50, true},      {'C', 1, 0x4D, true},
    {'D', 1, 0x4B, true},      {'H', 1, 0x47, true},      {'F', 1, 0x4F, true},
    {'P', 1, 0x3B, false},     {'Q', 1, 0x3C, false},     {'S', 1, 0x3E, false},
    {'~', 2, 0x52, true},      {'~', 3, 0x53, true},      {'~', 5, 0x49, true},
    {'~', 6, 0x51, true},      {'~', 7, 0x47, true},      {'~', 8, 0x4F, true},
    {'~', 1, 0x47, true},      {'~', 4, 0x4F, true},      {'~', 11, 0x3B, false},
    {'~', 12, 0x3C, false},    {'~', 13, 0x3D, false},    {'~', 14, 0x3E, false},
    {'~', 15, 0x3F, false},    {'~', 17, 0x40, false},    {'~', 18, 0x41, false},
    {'~', 19, 0x42, false},    {'~', 20, 0x43, false},    {'~', 21, 0x44, false},
    {'~', 23, 0x57, false},    {'~', 24, 0x58, false},
};
// clang-format on

inline bool progressive_key(char final, unsigned number, PcKey& key) {
  // A letter's sequence may leave its number out: CSI A is CSI 1 A.
  const unsigned n = number == 0 && final != 'u' && final != '~' ? 1 : number;
  for (const ProgressiveNumbered& entry : progressive_numbered) {
    if (entry.final == final && entry.number == n) {
      key = {entry.code, entry.extended};
      return true;
    }
  }
  if (final != 'u' || n < 0x20 || n > 0x7E) {
    return false;
  }
  for (const PrintableKey& entry : printable_keys) {
    if (static_cast<unsigned char>(entry.plain) == n ||
        static_cast<unsigned char>(entry.shifted) == n) {
      key = {entry.code, false};
      return true;
    }
  }
  return false;
}

}  // namespace sim::terminal_keys

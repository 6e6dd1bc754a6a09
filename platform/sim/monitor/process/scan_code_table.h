#pragma once

#include <SDL_scancode.h>

#include <cstdint>

namespace sim::monitor {

// What the PC keyboard sends for one key, in scan code set 1: at most six bytes.
struct ScanCodes {
  std::uint8_t bytes[6] = {};
  int count = 0;  // 0: the PC keyboard has no such key, or sends nothing
};

// The modifier keys down (either of each) when a key is pressed.
struct Modifiers {
  bool ctrl = false;
  bool alt = false;
};

// The make codes of the key at `key` (SDL names keys by their USB usage, that is by where they
// are on the keyboard, whatever the layout): one byte, the 0xE0 prefix for the grey keys that
// the enhanced keyboard added, Print Screen's E0 2A E0 37 and Pause's E1 1D 45 E1 9D C5.
// With Alt down Print Screen is SysRq (54), with Ctrl down Pause is Break (E0 46 E0 C6).
ScanCodes make_codes(SDL_Scancode key, Modifiers held = {});

// The break codes: the make code with bit 7 set, after the same prefix; Print Screen's
// E0 B7 E0 AA, or SysRq's D4 when Alt was down at its press; nothing for Pause (or Break), which
// sends its whole sequence on the press.
ScanCodes break_codes(SDL_Scancode key, Modifiers at_press = {});

// Whether the keyboard repeats the key while it is held: every key but Pause.
bool repeats(SDL_Scancode key);

}  // namespace sim::monitor

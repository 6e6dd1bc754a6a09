#pragma once

#include <cstdint>

namespace sim {

// The video BIOS's 8 x 16 font for code page 437, which a mode set of an alphanumeric mode with
// sixteen scan lines a character loads into plane 2: row r of character c is byte r of entry c,
// its leftmost dot the most significant bit. Terminus Font (SIL Open Font License 1.1), made into
// this table at build time.
extern const std::uint8_t bios_font_8x16[256][16];

}  // namespace sim

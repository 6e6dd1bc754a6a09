#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/clock.h"

namespace sim {

// A run's input as a text file that a person can read and edit (BLITMARK_RECORD writes it,
// BLITMARK_REPLAY reads it): a header that names the format, the machine profile and the
// program, then one line for each machine time at which the keyboard controller took bytes, and
// the machine time at which the run ended.
//
//   blitmark input recording 1
//   profile vlb
//   program scroller
//   1523000000 key 0x39
//   1601000000 key 0xb9
//   2000000000 key 0xe0 0x4d
//   8012000000 end
//
// Times are nanoseconds of machine time since power-on, in decimal, never decreasing; bytes are
// what the keyboard sent (scan code set 1), in hexadecimal with 0x. Blank lines and lines that
// begin with # are comments. A profile or program name that is not one word of printable ASCII
// is written between double quotes with C escapes ("my game", "a\tb").
struct RecordedInput {
  Nanoseconds time = 0;
  std::uint8_t byte = 0;
  friend bool operator==(const RecordedInput&, const RecordedInput&) = default;
};

struct Recording {
  static constexpr int format_version = 1;
  // Inputs a recording holds at most: about a day of typing.
  static constexpr std::size_t most_inputs = std::size_t{1} << 20;
  // The latest machine time a recording holds, some 146 years: room above it for the times
  // worked out from it.
  static constexpr Nanoseconds latest_time = std::numeric_limits<Nanoseconds>::max() / 2;
  // The largest file a recording can be: every input on a line of its own, its time at the
  // latest (19 digits, " key 0x.." and the newline: 29 bytes), a megabyte for the header and
  // comments written by hand.
  static constexpr std::size_t largest_file = most_inputs * 32 + (std::size_t{1} << 20);

  std::string profile;
  std::string program;
  std::vector<RecordedInput> inputs;  // in the order taken
  Nanoseconds end = 0;                // machine time when the recorded run ended
};

// The text of `recording`, the bytes of one time on one line.
std::string format_recording(const Recording& recording);

// Reads `text` into `recording`; false with what is wrong, and on which line, in `error`
// ("line 4: a time that comes before the line above").
bool parse_recording(std::string_view text, Recording& recording, std::string& error);

}  // namespace sim

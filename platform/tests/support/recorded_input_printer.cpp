/*
 * Writes an input's time, then its byte in hex.
 */
#include "recorded_input_printer.h"

#include <cstdio>

namespace sim {

void PrintTo(const RecordedInput& input, std::ostream* out) {
  char byte[8] = {};
  // Padded to two digits: 5 gives 0x05.
  std::snprintf(byte, sizeof byte, "0x%02x", input.byte);
  *out << input.time << " " << byte;
}

}  // namespace sim

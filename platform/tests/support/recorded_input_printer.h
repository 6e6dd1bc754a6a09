#pragma once

#include <ostream>

#include "sim/recording/recording_file.h"

namespace sim {

// How a test's failure shows one input of a recording: its machine time and the byte, as the
// recording's line has them.
void PrintTo(const RecordedInput& input, std::ostream* out);

}  // namespace sim

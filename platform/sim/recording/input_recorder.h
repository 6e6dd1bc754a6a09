#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/clock.h"
#include "sim/recording/recording_file.h"

namespace sim {

// BLITMARK_RECORD: every byte that the keyboard controller takes, with the machine time at which
// it took it, written at the end of the run as a recording (recording_file.h), whole or not at
// all.
class InputRecorder {
 public:
  // Inputs a run can hold: about a day of typing. The memory is reserved at the start and only
  // the part written is ever touched.
  static constexpr std::size_t most_inputs = Recording::most_inputs;

  // Main line, at power-on: records into `path` from now, or nothing when it is null or empty.
  void start(const char* path, const char* profile, const char* program);
  bool recording() const noexcept { return !path_.empty(); }

  // The keyboard controller took `byte` at `now`. Async-signal-safe; the machine's own thread.
  void record(Nanoseconds now, std::uint8_t byte) noexcept;

  // Main line, at shut-down: the recording written, its end at `end`. A file that cannot be
  // written is said on standard error with the reason, and nothing is left at its name.
  void finish(Nanoseconds end);

  // Nothing recorded, nothing to write: at a new start, once written, and in the child of a
  // fork, where the recording is the parent's to write.
  void discard() noexcept;

 private:
  std::string path_;
  Recording recording_;
  bool overflowed_ = false;
};

}  // namespace sim

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/core/clock.h"
#include "sim/recording/recording_file.h"

namespace sim {

// BLITMARK_REPLAY: the bytes of a recording (recording_file.h) handed to the keyboard controller
// at the machine times at which the recorded run's controller took them. While a recording
// plays, no live key is the machine's.
class InputReplay {
 public:
  // How long past the recorded run's end a program may go on before the replay says that the
  // recording ended while the program still waits for input. The replayed run ends at the very
  // time the recorded one did; the margin is for a recording edited by hand, or one made by
  // another build of the program.
  static constexpr Nanoseconds overrun_ns = nanoseconds_per_second;

  // Main line, at power-on: plays `path` from now, or nothing when it is null or empty. A
  // recording that cannot be read, or that is of another machine profile or program, ends the
  // process with one line on standard error and status 1.
  void start(const char* path, const char* profile, const char* program);
  bool replaying() const noexcept { return replaying_; }

  // The next byte whose time has come at `now`. Async-signal-safe.
  bool take(Nanoseconds now, std::uint8_t& byte) noexcept;
  // The machine time of the next byte, or `never` when none is left.
  Nanoseconds next_time() const noexcept;

  // Whether the recording ended overrun_ns ago or more and the program still runs: true once,
  // after writing the line that says so to standard error. Async-signal-safe.
  bool overrun(Nanoseconds now) noexcept;

  void stop() noexcept;

 private:
  bool replaying_ = false;
  bool overrun_said_ = false;
  Recording recording_;
  std::size_t next_ = 0;
  std::string overrun_line_;  // made at the start: said from a signal handler
};

}  // namespace sim

#pragma once

#include <cstdint>

#include "sim/core/clock.h"

namespace sim {

// While the terminal is the keyboard, Ctrl+C is a key of the PC's, as every other key is. Three
// of them typed within two seconds on the host's clock (the time a user feels) end the run as
// SIGINT does: the escape that a user at the terminal finds by trying. The first and the second
// still reach the program as keys; the second says, once a run, that a third ends it.
class TerminalInterruptKeys {
 public:
  static constexpr std::uint8_t ctrl_c = 0x03;
  static constexpr Nanoseconds within_ns = 2 * nanoseconds_per_second;
  static constexpr char second_said[] =
      "blitmark: Ctrl+C twice; a third within two seconds ends the run\n";

  enum class Heard {
    key,         // a key for the program
    second_key,  // a key for the program, after which a third ends the run: say so
    end_of_run,  // the third: the run ends
  };

  // A Ctrl+C typed at host time `now`.
  Heard typed_at(Nanoseconds now) noexcept {
    if (count_ > 0 && now - earlier_[0] > within_ns) {
      earlier_[0] = earlier_[1];
      --count_;
    }
    if (count_ > 0 && now - earlier_[0] > within_ns) {
      count_ = 0;
    }
    if (count_ == 2) {
      count_ = 0;
      return Heard::end_of_run;
    }
    earlier_[count_++] = now;
    if (count_ == 2 && !said_) {
      said_ = true;
      return Heard::second_key;
    }
    return Heard::key;
  }

 private:
  Nanoseconds earlier_[2] = {};  // the Ctrl+C typed within the last two seconds, oldest first
  int count_ = 0;
  bool said_ = false;
};

}  // namespace sim

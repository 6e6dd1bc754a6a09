#pragma once

#include "sim/core/clock.h"

namespace sim::monitor {

// The PC keyboard's typematic repeat at its power-on setting: the last key pressed, while it is
// held, sends its make codes again 500 ms after the press and then 10.9 times a second. A key
// pressed meanwhile takes the repeat over; releasing the repeating key ends it, releasing
// another key does not.
class Typematic {
 public:
  static constexpr Nanoseconds delay_ns = 500'000'000;
  static constexpr Nanoseconds period_ns = 91'743'119;  // 1 / 10.9 s
  static constexpr int no_key = -1;

  void press(int key, Nanoseconds now) noexcept;
  void release(int key) noexcept;
  void release_all() noexcept { key_ = no_key; }

  // When the next repeat is due, or `never` when no key repeats.
  Nanoseconds next_repeat() const noexcept;

  // The key whose make codes are due at `now`, or no_key. One repeat a call: a caller that was
  // held up for several periods sends one and goes on at the rate from now, as a keyboard
  // whose buffer is full would not send a burst either.
  int take_due(Nanoseconds now) noexcept;

 private:
  int key_ = no_key;
  Nanoseconds next_ = 0;
};

}  // namespace sim::monitor

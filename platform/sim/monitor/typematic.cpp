/*
 * Keeps one key and its next due time, which press sets and take_due moves on.
 */
#include "sim/monitor/typematic.h"

namespace sim::monitor {

void Typematic::press(int key, Nanoseconds now) noexcept {
  key_ = key;
  next_ = now + delay_ns;
}

void Typematic::release(int key) noexcept {
  if (key == key_) {
    key_ = no_key;
  }
}

Nanoseconds Typematic::next_repeat() const noexcept {
  return key_ == no_key ? never : next_;
}

int Typematic::take_due(Nanoseconds now) noexcept {
  if (key_ == no_key || now < next_) {
    return no_key;
  }
  next_ += period_ns;
  // Due at 500 ms but asked at 700, 591.7 has passed too, so 791.7 is next.
  if (next_ <= now) {
    next_ = now + period_ns;
  }
  return key_;
}

}  // namespace sim::monitor

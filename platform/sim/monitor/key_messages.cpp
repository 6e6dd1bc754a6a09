#include "sim/monitor/key_messages.h"

#include <cstring>

#include "sim/monitor/monitor_events.h"

namespace sim::monitor {
namespace {

// A key in the ring: a header (the code count, and the flags below), the key's number, then the
// codes.
constexpr std::uint8_t key_released = 0x40;
constexpr std::uint8_t key_repeats = 0x80;
constexpr std::uint8_t key_count_mask = 0x0F;

}  // namespace

bool KeyMessages::put(const EventMessage& message) noexcept {
  const bool released = message.kind == Event::key_release;
  if (!released && message.kind != Event::key_press) {
    return false;
  }
  // Bytes: the key's number, [whether it repeats,] the codes.
  const int skip = released ? 1 : 2;
  if (message.length < skip || message.length - skip > most_codes) {
    return false;
  }
  const int count = message.length - skip;
  std::uint8_t entry[2 + most_codes] = {};
  entry[0] = static_cast<std::uint8_t>(count | (released ? key_released : 0) |
                                       (!released && message.bytes[1] != 0 ? key_repeats : 0));
  entry[1] = message.bytes[0];
  std::memcpy(entry + 2, message.bytes + skip, static_cast<std::size_t>(count));
  return ring_.put(entry, count + 2);
}

bool KeyMessages::take(std::uint8_t& byte, Nanoseconds now) noexcept {
  while (pending_next_ == pending_count_) {
    if (typematic_.take_due(now) != Typematic::no_key) {
      pending_count_ = repeat_count_;
      pending_next_ = 0;
      std::memcpy(pending_, repeat_codes_, sizeof pending_);
    } else if (!next_message(now)) {
      return false;
    }
  }
  byte = pending_[pending_next_++];
  return true;
}

void KeyMessages::restart() noexcept {
  std::uint8_t stale = 0;
  while (ring_.take(stale)) {
  }
  typematic_.release_all();
  pending_count_ = pending_next_ = 0;
  repeat_count_ = 0;
}

// A key from the ring into `pending_`, the typematic told of it.
bool KeyMessages::next_message(Nanoseconds now) noexcept {
  std::uint8_t header = 0;
  std::uint8_t key = 0;
  if (!ring_.take(header) || !ring_.take(key)) {
    return false;
  }
  pending_count_ = header & key_count_mask;
  pending_next_ = 0;
  for (int i = 0; i < pending_count_; ++i) {
    ring_.take(pending_[i]);
  }
  if ((header & key_released) != 0) {
    typematic_.release(key);
  } else if ((header & key_repeats) != 0) {
    typematic_.press(key, now);
    repeat_count_ = pending_count_;
    std::memcpy(repeat_codes_, pending_, sizeof pending_);
  } else {
    typematic_.release_all();  // a key that does not repeat ends the repeat of the one before
  }
  return true;
}

}  // namespace sim::monitor

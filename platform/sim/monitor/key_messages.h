#pragma once

#include <cstdint>

#include "sim/core/clock.h"
#include "sim/host/key_ring.h"
#include "sim/monitor/typematic.h"

namespace sim::monitor {

struct EventMessage;

// The window's keys on their way to the machine: the monitor's key messages, put by the thread
// that hears the monitor into a ring, taken by the machine's main line as key bytes, each key's
// bytes whole, with the typematic repeats of a held key made here on machine time.
class KeyMessages {
 public:
  // The thread that hears the monitor. A key_press or key_release message (the key's number,
  // for a press whether it repeats, then its codes); false when it is malformed or the ring is
  // full, and the key is lost as a full keyboard buffer loses it.
  bool put(const EventMessage& message) noexcept;

  // The main line (async-signal-safe): the next byte due at `now`, a repeat's or a message's.
  bool take(std::uint8_t& byte, Nanoseconds now) noexcept;

  // When the held key repeats next, or `never` when none repeats.
  Nanoseconds next_repeat() const noexcept { return typematic_.next_repeat(); }

  // A monitor newly started: no key held, none half taken. Main line, before the thread starts.
  void restart() noexcept;

 private:
  static constexpr int most_codes = 6;  // Print Screen's, the longest after Pause's (sent alone)

  bool next_message(Nanoseconds now) noexcept;

  KeyRing ring_;  // the thread's side
  // The main line's.
  Typematic typematic_;
  std::uint8_t repeat_codes_[most_codes] = {};
  int repeat_count_ = 0;
  std::uint8_t pending_[most_codes] = {};
  int pending_count_ = 0;
  int pending_next_ = 0;
};

}  // namespace sim::monitor

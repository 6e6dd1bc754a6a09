#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "sim/core/clock.h"

namespace sim::monitor {

// How fast the machine runs against the host's clock, from the times of the frames it hands
// over: machine time passed over host time passed, across about the last second.
class SpeedMeter {
 public:
  void frame(Nanoseconds machine_ns, Nanoseconds host_ns);
  // The share of real time in whole percent, or -1 while less than half a second is known.
  int percent() const;
  // A pause: the frames before it say nothing about the speed after it.
  void restart() { samples_.clear(); }

 private:
  struct Sample {
    Nanoseconds machine_ns;
    Nanoseconds host_ns;
  };
  std::deque<Sample> samples_;
};

// "<program> - <width> x <height> - <profile> - <speed>%", and " - paused" when paused, with
// ", frame <n>" once a frame step has brought it to frame n (counted as a capture counts them);
// the speed left out while it is not known, the profile when there is none. Unpaced (Alt+F12) the
// speed reads "max <speed>%", or "max" while it is not known.
std::string window_title(const std::string& program, unsigned width, unsigned height,
                         const std::string& profile, int speed_percent, bool paused,
                         std::uint64_t stepped_to_frame = 0, bool unpaced = false);

}  // namespace sim::monitor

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

// What the window's user has made of the machine's run, and how fast it runs: what the title says
// of it beside the picture's size.
struct RunState {
  SpeedMeter speed;
  bool paused = false;
  bool unpaced = false;          // Alt+F12: running as fast as the host can
  bool step_pending = false;     // a frame step asked for, its frame not yet here
  std::uint64_t stepped_to = 0;  // the frame the last step came to, while paused
};

// "<program> - <size> - <profile> - <speed>%", the size "<width> x <height>" of a graphics mode's
// picture or "<columns> x <rows> text" of an alphanumeric mode's, and " - paused" when paused, with
// ", frame <n>" once a frame step has brought it to frame n (counted as a capture counts them);
// the speed left out while it is not known or the machine is paused, the profile when there is
// none. Unpaced (Alt+F12) the
// speed reads "max <speed>%", or "max" while it is not known.
std::string window_title(const std::string& program, const std::string& size,
                         const std::string& profile, int speed_percent, bool paused,
                         std::uint64_t stepped_to_frame = 0, bool unpaced = false);

}  // namespace sim::monitor

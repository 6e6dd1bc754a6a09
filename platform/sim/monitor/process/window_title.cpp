/*
 * Works out the machine's speed from frame times and builds the window's title. Each frame adds a
 * sample of both clocks to a sliding window; percent compares its two ends, and its -1 makes
 * window_title leave the figure out.
 */
#include "sim/monitor/process/window_title.h"

namespace sim::monitor {
namespace {

constexpr Nanoseconds span_ns = 1'000'000'000;
constexpr Nanoseconds least_span_ns = 500'000'000;

}  // namespace

void SpeedMeter::frame(Nanoseconds machine_ns, Nanoseconds host_ns) {
  samples_.push_back({machine_ns, host_ns});
  // The oldest sample goes only while the next still spans a second: with samples at 0, 0.4 and
  // 1.0 s, one at 1.5 drops 0 and keeps 0.4.
  while (samples_.size() > 2 && host_ns - samples_[1].host_ns >= span_ns) {
    samples_.pop_front();
  }
}

int SpeedMeter::percent() const {
  if (samples_.size() < 2) {
    return -1;
  }
  const Nanoseconds host = samples_.back().host_ns - samples_.front().host_ns;
  if (host < least_span_ns) {
    return -1;
  }
  const Nanoseconds machine = samples_.back().machine_ns - samples_.front().machine_ns;
  // Adding half the divisor rounds to the nearest percent: 996 ms over 1000 ms gives 100, not 99.
  return static_cast<int>((machine * 100 + host / 2) / host);
}

std::string window_title(const std::string& program, const std::string& size,
                         const std::string& profile, int speed_percent, bool paused,
                         std::uint64_t stepped_to_frame, bool unpaced) {
  std::string title = program + " - " + size;
  if (!profile.empty()) {
    title += " - " + profile;
  }
  // Paused, the machine runs at no speed; what it ran at before, or for a frame step, is none
  // of the pause's.
  if (paused) {
  } else if (unpaced) {
    title += speed_percent >= 0 ? " - max " + std::to_string(speed_percent) + "%" : " - max";
  } else if (speed_percent >= 0) {
    title += " - " + std::to_string(speed_percent) + "%";
  }
  if (paused) {
    title += " - paused";
    if (stepped_to_frame != 0) {
      title += ", frame " + std::to_string(stepped_to_frame);
    }
  }
  return title;
}

}  // namespace sim::monitor

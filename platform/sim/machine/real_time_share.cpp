#include "sim/machine/real_time_share.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace sim {
namespace {

// A run in which the machine had less of the real time than this share of the speed asked for
// says so at its end...
constexpr std::uint32_t minimum_share_unsaid = 90;
// ... if it lasted this long.
constexpr Nanoseconds shortest_run_said_ns = 100'000'000;

// "0.35 s", "1.5 s", "12 s".
std::string seconds(Nanoseconds ns) {
  const double s = static_cast<double>(ns) / nanoseconds_per_second;
  char text[32];
  std::snprintf(text, sizeof text, s < 1 ? "%.2f s" : s < 10 ? "%.1f s" : "%.0f s", s);
  return text;
}

struct Named {
  Nanoseconds ns;
  std::string cause;
};

}  // namespace

std::uint32_t share_percent(const RunTimes& times) noexcept {
  return static_cast<std::uint32_t>(times.machine_ns * 100 /
                                    std::max(times.real_ns, Nanoseconds{1}));
}

bool held_back(const RunTimes& times) noexcept {
  return times.real_ns >= shortest_run_said_ns &&
         share_percent(times) * 100 < minimum_share_unsaid * times.percent;
}

HoldingCauses holding_causes(const RunTimes& times) noexcept {
  const Nanoseconds asked_ns = times.machine_ns * 100 / std::max(times.percent, std::uint32_t{1});
  const Nanoseconds lost_ns = std::max(times.real_ns - asked_ns, Nanoseconds{0});
  const Nanoseconds runnable_ns = times.runnable_ns.value_or(0);
  // Neither running nor runnable, nor in pacing's sleep: stopped, or blocked outside the machine.
  const Nanoseconds off_ns = std::max(
      times.real_ns - times.processor_ns - runnable_ns - times.paced_sleep_ns, Nanoseconds{0});
  HoldingCauses causes;
  causes.stop_ns = std::min(times.stopped_ns, off_ns);
  if (times.runnable_ns) {
    causes.other_programs_ns = runnable_ns;
    causes.waiting_ns = off_ns - causes.stop_ns;
  } else {
    causes.off_processor_ns = off_ns - causes.stop_ns;
  }
  causes.slow_host_ns = std::max(lost_ns - runnable_ns - off_ns, Nanoseconds{0});
  // A cause held the machine back by no more than the time lost: the rest it made up afterwards.
  for (Nanoseconds* cause :
       {&causes.other_programs_ns, &causes.stop_ns, &causes.waiting_ns, &causes.off_processor_ns}) {
    *cause = std::min(*cause, lost_ns);
  }
  return causes;
}

std::string share_line(const RunTimes& times) {
  const HoldingCauses causes = holding_causes(times);
  std::vector<Named> named = {
      {causes.stop_ns, "a stop of the process"},
      {causes.other_programs_ns, "other programs taking the processor"},
      {causes.waiting_ns, "the program waiting outside the simulated PC"},
      {causes.off_processor_ns, "other programs or waits outside the simulated PC"},
      {causes.slow_host_ns,
       "a host too slow for " + std::to_string(times.percent) + "% of real time"}};
  std::stable_sort(named.begin(), named.end(),
                   [](const Named& a, const Named& b) { return a.ns > b.ns; });
  // A cause too small to have had the line said by itself is left out, unless none is larger.
  const Nanoseconds smallest_named_ns = times.real_ns / 10;
  std::size_t count = 1;
  while (count < named.size() && named[count].ns > 0 && named[count].ns >= smallest_named_ns) {
    ++count;
  }
  std::string line = "blitmark: the simulated PC had " + std::to_string(share_percent(times)) +
                     "% of real time, held back ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      line += i + 1 == count ? " and " : ", ";
    }
    line += seconds(named[i].ns) + " by " + named[i].cause;
  }
  return line + "; the figures are the simulated PC's";
}

}  // namespace sim

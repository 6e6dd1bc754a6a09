// The measurement's two passes in real time under each machine profile: the frames each pass
// lasts, against the frames its bus time computes to, side by side.
//
//   profile_benchmark [profile ...]      (default: every timed profile; isa8 takes a minute)
//
// A pass starts just after a tick, as in the utility's run, and its accesses each take the
// profile's bus time. In each frame the frame timer's handler holds the processor from the tick
// to the retrace and then restarts the timer, so the kernel has one timer period less the
// handler's two port cycles after the restart: computed frames = accesses x cost / that share.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "library/frame_timer.h"
#include "measurement.h"
#include "sim/chips/interval_timer.h"
#include "sim/core/bus.h"
#include "sim/testing/testing.h"

namespace {

constexpr std::uint32_t stores = 1024 * 16384;
constexpr std::uint32_t loads = 1024 * 4096;
constexpr std::uint32_t frame_period_clocks = 16345;

struct Row {
  const char* pass;
  std::uint32_t measured;
  double computed;
  double seconds;
};

double computed_frames(std::uint32_t accesses, sim::Nanoseconds cost_ns,
                       const sim::MachineProfile& profile) {
  const double share_ns =
      double(sim::IntervalTimer::clocks_to_ns(frame_period_clocks)) - 2.0 * double(profile.port_ns);
  return double(accesses) * double(cost_ns) / share_ns;
}

template <typename Pass>
Row time_pass(const char* name, Pass pass, std::uint32_t accesses, sim::Nanoseconds cost_ns,
              const sim::MachineProfile& profile) {
  wait_frames(1);
  reset_frame_count();
  const sim::Nanoseconds start = sim::machine_time();
  pass();
  const std::uint32_t frames = frame_count.load();
  const double seconds = double(sim::machine_time() - start) / 1e9;
  return Row{name, frames, computed_frames(accesses, cost_ns, profile), seconds};
}

void measure(const sim::MachineProfile& profile) {
  sim::testing::power_on(
      {.clock = sim::Clock::Kind::real, .capture_trace = false, .machine = profile.name});
  set_mode_13h();
  install_frame_timer();
  const Row rows[] = {
      time_pass("write", write_video_memory, stores, profile.window_store32_ns, profile),
      time_pass("read", read_video_memory, loads, profile.window_load32_ns, profile),
  };
  remove_frame_timer();
  for (const Row& row : rows) {
    const double megabytes = (row.pass[0] == 'w' ? 64.0 : 16.0);
    std::printf("%-6s %-6s %9u %11.1f %+8.2f%% %9.2f %9.2f\n", profile.name, row.pass, row.measured,
                row.computed, 100.0 * (row.measured - row.computed) / row.computed,
                megabytes / row.seconds, row.seconds);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const sim::MachineProfile*> chosen;
  for (int i = 1; i < argc; ++i) {
    const sim::MachineProfile* profile = sim::find_machine_profile(argv[i]);
    if (profile == nullptr) {
      std::fprintf(stderr, "profile_benchmark: no profile %s\n", argv[i]);
      return 1;
    }
    chosen.push_back(profile);
  }
  if (chosen.empty()) {
    std::size_t count = 0;
    const sim::MachineProfile* profiles = sim::machine_profiles(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (profiles[i].window_timed()) {
        chosen.push_back(&profiles[i]);
      }
    }
  }
  std::printf("%-6s %-6s %9s %11s %9s %9s %9s\n", "bus", "pass", "frames", "computed", "measured",
              "MB/s", "seconds");
  for (const sim::MachineProfile* profile : chosen) {
    measure(*profile);
  }
  return 0;
}

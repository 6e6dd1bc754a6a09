// The frame timer in real time on the simulated PC, in mode 13h: how much of each frame its
// handler takes, how soon after the start of the vertical retrace it restarts channel 0, and
// whether any frame goes uncounted or is counted twice. Two runs: the main line writing the video
// window (as the measurement's write pass does, so that most ticks come inside a window access
// and run when it ends), and the main line polling tick_count in wait_frames(1). Each run twice,
// side by side: without the monitor's window and with it (BLITMARK_DISPLAY=window, on the display
// that DISPLAY names), whose copy of the frame at every retrace must leave the figures as they are.
//
//   frame_timer_benchmark [seconds per run, default 15] [machine profile, default vlb]
//
// Every figure is taken from the machine's own clock around each run of frame_timer_handler:
// machine time, made of the operations, so what the host takes from the process (another process
// on its processor, a stop) is in no figure. The counts of lost and doubled ticks compare the
// ticks with the retraces the raster actually began. Under `host` a window access takes no
// machine time, so the window-writing run needs a timed profile.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "library/frame_timer.h"
#include "platform/dpmi.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "sim/core/bus.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"

namespace {

using sim::Nanoseconds;

constexpr std::uint8_t mode_13h = 0x13;
constexpr std::uint32_t frame_period_clocks = 16345;
constexpr std::uint32_t stores_per_pass = 16384;

// One run of the handler, on the machine's clock.
struct HandlerRun {
  Nanoseconds entered = 0;
  Nanoseconds left = 0;
  Nanoseconds restarted = 0;      // when channel 0 had its count written
  Nanoseconds retrace_began = 0;  // the start of the retrace the handler waited for
};

constexpr int max_runs = 1 << 14;
HandlerRun runs[max_runs] = {};
std::atomic<int> run_count{0};

// The retrace in which machine time `now` lies, or the last one before it.
Nanoseconds last_retrace_start(Nanoseconds now) {
  const sim::RasterTiming& timing = sim::testing::adapter().timing();
  const sim::RasterPosition beam = sim::testing::adapter().raster_position(sim::machine_time());
  const std::int64_t frame_clocks = timing.frame_clocks();
  const std::int64_t position = std::int64_t{beam.line} * timing.line_clocks + beam.clock;
  const std::int64_t since_start =
      ((position - std::int64_t{timing.retrace_start_line} * timing.line_clocks) % frame_clocks +
       frame_clocks) %
      frame_clocks;
  return now - since_start * 1'000'000 / timing.dot_clock_khz;
}

// On vector 8 in place of frame_timer_handler, around it.
void measured_handler() {
  const Nanoseconds entered = sim::machine_time();
  frame_timer_handler();
  const Nanoseconds left = sim::machine_time();
  const int index = run_count.load(std::memory_order_relaxed);
  if (index < max_runs) {
    runs[index] =
        HandlerRun{entered, left, sim::testing::timer_state().loaded_at, last_retrace_start(left)};
    run_count.store(index + 1, std::memory_order_relaxed);
  }
}

void write_window_until(Nanoseconds end) {
  while (sim::machine_time() < end) {
    for (std::uint32_t i = 0; i < stores_per_pass; ++i) {
      platform::window_store32(platform::video_window_base + 4 * i, 0);
    }
  }
}

void wait_frames_until(Nanoseconds end) {
  while (sim::machine_time() < end) {
    wait_frames(1);
  }
}

double at_fraction(std::vector<double> values, double fraction) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5);
  return values[index];
}

void report(const char* name, Nanoseconds elapsed, std::uint32_t ticks,
            const sim::Machine::Deliveries& deliveries) {
  const double frame_ns = sim::testing::adapter().timing().frame_period_ns();
  const Nanoseconds period_ns = sim::IntervalTimer::clocks_to_ns(frame_period_clocks);
  const int count = std::min(run_count.load(), max_runs);

  std::vector<double> share_percent;
  std::vector<double> restart_us;
  std::vector<double> late_us;
  int lost = 0;
  int doubled = 0;
  for (int i = 0; i < count; ++i) {
    const HandlerRun& run = runs[i];
    share_percent.push_back(100.0 * double(run.left - run.entered) / frame_ns);
    restart_us.push_back(double(run.restarted - run.retrace_began) / 1000.0);
    if (i == 0) {
      continue;
    }
    // The tick was due one period after the previous restart.
    late_us.push_back(double(run.entered - (runs[i - 1].restarted + period_ns)) / 1000.0);
    const auto frames_apart =
        static_cast<long>(double(run.retrace_began - runs[i - 1].retrace_began) / frame_ns + 0.5);
    if (frames_apart == 0) {
      ++doubled;
    } else {
      lost += static_cast<int>(frames_apart - 1);
    }
  }

  std::printf(
      "%s: %.1f s, %.0f frames displayed, %u ticks counted, %llu run from the signal, "
      "%llu deferred\n",
      name, double(elapsed) / 1e9, double(elapsed) / frame_ns, ticks,
      static_cast<unsigned long long>(deliveries.from_signal),
      static_cast<unsigned long long>(deliveries.deferred));
  std::printf("  ticks lost %d, doubled %d (between consecutive handler runs)\n", lost, doubled);
  std::printf("  handler share of a frame: median %.2f%%, 99th percentile %.2f%%, worst %.2f%%\n",
              at_fraction(share_percent, 0.5), at_fraction(share_percent, 0.99),
              at_fraction(share_percent, 1.0));
  std::printf(
      "  retrace start to timer restart: median %.2f us, 99th percentile %.2f us, "
      "worst %.2f us over %d frames\n",
      at_fraction(restart_us, 0.5), at_fraction(restart_us, 0.99), at_fraction(restart_us, 1.0),
      count);
  std::printf(
      "  tick to handler entry: median %.1f us, 99th percentile %.1f us, worst %.1f us "
      "(%.0f us to spare before the retrace)\n",
      at_fraction(late_us, 0.5), at_fraction(late_us, 0.99), at_fraction(late_us, 1.0),
      (frame_ns - double(period_ns)) / 1000.0);
}

using MainLine = void (*)(Nanoseconds end);

void run(const char* name, MainLine main_line, Nanoseconds duration, const char* profile,
         bool window) {
  sim::testing::power_on({.clock = sim::Clock::Kind::real,
                          .capture_trace = false,
                          .machine = profile,
                          .monitor_window = window});
  platform::bios_set_video_mode(mode_13h);
  install_frame_timer();
  platform::dpmi_set_protected_mode_vector(
      8, platform::HandlerAddress{platform::program_code_selector(), &measured_handler});
  wait_frames(1);
  run_count.store(0);
  const std::uint32_t first_tick = frame_count.load();
  const Nanoseconds start = sim::machine_time();
  const sim::Machine::Deliveries before = sim::testing::deliveries();

  main_line(start + duration);

  const Nanoseconds elapsed = sim::machine_time() - start;
  const std::uint32_t ticks = frame_count.load() - first_tick;
  sim::Machine::Deliveries deliveries = sim::testing::deliveries();
  deliveries.from_signal -= before.from_signal;
  deliveries.deferred -= before.deferred;
  remove_frame_timer();
  report(name, elapsed, ticks, deliveries);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 15.0;
  const auto duration = static_cast<Nanoseconds>(seconds * 1e9);
  const char* profile = argc > 2 ? argv[2] : "vlb";
  if (sim::find_machine_profile(profile) == nullptr) {
    std::fprintf(stderr, "frame_timer_benchmark: no machine profile %s\n", profile);
    return 1;
  }
  std::printf("machine profile %s\n", profile);
  run("main line writing the window, no monitor", write_window_until, duration, profile, false);
  run("main line writing the window, monitor's window open", write_window_until, duration, profile,
      true);
  run("main line in wait_frames(1), no monitor", wait_frames_until, duration, profile, false);
  run("main line in wait_frames(1), monitor's window open", wait_frames_until, duration, profile,
      true);
  sim::testing::power_on();  // the window closed before the process ends
  return 0;
}

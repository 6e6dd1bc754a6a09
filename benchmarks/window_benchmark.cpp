// The video window against the raw machine: the utility's two timing kernels
// (write_video_memory, read_video_memory: 1024 passes of one aligned 32-bit access per
// iteration, ascending, not unrolled) through the window in mode 13h (chain-4), in the unchained
// mode with all four planes enabled, through the graphics controller's general logic (bit mask
// and read mode 1; and stores to one plane, as a planar program draws a pixel at a time), and in
// mode 13h on the local bus (`vlb`), where every access moves machine time on by its bus cost
// (what a timed access costs the host when nothing paces it), inline and with the inline paths
// closed, so that every access takes the out-of-line side as the general logic and the text
// buffer do, beside raw loops of the same shape on a plain host buffer.
// Prints each loop's nanoseconds per access and its ratio to the raw loop of the same kind,
// measured side by side in this one run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "measurement.h"
#include "platform/ports.h"
#include "platform/video_bios.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"

namespace {

// The shape of the kernels, as measurement.h gives it.
constexpr std::uint32_t pass_count = 1024;
constexpr std::uint32_t stores_per_pass = 16384;  // 64 KB
constexpr std::uint32_t loads_per_pass = 4096;    // 16 KB
constexpr double stores_per_kernel = double(pass_count) * stores_per_pass;
constexpr double loads_per_kernel = double(pass_count) * loads_per_pass;

alignas(64) std::uint32_t host_buffer[stores_per_pass];

enum class Mode {
  chain4,
  unchained,
  general_logic,
  one_plane,
  local_bus,
  local_bus_out_of_line,
  local_bus_unwatched
};

void enter(Mode mode) {
  const bool local_bus = mode == Mode::local_bus || mode == Mode::local_bus_out_of_line ||
                         mode == Mode::local_bus_unwatched;
  if (mode == Mode::local_bus_unwatched) {
    // As the utility's run unpaced has it: the host's clock, and nothing watching the picture, so
    // the beam fetches no line (the stepped clock always watches it).
    static constexpr sim::Speed unpaced{.unpaced = true};
    sim::testing::power_on({.clock = sim::Clock::Kind::real, .machine = "vlb", .speed = &unpaced});
  } else {
    sim::testing::power_on({.machine = local_bus ? "vlb" : "host"});
  }
  set_mode_13h();
  if (mode == Mode::local_bus_out_of_line) {
    // Until a mode register changes, which the kernels do not.
    sim::window_paths::set_paths(sim::WindowPath::out_of_line, sim::WindowPath::out_of_line);
  }
  if (mode != Mode::chain4 && !local_bus) {
    platform::out_word(0x3C4, 0x0604);  // Memory Mode: chain-4 off, odd/even off
    platform::out_word(0x3C4, mode == Mode::one_plane ? 0x0102 : 0x0F02);  // Map Mask
  }
  if (mode == Mode::general_logic) {
    platform::out_word(0x3CE, 0x0F08);  // Bit Mask 0x0F: every byte through the latches
    platform::out_word(0x3CE, 0x0805);  // Graphics Mode: read mode 1
  }
}

// One pass of each raw loop, out of line as the kernels' passes are in their loops: the
// placement of a loop this short against the instruction fetch blocks can double its cost, so
// each raw pass is a function of its own, started at a 32-byte boundary.
[[gnu::noinline, gnu::aligned(32)]] void raw_store_pass() {
  volatile std::uint32_t* word = host_buffer;
  std::uint32_t count = stores_per_pass;
#pragma GCC unroll 1
  do {
    *word = 0;
    ++word;
  } while (--count != 0);
}

[[gnu::noinline, gnu::aligned(32)]] void raw_load_pass() {
  const volatile std::uint32_t* word = host_buffer;
  std::uint32_t count = loads_per_pass;
#pragma GCC unroll 1
  do {
    std::uint32_t value = *word;
    benchmark::DoNotOptimize(value);
    ++word;
  } while (--count != 0);
}

void raw_stores(benchmark::State& state) {
  for (auto _ : state) {
    for (std::uint32_t pass = 0; pass < pass_count; ++pass) {
      raw_store_pass();
    }
  }
  state.counters["accesses"] = stores_per_kernel;
}

void raw_loads(benchmark::State& state) {
  for (auto _ : state) {
    for (std::uint32_t pass = 0; pass < pass_count; ++pass) {
      raw_load_pass();
    }
  }
  state.counters["accesses"] = loads_per_kernel;
}

// The window counts its accesses: a kernel that made other than its shape says would make the
// figures meaningless.
void window_stores(benchmark::State& state, Mode mode) {
  enter(mode);
  const std::uint64_t before = sim::testing::adapter().window_stores();
  for (auto _ : state) {
    write_video_memory();
  }
  const std::uint64_t made = sim::testing::adapter().window_stores() - before;
  if (made != std::uint64_t(stores_per_kernel) * state.iterations()) {
    state.SkipWithError("the write kernel made other than 1024 x 16384 stores");
  }
  state.counters["accesses"] = stores_per_kernel;
}

void window_loads(benchmark::State& state, Mode mode) {
  enter(mode);
  const std::uint64_t before = sim::testing::adapter().window_loads();
  for (auto _ : state) {
    read_video_memory();
  }
  const std::uint64_t made = sim::testing::adapter().window_loads() - before;
  if (made != std::uint64_t(loads_per_kernel) * state.iterations()) {
    state.SkipWithError("the read kernel made other than 1024 x 4096 loads");
  }
  state.counters["accesses"] = loads_per_kernel;
}

// Keeps, for each loop, the fastest of its repetitions in nanoseconds per access.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) {
        continue;
      }
      const auto accesses = run.counters.find("accesses");
      if (accesses == run.counters.end()) {
        continue;
      }
      const double ns =
          run.real_accumulated_time * 1e9 / double(run.iterations) / accesses->second.value;
      const std::string name = run.run_name.function_name;
      const auto best = best_ns_.find(name);
      if (best == best_ns_.end() || ns < best->second) {
        best_ns_[name] = ns;
      }
    }
  }

  void print_ratios() const {
    std::printf("\n%-34s %10s %12s\n", "loop", "ns/access", "x raw loop");
    print("raw volatile stores, 64 KB", "raw_stores", "raw_stores");
    print("window stores, chain-4 (13h)", "window_stores/chain4", "raw_stores");
    print("window stores, unchained 0x0F", "window_stores/unchained", "raw_stores");
    print("window stores, general logic", "window_stores/general_logic", "raw_stores");
    print("window stores, one plane", "window_stores/one_plane", "raw_stores");
    print("window stores, vlb bus, timed", "window_stores/local_bus", "raw_stores");
    print("window stores, vlb, out of line", "window_stores/local_bus_out_of_line", "raw_stores");
    print("window stores, vlb, unwatched", "window_stores/local_bus_unwatched", "raw_stores");
    print("raw loads, 16 KB", "raw_loads", "raw_loads");
    print("window loads, chain-4 (13h)", "window_loads/chain4", "raw_loads");
    print("window loads, unchained", "window_loads/unchained", "raw_loads");
    print("window loads, general logic", "window_loads/general_logic", "raw_loads");
    print("window loads, vlb bus, timed", "window_loads/local_bus", "raw_loads");
    print("window loads, vlb, out of line", "window_loads/local_bus_out_of_line", "raw_loads");
    print("window loads, vlb, unwatched", "window_loads/local_bus_unwatched", "raw_loads");
  }

 private:
  void print(const char* label, const std::string& name, const std::string& raw) const {
    const auto loop = best_ns_.find(name);
    const auto base = best_ns_.find(raw);
    if (loop == best_ns_.end() || base == best_ns_.end()) {
      return;
    }
    std::printf("%-34s %10.3f %12.2f\n", label, loop->second, loop->second / base->second);
  }

  std::map<std::string, double> best_ns_;
};

}  // namespace

BENCHMARK(raw_stores)->Repetitions(5);
BENCHMARK_CAPTURE(window_stores, chain4, Mode::chain4)->Repetitions(5);
BENCHMARK_CAPTURE(window_stores, unchained, Mode::unchained)->Repetitions(5);
BENCHMARK_CAPTURE(window_stores, general_logic, Mode::general_logic)->Repetitions(5);
BENCHMARK_CAPTURE(window_stores, one_plane, Mode::one_plane)->Repetitions(5);
BENCHMARK_CAPTURE(window_stores, local_bus, Mode::local_bus)->Repetitions(5);
BENCHMARK_CAPTURE(window_stores, local_bus_out_of_line, Mode::local_bus_out_of_line)
    ->Repetitions(5);
BENCHMARK_CAPTURE(window_stores, local_bus_unwatched, Mode::local_bus_unwatched)->Repetitions(5);
BENCHMARK(raw_loads)->Repetitions(5);
BENCHMARK_CAPTURE(window_loads, chain4, Mode::chain4)->Repetitions(5);
BENCHMARK_CAPTURE(window_loads, unchained, Mode::unchained)->Repetitions(5);
BENCHMARK_CAPTURE(window_loads, general_logic, Mode::general_logic)->Repetitions(5);
BENCHMARK_CAPTURE(window_loads, local_bus, Mode::local_bus)->Repetitions(5);
BENCHMARK_CAPTURE(window_loads, local_bus_out_of_line, Mode::local_bus_out_of_line)->Repetitions(5);
BENCHMARK_CAPTURE(window_loads, local_bus_unwatched, Mode::local_bus_unwatched)->Repetitions(5);

int main(int argc, char** argv) {
  // Repetitions of different loops take turns, so that a slow spell of the machine falls on all
  // of them alike.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}

// The window's sharp scaler: a screen of mode 13h with its border (328 x 414) and of the 320 x 240
// mode (328 x 496) into the window each first opens in (552 x 414 and 664 x 498, neither a whole
// multiple), and into one of twice the size (at whole multiples where the 4:3 shape allows).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sim/display/picture.h"
#include "sim/monitor/process/picture_placement.h"

namespace {

sim::Frame screen(unsigned width, unsigned height) {
  sim::Frame frame;
  frame.width = width;
  frame.height = height;
  frame.rgb.resize(std::size_t{width} * height * 3);
  for (std::size_t i = 0; i < frame.rgb.size(); ++i) {
    frame.rgb[i] = static_cast<std::uint8_t>(i * 7 + i / 1000);
  }
  return frame;
}

void sharp_scale(benchmark::State& state) {
  const sim::Frame source =
      screen(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
  const auto width = static_cast<unsigned>(state.range(2));
  const auto height = static_cast<unsigned>(state.range(3));
  sim::monitor::SharpScaler scaler;
  std::vector<std::uint32_t> pixels;
  for (auto _ : state) {
    scaler.scale(source, width, height, pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
}

}  // namespace

BENCHMARK(sharp_scale)
    ->Args({328, 414, 552, 414})
    ->Args({328, 496, 664, 498})
    ->Args({328, 496, 1328, 996})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

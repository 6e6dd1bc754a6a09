// What the machine does at each start of the vertical retrace while the monitor's process runs:
// the copy of the frame that ended (its record of picture writes and what the beam fetched from
// memory for each line, 400 lines of 81 characters in mode 13h) into a slot of the memory it
// shares with the monitor. It runs between instructions, in
// the IRQ signal handler when a signal brought the machine to its poll, so it must stay a small
// part of a frame: mode 13h's frame is 14.3 ms, the 320 x 240 mode's 16.7 ms. Beside it, the
// 256 KB of display memory with a plain memcpy, which the copy was before the beam's fetch.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/video_bios.h"
#include "sim/core/clock.h"
#include "sim/monitor/monitor_connection.h"
#include "sim/monitor/shared_frames.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "sim/vga/vga.h"

namespace {

void BM_FrameCopyAtRetrace(benchmark::State& state) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  sim::testing::step(30'000'000);  // two frames drawn, the beam's fetch in them
  const auto slot = std::make_unique<sim::monitor::FrameSlot>();
  for (auto _ : state) {
    sim::monitor::fill_slot(sim::machine().vga, sim::machine_time(), *slot);
    benchmark::DoNotOptimize(slot->frame.fetched[0]);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) *
                          std::int64_t(slot->frame.fetch_count * sizeof slot->frame.fetched[0]));
}
BENCHMARK(BM_FrameCopyAtRetrace)->Unit(benchmark::kMicrosecond);

// The same with the caches emptied of both before each copy, as after a frame of a program that
// wrote elsewhere: the copy's cost when it comes from memory.
void BM_FrameCopyAtRetraceFromMemory(benchmark::State& state) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  sim::testing::step(30'000'000);
  const auto slot = std::make_unique<sim::monitor::FrameSlot>();
  constexpr std::size_t larger_than_the_caches = std::size_t{64} << 20;
  const auto elsewhere = std::make_unique<std::uint8_t[]>(larger_than_the_caches);
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t at = 0; at < larger_than_the_caches; at += 64) {
      elsewhere[at] += 1;
    }
    benchmark::ClobberMemory();
    state.ResumeTiming();
    sim::monitor::fill_slot(sim::machine().vga, sim::machine_time(), *slot);
    benchmark::DoNotOptimize(slot->frame.fetched[0]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameCopyAtRetraceFromMemory)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_MemcpyOfTheDisplayMemory(benchmark::State& state) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  const auto planes = std::make_unique<std::uint8_t[]>(sim::VideoMemory::size_bytes);
  for (auto _ : state) {
    std::memcpy(planes.get(), sim::testing::adapter().memory().bytes(),
                sim::VideoMemory::size_bytes);
    benchmark::DoNotOptimize(planes[0]);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) *
                          std::int64_t(sim::VideoMemory::size_bytes));
}
BENCHMARK(BM_MemcpyOfTheDisplayMemory)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

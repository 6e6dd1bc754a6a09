// The monitor's cost per frame: what the machine does at each retrace to hand a frame over (the
// copy of the planes and of the frame's record), and what drawing it takes, the screen with its
// border as the window shows it and the picture as a screenshot has it. In mode 13h with no
// picture write in the frame, with the DAC's colour 0 written on every one of its 400 lines
// (raster bars), in the unchained 320 x 240 mode, and in the text mode 03h with every cell of its
// page written.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "library/video_modes.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "sim/display/frame_record.h"
#include "sim/display/picture.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"

namespace {

enum class Scene { mode_13h, raster_bars, mode_x_240, text_03h };

// Made once a benchmark, not on the stack: a record with its log is 64 KB, the planes 256 KB.
sim::FrameRecord record;
sim::FrameRecord handed_over;
std::uint8_t planes[sim::VideoMemory::size_bytes];
std::uint8_t other_planes[sim::VideoMemory::size_bytes];

void enter(Scene scene) {
  sim::testing::power_on();
  if (scene == Scene::text_03h) {
    // Every character and attribute of the 80 x 25 page, blinking ones among them.
    platform::bios_set_video_mode(0x03);
    constexpr platform::FlatAddress text_buffer = 0xB8000;
    for (std::uint32_t cell = 0; cell < 80 * 25; ++cell) {
      platform::window_store8(text_buffer + 2 * cell, std::uint8_t(0x20 + cell % 0xE0));
      platform::window_store8(text_buffer + 2 * cell + 1, std::uint8_t(cell * 7));
    }
  } else {
    if (scene == Scene::mode_x_240) {
      set_mode_x_240();
    } else {
      platform::bios_set_video_mode(0x13);
    }
    for (std::uint32_t offset = 0; offset < 0x10000; ++offset) {
      platform::window_store8(platform::video_window_base + offset, std::uint8_t(offset * 7));
    }
  }
  const sim::PictureRegisters registers = sim::testing::adapter().picture_registers();
  record.begin(registers, sim::testing::adapter().timing().total_lines,
               sim::testing::adapter().timing().retrace_start_line);
  if (scene == Scene::raster_bars) {
    const unsigned to_line_0 = record.total_lines - record.retrace_start_line;
    for (unsigned line = 0; line < 400; ++line) {
      const auto level = static_cast<std::uint8_t>(line % 64);
      record.add({static_cast<std::uint16_t>(to_line_0 + line),
                  sim::PictureChange::Target::dac_colour,
                  0,
                  {level, 0, static_cast<std::uint8_t>(63 - level)}});
    }
  }
  std::memcpy(planes, sim::testing::adapter().memory().bytes(), sizeof planes);
}

void hand_over(benchmark::State& state, Scene scene) {
  enter(scene);
  for (auto _ : state) {
    std::memcpy(planes, sim::testing::adapter().memory().bytes(), sizeof planes);
    record.copy_to(handed_over);
    benchmark::DoNotOptimize(planes);
    benchmark::DoNotOptimize(handed_over);
  }
}

void draw_screen(benchmark::State& state, Scene scene) {
  enter(scene);
  for (auto _ : state) {
    sim::Screen screen = sim::render_screen(record, planes);
    benchmark::DoNotOptimize(screen.frame.rgb.data());
  }
}

// As the monitor draws frame after frame: into the buffers kept from the frame before, each
// frame's memory other than the last's on every line (each of its bytes one more).
void draw_screen_kept(benchmark::State& state, Scene scene) {
  enter(scene);
  for (std::size_t offset = 0; offset < sizeof planes; ++offset) {
    other_planes[offset] = static_cast<std::uint8_t>(planes[offset] + 1);
  }
  sim::ScreenRenderer renderer;
  bool other = false;
  for (auto _ : state) {
    sim::Screen& screen = renderer.render(record, other ? other_planes : planes);
    benchmark::DoNotOptimize(screen.frame.rgb.data());
    other = !other;
  }
}

// A frame like the last, as a program that waits for a key shows: no line is drawn again.
void draw_screen_same(benchmark::State& state, Scene scene) {
  enter(scene);
  sim::ScreenRenderer renderer;
  for (auto _ : state) {
    sim::Screen& screen = renderer.render(record, planes);
    benchmark::DoNotOptimize(screen.frame.rgb.data());
  }
}

void draw_picture(benchmark::State& state, Scene scene) {
  enter(scene);
  for (auto _ : state) {
    sim::Frame picture = sim::render_picture(record, planes);
    benchmark::DoNotOptimize(picture.rgb.data());
  }
}

}  // namespace

BENCHMARK_CAPTURE(hand_over, mode_13h, Scene::mode_13h)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(hand_over, raster_bars, Scene::raster_bars)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_screen, mode_13h, Scene::mode_13h)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_screen, raster_bars, Scene::raster_bars)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_screen, mode_x_240, Scene::mode_x_240)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_screen_kept, mode_13h, Scene::mode_13h)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_screen_kept, raster_bars, Scene::raster_bars)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_screen_kept, mode_x_240, Scene::mode_x_240)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_screen_same, mode_13h, Scene::mode_13h)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_screen_same, raster_bars, Scene::raster_bars)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_screen_same, mode_x_240, Scene::mode_x_240)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_picture, mode_13h, Scene::mode_13h)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_picture, mode_x_240, Scene::mode_x_240)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_screen, text_03h, Scene::text_03h)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_screen_kept, text_03h, Scene::text_03h)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(draw_picture, text_03h, Scene::text_03h)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

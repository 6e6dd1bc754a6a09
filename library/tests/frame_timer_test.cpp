#include "library/frame_timer.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dpmi.h"
#include "platform/video_bios.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"

// The frame timer on the simulated PC's stepped clock, in mode 13h: each port access takes one
// ISA bus cycle (a microsecond), so the handler's wait for the retrace moves the raster as it
// would on the real machine, and every tick comes at its exact time.

namespace {

using sim::Nanoseconds;

constexpr std::uint8_t mode_13h = 0x13;
constexpr std::uint32_t frame_period_clocks = 16345;

// The handler restarts the timer with three port writes after the read that finds the retrace:
// the restart lands within a few bus cycles of the retrace's first instant.
constexpr Nanoseconds restart_within_ns = 5 * sim::testing::port_access_ns;

Nanoseconds frame_ns() {
  return static_cast<Nanoseconds>(sim::testing::adapter().timing().frame_period_ns() + 0.5);
}

// How long before machine time `at` (a moment just past, within the current frame) the
// vertical retrace began.
Nanoseconds since_retrace_start(Nanoseconds at) {
  const sim::RasterTiming& timing = sim::testing::adapter().timing();
  const sim::RasterPosition beam = sim::testing::adapter().raster_position(sim::machine_time());
  const std::int64_t clocks_now = std::int64_t{beam.line} * timing.line_clocks + beam.clock;
  const std::int64_t clocks_back = (sim::machine_time() - at) * timing.dot_clock_khz / 1'000'000;
  const std::int64_t clocks_after_start =
      clocks_now - clocks_back - std::int64_t{timing.retrace_start_line} * timing.line_clocks;
  return clocks_after_start * 1'000'000 / timing.dot_clock_khz;
}

// When channel 0 last had its count written.
Nanoseconds last_restart() {
  return sim::testing::timer_state().loaded_at;
}

const platform::HandlerAddress own_handler() {
  return {platform::program_code_selector(), &frame_timer_handler};
}

class FrameTimerTest : public testing::Test {
 protected:
  void SetUp() override { power_on(false); }
  void TearDown() override { remove_frame_timer(); }

  void power_on(bool trace) {
    sim::testing::power_on({.clock = sim::Clock::Kind::stepped, .capture_trace = trace});
    platform::bios_set_video_mode(mode_13h);
    system_timer_ = sim::testing::vector(8);
    install_frame_timer();
  }

  // Runs the machine to its next tick and through the handler.
  static void run_to_next_tick() { sim::testing::step_to(sim::testing::next_timer_edge()); }

  platform::HandlerAddress system_timer_;
};

TEST_F(FrameTimerTest, InstallationSavesVector8AndStartsAtARetrace) {
  EXPECT_EQ(saved_timer_vector, system_timer_);
  EXPECT_EQ(sim::testing::vector(8), own_handler());
  const sim::IntervalTimer::State timer = sim::testing::timer_state();
  EXPECT_EQ(timer.mode, 2);
  EXPECT_EQ(timer.reload_clocks, frame_period_clocks);
  const Nanoseconds late = since_retrace_start(timer.loaded_at);
  EXPECT_GE(late, 0);
  EXPECT_LE(late, restart_within_ns);
}

TEST_F(FrameTimerTest, EveryTickIsOneFrameRestartedAtTheStartOfItsRetrace) {
  Nanoseconds previous_tick = sim::testing::next_timer_edge();
  run_to_next_tick();
  for (int frame = 0; frame < 200; ++frame) {
    SCOPED_TRACE(frame);
    const std::uint32_t frames_before = frame_count.load();
    const std::uint32_t ticks_before = tick_count.load();
    const Nanoseconds tick = sim::testing::next_timer_edge();
    // The timer period is a little shorter than the frame: the tick comes before the retrace,
    // and the wait in the handler takes up the difference, the same every frame.
    EXPECT_NEAR(tick - previous_tick, frame_ns(), restart_within_ns);
    run_to_next_tick();
    EXPECT_EQ(frame_count.load(), frames_before + 1);
    EXPECT_EQ(tick_count.load(), ticks_before + 1);
    const Nanoseconds late = since_retrace_start(last_restart());
    ASSERT_GE(late, 0);
    ASSERT_LE(late, restart_within_ns);
    EXPECT_NEAR(last_restart() - tick,
                frame_ns() - sim::IntervalTimer::clocks_to_ns(frame_period_clocks),
                restart_within_ns);
    previous_tick = tick;
  }
}

TEST_F(FrameTimerTest, HandlerWaitsForTheRetraceRestartsTheTimerThenEndsTheInterrupt) {
  power_on(true);
  run_to_next_tick();
  std::vector<std::string> events;
  for (const std::string& line : sim::testing::take_trace_events()) {
    // The polls that found no retrace, however many there were.
    unsigned status = 0;
    const bool polling =
        std::sscanf(line.c_str(), "in 0x3da %x", &status) == 1 && (status & 8) == 0;
    if (!polling && line.rfind("repeat ", 0) != 0) {
      events.push_back(line);
    }
  }
  const auto enter = std::find(events.begin(), events.end(), "irq 0 enter");
  ASSERT_NE(enter, events.end());
  EXPECT_EQ(std::vector<std::string>(enter, events.end()),
            (std::vector<std::string>{"irq 0 enter", "in 0x3da 0x09 8", "out 0x43 0x34 8",
                                      "out 0x40 0xd9 8", "out 0x40 0x3f 8", "out 0x20 0x20 8",
                                      "irq 0 return"}));
}

// 70,000 frames are 16 minutes and 40 seconds; the count is kept in 16 bits and wraps.
TEST_F(FrameTimerTest, SeventyThousandFramesReadAs4464) {
  reset_frame_count();
  sim::testing::step(70'000 * frame_ns());
  EXPECT_EQ(frame_count.load(), 70'000u);
  EXPECT_EQ(get_frame_count(), 4464);
}

TEST_F(FrameTimerTest, ResetFrameCountLeavesTickCountAlone) {
  tick_count.store(0);
  for (int i = 0; i < 5; ++i) {
    run_to_next_tick();
  }
  reset_frame_count();
  EXPECT_EQ(get_frame_count(), 0);
  EXPECT_EQ(tick_count.load(), 5u);
  run_to_next_tick();
  EXPECT_EQ(get_frame_count(), 1);
}

TEST_F(FrameTimerTest, RemovalPutsBackVector8AndTheStandardRate) {
  sim::testing::take_trace();
  remove_frame_timer();
  EXPECT_EQ(sim::testing::vector(8), system_timer_);
  const sim::IntervalTimer::State timer = sim::testing::timer_state();
  EXPECT_EQ(timer.mode, 2);
  EXPECT_EQ(timer.reload_clocks, 65536u);

  const Nanoseconds first = sim::testing::next_timer_edge();
  run_to_next_tick();
  EXPECT_EQ(sim::testing::next_timer_edge() - first, sim::IntervalTimer::clocks_to_ns(65536));
  install_frame_timer();  // for the fixture's removal
}

TEST_F(FrameTimerTest, RemovalWritesTheStandardCountAfterTheVector) {
  power_on(true);
  sim::testing::take_trace();
  remove_frame_timer();
  const std::vector<std::string> events = sim::testing::take_trace_events();
  ASSERT_EQ(events.size(), 4u);  // the second zero byte is a repeat of the first
  EXPECT_EQ(events[0].rfind("dpmi 0x0205 vector=0x08 ", 0), 0u) << events[0];
  EXPECT_EQ(std::vector<std::string>(events.begin() + 1, events.end()),
            (std::vector<std::string>{"out 0x43 0x34 8", "out 0x40 0x00 8", "repeat 1"}));
  install_frame_timer();
}

TEST_F(FrameTimerTest, CountersKeepTheirValuesAcrossRemovalAndReinstallation) {
  for (int i = 0; i < 7; ++i) {
    run_to_next_tick();
  }
  const std::uint32_t frames = frame_count.load();
  const std::uint32_t ticks = tick_count.load();
  remove_frame_timer();
  sim::testing::step(sim::nanoseconds_per_second);  // the system's handler ticks meanwhile
  EXPECT_GT(sim::testing::bios_tick_count(), 0u);
  install_frame_timer();
  EXPECT_EQ(frame_count.load(), frames);
  EXPECT_EQ(tick_count.load(), ticks);
  run_to_next_tick();
  EXPECT_EQ(frame_count.load(), frames + 1);
  EXPECT_EQ(tick_count.load(), ticks + 1);
}

// Installing twice keeps the system's handler as the one to put back.
TEST_F(FrameTimerTest, SecondInstallationKeepsTheSavedVector) {
  install_frame_timer();
  EXPECT_EQ(saved_timer_vector, system_timer_);
  remove_frame_timer();
  EXPECT_EQ(sim::testing::vector(8), system_timer_);
  install_frame_timer();
}

// A tick at the old rate that comes while installation waits for the retrace runs the new
// handler: it is counted once and restarts the timer at the retrace, and the installation, which
// finds the same retrace when the handler returns, restarts it there once more.
TEST(FrameTimerInstallation, TickAtTheOldRateDuringInstallationIsCountedOnce) {
  sim::testing::power_on({.clock = sim::Clock::Kind::stepped, .capture_trace = false});
  platform::bios_set_video_mode(mode_13h);
  const Nanoseconds old_tick = sim::testing::next_timer_edge();
  sim::testing::step_to(old_tick - 200'000);
  const std::uint32_t frames = frame_count.load();
  install_frame_timer();
  EXPECT_GT(sim::machine_time(), old_tick);
  EXPECT_EQ(frame_count.load(), frames + 1);
  EXPECT_EQ(sim::testing::deliveries().by_line[0], 1u);
  const Nanoseconds late = since_retrace_start(last_restart());
  EXPECT_GE(late, 0);
  EXPECT_LE(late, 2 * restart_within_ns);
  remove_frame_timer();
}

}  // namespace

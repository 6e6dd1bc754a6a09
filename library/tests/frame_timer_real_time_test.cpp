#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "gtest/gtest.h"
#include "library/frame_timer.h"
#include "platform/dpmi.h"
#include "platform/video_bios.h"
#include "sim/clock.h"
#include "sim/testing.h"
#include "sim/vga/vga.h"
#include "support/wait_bound.h"

// wait_frames on the simulated PC in real time: the main line polls memory while the ticks come
// as signals, so these cases count ticks rather than time.

namespace {

constexpr std::uint8_t mode_13h = 0x13;

class FrameTimerRealTime : public testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on({.clock = sim::testing::Clock::real, .capture_trace = false});
    platform::bios_set_video_mode(mode_13h);
    install_frame_timer();
    // A tick comes every 14 ms: a wait that has seen none for 10 s never will.
    drivers_test::bound_wait(10);
  }
  void TearDown() override {
    drivers_test::clear_wait_bound();
    remove_frame_timer();
  }
};

struct WaitCase {
  std::uint32_t n;
  std::uint32_t ticks_already;  // k, what tick_count holds at the call
  std::uint32_t ticks_waited;   // max(n, k + 1) - k
};

void PrintTo(const WaitCase& c, std::ostream* out) {
  *out << "n " << c.n << ", k " << c.ticks_already;
}

// The ends of the ticks, in machine time, as a handler on vector 8 around the frame timer's
// records them.
constexpr int tick_log_size = 64;
sim::Nanoseconds tick_ends[tick_log_size] = {};
std::atomic<int> ticks_logged{0};

void logging_frame_timer_handler() {
  frame_timer_handler();
  const int logged = ticks_logged.load(std::memory_order_relaxed);
  if (logged < tick_log_size) {
    tick_ends[logged] = sim::machine_time();
    ticks_logged.store(logged + 1, std::memory_order_relaxed);
  }
}

class WaitFramesRealTime : public FrameTimerRealTime, public testing::WithParamInterface<WaitCase> {
 protected:
  void SetUp() override {
    FrameTimerRealTime::SetUp();
    platform::dpmi_set_protected_mode_vector(
        8, {platform::program_code_selector(), &logging_frame_timer_handler});
  }
};

// The ticks up to the return are frame_count's advance less what tick_count holds after it: a
// tick that comes after the return and before the reads adds to both alike. A stall of the host
// can only add ticks, never take one: a signal late by more than the 0.57 ms between tick and
// retrace is followed at once, at the same retrace, by the tick that the interrupt controller
// latched meanwhile, and such a tick may land between a test of wait_frames and its clearing. So
// what a stall cannot change is counted: the wait takes at least max(n, k + 1) - k ticks, and no
// more once every tick that came at the same retrace as the one before it is taken off. A
// wait_frames that returns a tick early, or late, or leaves a tick in tick_count fails every run.
TEST_P(WaitFramesRealTime, ReturnsJustAfterTickMaxOfNAndKPlusOne) {
  const WaitCase& c = GetParam();
  ticks_logged.store(0);
  wait_frames(1);  // just after a tick
  const int first_tick = ticks_logged.load();
  const std::uint32_t start = frame_count.load();
  tick_count.store(c.ticks_already);
  wait_frames(c.n);
  const std::uint32_t ticks_since_return = tick_count.load();
  const std::uint32_t waited = frame_count.load() - start - ticks_since_return;
  const int last_tick = ticks_logged.load();

  ASSERT_GE(first_tick, 1);
  ASSERT_LT(last_tick, tick_log_size);
  const double half_frame = sim::vga().timing().frame_period_ns() / 2;
  std::uint32_t latched = 0;
  for (int i = first_tick; i < last_tick; ++i) {
    latched += double(tick_ends[i] - tick_ends[i - 1]) < half_frame ? 1 : 0;
  }
  EXPECT_GE(waited, c.ticks_waited);
  EXPECT_LE(std::int64_t{waited} - latched, std::int64_t{c.ticks_waited}) << latched << " latched";
}

// wait_frames(0) waits as wait_frames(1) does: for the next tick, what max(n, k + 1) gives.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Counts, WaitFramesRealTime, testing::Values(
    //       n  k  ticks
    WaitCase{1, 0, 1},
    WaitCase{1, 4, 1},
    WaitCase{3, 0, 3},
    WaitCase{3, 1, 2},
    WaitCase{3, 2, 1},
    WaitCase{3, 5, 1},
    WaitCase{0, 0, 1},
    WaitCase{0, 7, 1}),
    [](const testing::TestParamInfo<WaitCase>& info) {
      char name[32] = {};
      std::snprintf(name, sizeof name, "N%uAfter%u", info.param.n, info.param.ticks_already);
      return std::string(name);
    });
// clang-format on

// Each wait_frames(1) returns after a tick that came after its call, so two of them take two
// ticks after the reset, whatever the host did between the calls.
TEST_F(FrameTimerRealTime, WaitFramesLeavesFrameCountAlone) {
  reset_frame_count();
  wait_frames(1);
  wait_frames(1);
  EXPECT_GE(frame_count.load(), 2u);
}

// A loop whose work takes far less than a frame and that calls wait_frames(2) runs once every
// two frames. The test reads frame_count a moment after each return, and a stall on the host in
// that moment moves ticks from one iteration into the one before it: that one reads three frames
// or more and the next reads one, while returns are still at least two ticks apart. So each
// read is taken from the one before, which loses no tick, and the whole loop must span two
// frames an iteration, less the one tick that a stall before the first read can take from it.
// Stalls and late signals lengthen some iterations on a loaded host; a pacing fault lengthens or
// shortens them all, so at least half must read exactly two.
TEST_F(FrameTimerRealTime, WaitFramesTwoPacesALoopAtHalfTheFrameRate) {
  constexpr std::uint32_t iterations = 20;
  std::uint32_t exactly_two = 0;
  wait_frames(1);
  const std::uint32_t first = frame_count.load();
  std::uint32_t previous = first;
  for (std::uint32_t i = 0; i < iterations; ++i) {
    wait_frames(2);
    const std::uint32_t now = frame_count.load();
    exactly_two += now - previous == 2 ? 1 : 0;
    previous = now;
  }
  EXPECT_GE(previous - first, 2 * iterations - 1);
  EXPECT_GE(exactly_two, iterations / 2);
}

// One tick per displayed frame: never more ticks than retraces began. (A signal that comes more
// than the 0.57 ms between tick and retrace late misses its retrace and loses a frame, which a
// loaded host does often; the stepped clock's tests check that no frame goes uncounted.) A late
// handler that waits past the end of a timer period is followed at once by the tick that the
// interrupt controller latched meanwhile, at the same retrace: it makes up for the frame just
// lost. When that frame was lost before the window begins, the window holds its extra tick, so
// the bound is one tick above the frames at either end.
TEST_F(FrameTimerRealTime, TicksNeverOutnumberTheFrames) {
  wait_frames(1);
  const sim::Nanoseconds start = sim::machine_time();
  const std::uint32_t first = frame_count.load();
  wait_frames(40);
  const std::uint32_t ticks = frame_count.load() - first;
  const double frames = double(sim::machine_time() - start) / sim::vga().timing().frame_period_ns();
  EXPECT_LE(ticks, frames + 2.0);
}

}  // namespace

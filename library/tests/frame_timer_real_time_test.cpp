#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "gtest/gtest.h"
#include "library/frame_timer.h"
#include "platform/dpmi.h"
#include "platform/ports.h"
#include "platform/video_bios.h"
#include "sim/core/clock.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "support/wait_bound.h"
#include "test_support/child.h"
#include "test_support/scratch_directory.h"

// wait_frames on the simulated PC in real time: the main line polls memory while the ticks come
// as signals, so these cases count ticks rather than time.

namespace {

constexpr std::uint8_t mode_13h = 0x13;

class FrameTimerRealTime : public testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on({.clock = sim::Clock::Kind::real, .capture_trace = false});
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
  const double half_frame = sim::testing::adapter().timing().frame_period_ns() / 2;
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
// two frames: each read of frame_count, a moment after a return, finds two more ticks than the
// one before. The host's stalls are no time of the machine's, so none moves a tick into another
// iteration.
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
  EXPECT_EQ(previous - first, 2 * iterations);
  EXPECT_EQ(exactly_two, iterations);
}

// One tick per displayed frame: the window begins and ends just after a tick, each at the start
// of a retrace, so the frames it spans are the ticks it counts to a small part of a frame; a
// tick lost or counted twice is a whole frame more or less. The host's stalls are no time of
// the machine's, so none makes a signal late for its retrace.
TEST_F(FrameTimerRealTime, EveryFrameHasOneTick) {
  wait_frames(1);
  const sim::Nanoseconds start = sim::machine_time();
  const std::uint32_t first = frame_count.load();
  wait_frames(40);
  const std::uint32_t ticks = frame_count.load() - first;
  const double frames =
      double(sim::machine_time() - start) / sim::testing::adapter().timing().frame_period_ns();
  EXPECT_NEAR(double(ticks), frames, 0.5);
}

// The frame timer's ticks as the logging handler took them, one a retrace: a tick taken less
// than half a frame after the one before was counted twice, one taken more than one and a half
// frames after it follows a lost frame.
struct TickGaps {
  int doubled = 0;
  int lost = 0;
};

TickGaps tick_gaps(int first, int last) {
  const double frame = sim::testing::adapter().timing().frame_period_ns();
  TickGaps gaps;
  for (int i = first + 1; i < last; ++i) {
    const double apart = double(tick_ends[i] - tick_ends[i - 1]) / frame;
    gaps.doubled += apart < 0.5 ? 1 : 0;
    gaps.lost += apart > 1.5 ? static_cast<int>(apart - 0.5) : 0;
  }
  return gaps;
}

// A shell's busy loop on one processor, for as long as it lives.
class BusyLoop {
 public:
  explicit BusyLoop(int cpu) : shell_({.arguments = {"/bin/sh", "-c", "while :; do :; done"}}) {
    if (shell_.pid() > 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      sched_setaffinity(shell_.pid(), sizeof one, &one);
    }
  }
  bool running() const { return shell_.pid() > 0; }

 private:
  test_support::Child shell_;  // killed when the loop is let go of
};

class FrameTimerUnderLoadRealTime : public FrameTimerRealTime {
 protected:
  void SetUp() override {
    FrameTimerRealTime::SetUp();
    platform::dpmi_set_protected_mode_vector(
        8, {platform::program_code_selector(), &logging_frame_timer_handler});
  }
};

// With a busy loop on its processor the machine's thread has about half of it, in turns of some
// milliseconds: on the host's clock every other tick would come a frame late. On the machine's
// clock the turns are not there, and every retrace gets one tick.
TEST_F(FrameTimerUnderLoadRealTime, ABusyLoopOnTheMachinesProcessorLosesAndDoublesNoFrame) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &allowed)) {
    ++cpu;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  {
    BusyLoop busy(cpu);
    ASSERT_TRUE(busy.running());
    ticks_logged.store(0);
    wait_frames(1);
    const int first = ticks_logged.load();
    constexpr int frames = 40;
    for (int i = 0; i < frames; ++i) {
      wait_frames(1);
    }
    const int last = ticks_logged.load();
    ASSERT_GE(last - first, frames);
    const TickGaps gaps = tick_gaps(first, last);
    EXPECT_EQ(gaps.doubled, 0);
    EXPECT_EQ(gaps.lost, 0);
  }
  sched_setaffinity(0, sizeof allowed, &allowed);
}

// A trace into a pipe that is read slowly: the machine's thread blocks in its writes, for tenths
// of a second at a time, and that time is not the machine's. The main line makes a port access
// of its own about every 20 us, each a trace line of its own, so that the trace is written out
// several times during the frames; every retrace still gets one tick, and the real time that
// passed is more than the machine had by at least the reader's pauses.
TEST(FrameTimerTracedRealTime, ATraceIntoASlowlyReadPipeLosesAndDoublesNoFrame) {
  const test_support::ScratchDirectory scratch;
  const std::string fifo = scratch.file("trace.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  sim::testing::power_on({.clock = sim::Clock::Kind::real, .trace_path = fifo.c_str()});
  fcntl(reader, F_SETFL, 0);
  // 64 KB, then a pause of 100 ms, until the trace ends.
  pthread_t reading{};
  sigset_t all;
  sigfillset(&all);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &all, &before);
  ASSERT_EQ(pthread_create(
                &reading, nullptr,
                [](void* fd) -> void* {
                  static char chunk[65536];
                  while (read(*static_cast<int*>(fd), chunk, sizeof chunk) > 0) {
                    const timespec pause{.tv_sec = 0, .tv_nsec = 100'000'000};
                    nanosleep(&pause, nullptr);
                  }
                  return nullptr;
                },
                const_cast<int*>(&reader)),
            0);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);

  platform::bios_set_video_mode(mode_13h);
  install_frame_timer();
  drivers_test::bound_wait(60);
  platform::dpmi_set_protected_mode_vector(
      8, {platform::program_code_selector(), &logging_frame_timer_handler});
  ticks_logged.store(0);
  wait_frames(1);
  const int first = ticks_logged.load();
  const sim::Nanoseconds machine_before = sim::machine_time();
  const sim::Nanoseconds real_before = sim::machine().clock.real_time();
  constexpr int frames = 60;
  std::uint8_t value = 0;
  while (ticks_logged.load() < first + frames) {
    platform::out_byte(0x80, value++);  // the POST diagnostic port, which nothing decodes
    const sim::Nanoseconds until = sim::machine_time() + 20'000;
    while (sim::machine_time() < until) {
    }
  }
  const int last = ticks_logged.load();
  const sim::Nanoseconds machine_spent = sim::machine_time() - machine_before;
  const sim::Nanoseconds real_spent = sim::machine().clock.real_time() - real_before;
  drivers_test::clear_wait_bound();
  remove_frame_timer();
  sim::testing::power_on();  // the trace written out to its end and closed
  pthread_join(reading, nullptr);
  close(reader);

  const TickGaps gaps = tick_gaps(first, last);
  EXPECT_EQ(gaps.doubled, 0);
  EXPECT_EQ(gaps.lost, 0);
  EXPECT_GE(real_spent - machine_spent, 200'000'000) << "the trace's writes never blocked";
}

}  // namespace

// Channel 0 of the 8254 on the machine's clock: its periods, its restarts, and its ticks
// delivered as IRQ 0.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dpmi.h"
#include "platform/ports.h"
#include "sim/core/cpu.h"
#include "sim/testing/testing.h"
#include "test_support/bounded_wait.h"

namespace {

namespace testing_sim = sim::testing;
using sim::Nanoseconds;

// The time of tick n of a period of `clocks` input clocks that started at `start`: exact, in
// integers, as the 8254 counts its 1,193,182 Hz input.
Nanoseconds tick_time(Nanoseconds start, std::uint64_t n, std::uint64_t clocks) {
  const unsigned __int128 ns = static_cast<unsigned __int128>(n * clocks) * 1'000'000'000u;
  return start + static_cast<Nanoseconds>(ns / 1'193'182u);
}

std::vector<Nanoseconds> tick_times;

void recording_handler() {
  tick_times.push_back(sim::machine_time());
  platform::out_byte(0x20, 0x20);
}

class Timer : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_sim::power_on();
    tick_times.clear();
    tick_times.reserve(4096);
    platform::dpmi_set_protected_mode_vector(
        8, {.selector = platform::program_code_selector(), .entry = recording_handler});
  }

  // Control word 0x34 and the count, low byte first: returns the time the count took effect,
  // that of the high byte's write.
  static Nanoseconds restart(std::uint16_t count) {
    platform::out_byte(0x43, 0x34);
    platform::out_byte(0x40, static_cast<std::uint8_t>(count));
    const Nanoseconds written = sim::machine_time();
    platform::out_byte(0x40, static_cast<std::uint8_t>(count >> 8));
    return written;
  }
};

TEST_F(Timer, PowersOnAtCount65536WithTheSystemHandlerCountingTicks) {
  testing_sim::power_on();
  EXPECT_EQ(testing_sim::timer_state().reload_clocks, 65536u);
  testing_sim::step(10 * sim::nanoseconds_per_second);
  // 18.2065 ticks a second.
  EXPECT_EQ(testing_sim::bios_tick_count(), 182u);
  EXPECT_EQ(testing_sim::pic_registers().isr, 0);
}

struct PeriodCase {
  std::uint16_t count;
  std::uint64_t clocks;
};

class TimerPeriod : public Timer, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(TimerPeriod, TicksFallExactlyOnThePeriodWithoutDrift) {
  const PeriodCase c = GetParam();
  // The count is written with the clock at a time that is no multiple of anything.
  testing_sim::step(12'345'678);
  const Nanoseconds start = restart(c.count);
  testing_sim::step_to(tick_time(start, 2000, c.clocks));
  ASSERT_EQ(tick_times.size(), 2000u);
  for (std::uint64_t n : {1u, 2u, 3u, 1000u, 2000u}) {
    EXPECT_EQ(tick_times[n - 1], tick_time(start, n, c.clocks)) << "tick " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, TimerPeriod,
                         ::testing::Values(PeriodCase{16345, 16345},  // the frame timer's count
                                           PeriodCase{0, 65536},      // 0 stands for 65536
                                           PeriodCase{2, 2}),
                         [](const auto& info) {
                           return "count_" + std::to_string(info.param.count);
                         });

TEST_F(Timer, ControlWordAndCountRestartTheCountAtOnce) {
  const Nanoseconds first = restart(16345);
  testing_sim::step_to(tick_time(first, 1, 16345) + 5'000'000);  // half-way into period 2
  ASSERT_EQ(tick_times.size(), 1u);
  const Nanoseconds second = restart(16345);
  testing_sim::step_to(tick_time(second, 1, 16345));
  ASSERT_EQ(tick_times.size(), 2u);
  EXPECT_EQ(tick_times[1], tick_time(second, 1, 16345));
}

TEST_F(Timer, TickDueWhenTheTimerIsReprogrammedIsNotLost) {
  const Nanoseconds start = restart(16345);
  {
    testing_sim::LongInstruction instruction;  // the tick falls inside a longer instruction
    sim::machine().clock.advance_to(tick_time(start, 1, 16345) + 500);
    restart(16345);
  }
  EXPECT_EQ(tick_times.size(), 1u);
}

TEST_F(Timer, NoTickBetweenTheControlWordAndTheCount) {
  restart(1000);
  platform::out_byte(0x43, 0x34);
  testing_sim::step(sim::nanoseconds_per_second);
  EXPECT_TRUE(tick_times.empty());
  EXPECT_FALSE(testing_sim::timer_state().counting);
}

TEST_F(Timer, CountWithoutControlWordTakesEffectAtTheEndOfThePeriod) {
  const Nanoseconds start = restart(16345);
  testing_sim::step(1'000'000);
  platform::out_byte(0x40, 0x00);  // 8192 = 0x2000, low byte then high byte
  platform::out_byte(0x40, 0x20);
  const Nanoseconds end_of_period = tick_time(start, 1, 16345);
  testing_sim::step_to(tick_time(end_of_period, 2, 8192));
  ASSERT_EQ(tick_times.size(), 3u);
  EXPECT_EQ(tick_times[0], end_of_period);
  EXPECT_EQ(tick_times[1], tick_time(end_of_period, 1, 8192));
  EXPECT_EQ(tick_times[2], tick_time(end_of_period, 2, 8192));
}

TEST_F(Timer, LatchedCountReadsDownFromTheReloadValue) {
  const Nanoseconds start = restart(16345);
  testing_sim::step_to(start + sim::IntervalTimer::clocks_to_ns(1000) + 100);
  platform::out_byte(0x43, 0x00);  // counter latch, channel 0
  const std::uint8_t low = platform::in_byte(0x40);
  const std::uint8_t high = platform::in_byte(0x40);
  EXPECT_EQ(low | high << 8, 16345 - 1000);
}

TEST_F(Timer, UnknownPortsReadFFAndIgnoreWrites) {
  for (std::uint16_t port : {0x41, 0x42, 0x80, 0x3B0, 0xFFFF}) {
    platform::out_byte(port, 0x5A);
    EXPECT_EQ(platform::in_byte(port), 0xFF) << port;
  }
  for (int value = 0; value < 256; ++value) {
    platform::out_byte(0x43, static_cast<std::uint8_t>(value));
    platform::out_byte(0x40, static_cast<std::uint8_t>(value));
    platform::out_byte(0x20, static_cast<std::uint8_t>(value));
    platform::out_byte(0x61, static_cast<std::uint8_t>(value));
  }
  platform::out_byte(0x21, 0xB8);
  restart(16345);
  testing_sim::step(100'000'000);
  EXPECT_GE(tick_times.size(), 1u);
}

void slow_handler() {
  tick_times.push_back(sim::machine_time());
  for (int i = 0; i < 3; ++i) {
    platform::in_byte(0x61);
  }
  platform::out_byte(0x20, 0x20);
}

TEST_F(Timer, HandlerLongerThanThePeriodLeavesTheMainLineOneOperationEachTime) {
  platform::dpmi_set_protected_mode_vector(
      8, {.selector = platform::program_code_selector(), .entry = slow_handler});
  restart(2);  // 1.7 us; the handler takes 4
  tick_times.clear();
  for (int i = 0; i < 100; ++i) {
    platform::in_byte(0x21);
  }
  EXPECT_EQ(tick_times.size(), 100u);
  testing_sim::step(1'000'000);
  EXPECT_GE(tick_times.size(), 100u + 1'000'000 / 5'000);
}

// Real time: machine time is made of the operations, so the ticks fall exactly where they do on
// the stepped clock, however the host runs the program. The main line here waits in a loop of
// its own, which the spin check finds; each tick is then taken at its own time.
std::atomic<int> real_ticks{0};
std::vector<Nanoseconds> real_tick_times;
void counting_handler() {
  real_tick_times.push_back(sim::machine_time());
  real_ticks.store(real_ticks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  platform::out_byte(0x20, 0x20);
}

TEST(TimerRealTime, TicksComeAtThePeriodOfTheCount) {
  const sim::Speed unpaced{.unpaced = true};
  for (const std::uint16_t count : {std::uint16_t{16345}, std::uint16_t{0}}) {
    testing_sim::power_on({.clock = sim::Clock::Kind::real, .speed = &unpaced});
    platform::dpmi_set_protected_mode_vector(
        8, {.selector = platform::program_code_selector(), .entry = counting_handler});
    real_tick_times.clear();
    real_tick_times.reserve(16);
    platform::out_byte(0x43, 0x34);
    platform::out_byte(0x40, static_cast<std::uint8_t>(count));
    const Nanoseconds start = sim::machine_time();  // the high byte's write starts the count
    platform::out_byte(0x40, static_cast<std::uint8_t>(count >> 8));
    real_ticks.store(0);
    test_support::wait_until([] { return real_ticks.load(std::memory_order_relaxed) >= 8; }, 10'000,
                             [] {});
    const std::vector<Nanoseconds> times = real_tick_times;
    testing_sim::power_on();
    ASSERT_EQ(times.size(), 8u) << "count " << count;
    for (std::uint64_t n = 1; n <= 8; ++n) {
      EXPECT_EQ(times[n - 1], tick_time(start, n, count == 0 ? 65536 : count))
          << "count " << count << " tick " << n;
    }
  }
}

// A handler longer than the period, over a main line that spins in a loop of its own (no
// platform operation): the timer is due again whenever the handler returns, and the request
// waits for the main line, which makes no operation; the spin check finds it, and the next run
// comes. The main line makes progress between every two runs, each run begins at the machine
// time the one before returned at, and the requests never stop being taken.
constexpr int back_to_back_runs = 40;
volatile std::uint64_t loop_spins = 0;
std::uint64_t spins_at_entry[back_to_back_runs];
std::uint64_t spins_at_return[back_to_back_runs];
Nanoseconds entered_at[back_to_back_runs];
Nanoseconds returned_at[back_to_back_runs];
std::atomic<int> long_runs{0};
void long_handler() {
  const int run = long_runs.load(std::memory_order_relaxed);
  if (run < back_to_back_runs) {
    spins_at_entry[run] = loop_spins;
    entered_at[run] = sim::machine_time();
  }
  for (int i = 0; i < 49; ++i) {
    platform::in_byte(0x61);  // 49 I/O cycles and the end of interrupt: 50 us
  }
  if (run < back_to_back_runs) {
    spins_at_return[run] = loop_spins;
  }
  long_runs.store(run + 1, std::memory_order_relaxed);
  platform::out_byte(0x20, 0x20);
  if (run < back_to_back_runs) {
    returned_at[run] = sim::machine_time();
  }
}

TEST(TimerRealTime, HandlerLongerThanThePeriodOverALoopOfItsOwnLeavesTheMainLineAMomentEachTime) {
  const sim::Speed unpaced{.unpaced = true};
  testing_sim::power_on({.clock = sim::Clock::Kind::real, .speed = &unpaced});
  platform::dpmi_set_protected_mode_vector(
      8, {.selector = platform::program_code_selector(), .entry = long_handler});
  long_runs.store(0);
  platform::out_byte(0x43, 0x34);
  platform::out_byte(0x40, 2);  // 1.7 us: the tick is always due again when the handler returns
  platform::out_byte(0x40, 0);
  // Bounded on the host's clock, so that a machine which stops taking the timer fails the test
  // in seconds instead of holding it: 40 spin checks of 20 ms of processor time are 0.8 s.
  test_support::wait_until(
      [] { return long_runs.load(std::memory_order_relaxed) >= back_to_back_runs; }, 10'000,
      [] { loop_spins = loop_spins + 1; });
  testing_sim::power_on();
  ASSERT_GE(long_runs.load(), back_to_back_runs) << "the timer's requests stopped being taken";
  for (int run = 1; run < back_to_back_runs; ++run) {
    EXPECT_GT(spins_at_entry[run], spins_at_return[run - 1]) << "run " << run;
    EXPECT_EQ(entered_at[run], returned_at[run - 1]) << "run " << run;
  }
}

TEST(TimerRealTime, TinyCountSlowsTheMainLineButNeverStopsIt) {
  testing_sim::power_on({.clock = sim::Clock::Kind::real});
  platform::out_byte(0x43, 0x34);
  platform::out_byte(0x40, 2);  // 1.7 us, shorter than a handler run
  platform::out_byte(0x40, 0);
  for (int i = 0; i < 20000; ++i) {
    platform::in_byte(0x61);
  }
  EXPECT_GT(testing_sim::bios_tick_count(), 0u);
  testing_sim::power_on();
}

}  // namespace

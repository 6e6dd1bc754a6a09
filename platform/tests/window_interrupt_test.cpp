// A window access is one instruction: an interrupt that comes during it is held and served when
// it ends. Most timer ticks of a measured pass land inside an access, so this is the path most
// handler runs take. An access counts itself as it begins, so the spin check, the one signal that
// runs a handler, finds it made and never takes the main line inside it for one that spins.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "platform/dpmi.h"
#include "platform/ports.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "sim/core/bus.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "sim/vga/vga.h"

namespace {

namespace testing_sim = sim::testing;

std::atomic<int> ticks{0};
// The store loops below store its number at each store's offset, so that the handler can see
// whether the last store the window counted is in memory: an access it broke into would show
// counted but not made.
constexpr std::uint32_t window_words = platform::video_window_size / 4;
std::atomic<bool> watch_stores{false};
std::uint64_t watched_from = 0;
std::atomic<bool> saw_access_half_done{false};

std::uint32_t word_at(std::uint32_t offset) {
  std::uint32_t word = 0;
  for (unsigned plane = 0; plane < 4; ++plane) {
    word |= std::uint32_t{sim::testing::adapter().memory().plane_byte(plane, offset)}
            << (8 * plane);
  }
  return word;
}

void counting_timer_handler() {
  ticks.store(ticks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  if (watch_stores.load(std::memory_order_relaxed)) {
    const std::uint64_t made = sim::testing::adapter().window_stores() - watched_from;
    const auto last = static_cast<std::uint32_t>(made - 1);
    if (made != 0 && word_at(4 * (last % window_words)) != last + 1) {
      saw_access_half_done.store(true, std::memory_order_relaxed);
    }
  }
  platform::out_byte(0x20, 0x20);
}

// Stores `count` words from the window's start on, word i holding i + 1, watched by the handler.
void watched_stores(std::uint64_t count) {
  watched_from = sim::testing::adapter().window_stores();
  watch_stores.store(true);
  for (std::uint64_t i = 0; i < count; ++i) {
    platform::window_store32(platform::video_window_base + 4 * (i % window_words),
                             static_cast<std::uint32_t>(i + 1));
  }
  watch_stores.store(false);
}

void start_timer(std::uint8_t low, std::uint8_t high) {
  platform::dpmi_set_protected_mode_vector(
      8, {platform::program_code_selector(), &counting_timer_handler});
  platform::out_byte(0x43, 0x34);
  platform::out_byte(0x40, low);
  platform::out_byte(0x40, high);
}

class WindowInterrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    ticks.store(0);
    saw_access_half_done.store(false);
  }
  void TearDown() override { testing_sim::power_on(); }
};

TEST_F(WindowInterrupts, SignalInsideAnAccessIsServedAtItsEnd) {
  testing_sim::power_on();
  platform::bios_set_video_mode(0x13);
  start_timer(0xD9, 0x3F);
  testing_sim::step_to(testing_sim::next_timer_edge() - 2 * testing_sim::port_access_ns);
  platform::in_byte(0x61);
  testing_sim::spin_check();  // the main line made an instruction since the check before
  const int before = ticks.load();
  const std::uint64_t deferred_before = testing_sim::deliveries().deferred;
  const std::uint64_t stores_before = sim::testing::adapter().window_stores();

  sim::cpu::InstructionSequence& stores = sim::machine().vga.window().store_count();
  sim::cpu::begin_access(stores);
  sim::machine().clock.advance(2 * testing_sim::port_access_ns);
  // The check lands inside the access, the first instruction since the check before.
  testing_sim::spin_check();
  EXPECT_EQ(ticks.load(), before);
  sim::cpu::end_access();

  EXPECT_EQ(ticks.load(), before + 1);
  EXPECT_EQ(testing_sim::deliveries().deferred, deferred_before + 1);
  EXPECT_EQ(sim::testing::adapter().window_stores(), stores_before + 1);
}

// The check that finds no instruction since the check before takes the main line to spin in a
// loop of its own, and runs the handler from the signal.
TEST_F(WindowInterrupts, ASpinCheckAfterNoInstructionRunsTheHandlerFromTheSignal) {
  testing_sim::power_on();
  platform::bios_set_video_mode(0x13);
  start_timer(0xD9, 0x3F);
  platform::window_store32(platform::video_window_base, 0);
  testing_sim::spin_check();
  const int before = ticks.load();
  const std::uint64_t from_signal_before = testing_sim::deliveries().from_signal;
  testing_sim::spin_check();
  EXPECT_EQ(ticks.load(), before + 1);
  EXPECT_EQ(testing_sim::deliveries().from_signal, from_signal_before + 1);
}

using WindowInterruptsRealTime = WindowInterrupts;

// Real time: a kernel's loop of window stores over many frames, on the local bus (under `host`
// a window access takes no machine time, and a loop of them alone never reaches a tick). Every
// tick is served, none inside an access, and the window counts every store.
TEST_F(WindowInterruptsRealTime, TicksDuringAStoreLoopAreServedBetweenAccesses) {
  testing_sim::power_on({.clock = sim::Clock::Kind::real, .machine = "vlb"});
  platform::bios_set_video_mode(0x13);
  start_timer(0x9C, 0x2E);  // 11932 clocks: 10 ms
  const std::uint64_t stores_before = sim::testing::adapter().window_stores();
  std::uint64_t stores = 0;
  // At least 20 ticks; the loop stops on the count, so a slow or loaded machine only takes longer.
  while (ticks.load(std::memory_order_relaxed) < 20) {
    watched_stores(window_words);
    stores += window_words;
  }
  EXPECT_EQ(sim::testing::adapter().window_stores(), stores_before + stores);
  EXPECT_FALSE(saw_access_half_done.load());
  EXPECT_GT(testing_sim::deliveries().deferred, 0u) << "no tick landed inside an access";
}

// Real time, on the 8-bit ISA bus: a store takes 2.88 us, nearly all of it waiting for the bus,
// so the timer's signals come during the wait. Each is held until its store ends, and the loop
// takes at least its stores' bus time: a pass can only take longer, never less.
TEST_F(WindowInterruptsRealTime,
       ATickDuringABusWaitIsHeldToTheStoreEndAndNoStoreIsFasterThanTheBus) {
  testing_sim::power_on({.clock = sim::Clock::Kind::real, .machine = "isa8"});
  platform::bios_set_video_mode(0x13);
  start_timer(0x9C, 0x2E);  // 11932 clocks: 10 ms
  ticks.store(0);
  const std::uint64_t deferred_before = testing_sim::deliveries().deferred;

  constexpr std::uint32_t stores = 20'000;  // 57.6 ms of bus time: five ticks or more
  const sim::Nanoseconds start = sim::machine_time();
  watched_stores(stores);
  const sim::Nanoseconds elapsed = sim::machine_time() - start;

  // Machine time is made of the accesses: exactly their bus time, and the handlers' port cycles.
  EXPECT_GE(elapsed, sim::Nanoseconds{stores} * 2880);
  EXPECT_GE(ticks.load(), 4);
  EXPECT_GT(testing_sim::deliveries().deferred, deferred_before)
      << "no tick came during a store's wait for the bus";
  EXPECT_FALSE(saw_access_half_done.load());
}

}  // namespace

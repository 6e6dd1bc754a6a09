// Interrupt delivery: the interrupt flag, the 8259A's priorities and end of interrupt, and the
// two ways a handler is started (inside the signal handler, or deferred to the end of an
// operation of the main line).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "keyboard_ports.h"
#include "platform/dpmi.h"
#include "platform/interrupt_flag.h"
#include "platform/ports.h"
#include "sim/core/clock.h"
#include "sim/core/cpu.h"
#include "sim/testing/testing.h"
#include "test_support/bounded_wait.h"
#include "test_support/child_process.h"

namespace {

namespace testing_sim = sim::testing;
using sim::Nanoseconds;

constexpr std::uint16_t pic_command = 0x20;
constexpr std::uint16_t pic_mask = 0x21;
constexpr std::uint8_t eoi = 0x20;

// What the handlers saw, in order: 'T' for a timer entry, 'K' for a keyboard one.
std::vector<char> entries;
int depth = 0;
int deepest = 0;
bool send_timer_eoi = true;
bool send_keyboard_eoi = true;

void enter() {
  ++depth;
  deepest = depth > deepest ? depth : deepest;
}

void timer_handler() {
  enter();
  entries.push_back('T');
  if (send_timer_eoi) {
    platform::out_byte(pic_command, eoi);
  }
  --depth;
}

void keyboard_handler() {
  enter();
  entries.push_back('K');
  platform::in_byte(keyboard::data_port);
  keyboard::acknowledge();
  if (send_keyboard_eoi) {
    platform::out_byte(pic_command, eoi);
  }
  --depth;
}

platform::HandlerAddress program_handler(platform::InterruptEntry entry) {
  return {.selector = platform::program_code_selector(), .entry = entry};
}

class Interrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_sim::power_on();
    entries.clear();
    entries.reserve(1024);
    depth = 0;
    deepest = 0;
    send_timer_eoi = true;
    send_keyboard_eoi = true;
    platform::dpmi_set_protected_mode_vector(8, program_handler(timer_handler));
    platform::dpmi_set_protected_mode_vector(9, program_handler(keyboard_handler));
  }

  // Steps to just after the next timer edge.
  static void step_past_next_tick() { testing_sim::step_to(testing_sim::next_timer_edge()); }
};

TEST_F(Interrupts, TimerAndKeyboardHandlersRunOnVectors8And9) {
  step_past_next_tick();
  testing_sim::inject_keyboard_byte(0x1E);
  EXPECT_EQ(entries, (std::vector<char>{'T', 'K'}));
  EXPECT_EQ(testing_sim::pic_registers().isr, 0);
}

TEST_F(Interrupts, RequestHeldWhileDisabledArrivesOnceRightAfterEnable) {
  platform::disable_interrupts();
  for (int i = 0; i < 3; ++i) {
    step_past_next_tick();
  }
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(testing_sim::pic_registers().irr & 0x01, 0x01);

  platform::enable_interrupts();
  EXPECT_EQ(entries, std::vector<char>{'T'});  // once, not once per tick that passed
  platform::in_byte(pic_mask);
  platform::disable_interrupts();
  platform::enable_interrupts();
  EXPECT_EQ(entries, std::vector<char>{'T'});
}

TEST_F(Interrupts, TimerComesBeforeKeyboardWhenBothAreWaiting) {
  platform::disable_interrupts();
  testing_sim::inject_keyboard_byte(0x1E);
  step_past_next_tick();
  platform::enable_interrupts();
  EXPECT_EQ(entries, (std::vector<char>{'T', 'K'}));
}

TEST_F(Interrupts, LineInServiceWaitsForItsEndOfInterrupt) {
  send_timer_eoi = false;
  step_past_next_tick();
  step_past_next_tick();
  testing_sim::inject_keyboard_byte(0x1E);
  // IRQ 0 in service holds back itself and the lower-priority keyboard.
  EXPECT_EQ(entries, std::vector<char>{'T'});
  EXPECT_EQ(testing_sim::pic_registers().isr, 0x01);
  EXPECT_EQ(testing_sim::pic_registers().irr, 0x03);

  send_timer_eoi = true;
  platform::out_byte(pic_command, eoi);  // the main line ends it
  EXPECT_EQ(entries, (std::vector<char>{'T', 'T', 'K'}));
}

TEST_F(Interrupts, KeyboardWithoutEndOfInterruptStillLetsTheTimerIn) {
  send_keyboard_eoi = false;
  testing_sim::inject_keyboard_bytes({0x1E, 0x9E});
  step_past_next_tick();
  step_past_next_tick();
  EXPECT_EQ(entries, (std::vector<char>{'K', 'T', 'T'}));
  EXPECT_EQ(testing_sim::pic_registers().isr, 0x02);
}

TEST_F(Interrupts, ForgottenEndOfInterruptStopsTheLineWithoutHangingTheMachine) {
  send_timer_eoi = false;
  testing_sim::step(sim::nanoseconds_per_second);  // about 18 ticks
  EXPECT_EQ(entries, std::vector<char>{'T'});
  EXPECT_GE(testing_sim::timer_state().edges, 18u);
}

TEST_F(Interrupts, MaskedLineIsHeldUntilUnmasked) {
  platform::out_byte(pic_mask, 0xFF);
  EXPECT_EQ(platform::in_byte(pic_mask), 0xFF);
  step_past_next_tick();
  EXPECT_TRUE(entries.empty());
  platform::out_byte(pic_mask, 0xFE);
  EXPECT_EQ(entries, std::vector<char>{'T'});
}

TEST_F(Interrupts, CommandPortReadsTheRequestOrInServiceRegister) {
  send_timer_eoi = false;
  step_past_next_tick();
  step_past_next_tick();
  platform::out_byte(pic_command, 0x0B);  // OCW3: read ISR
  EXPECT_EQ(platform::in_byte(pic_command), 0x01);
  platform::out_byte(pic_command, 0x0A);  // OCW3: read IRR
  EXPECT_EQ(platform::in_byte(pic_command), 0x01);
  platform::out_byte(pic_command, 0x61);  // specific EOI for level 1: not the one in service
  EXPECT_EQ(testing_sim::pic_registers().isr, 0x01);
  send_timer_eoi = true;
  platform::out_byte(pic_command, 0x60);  // specific EOI for level 0
  EXPECT_EQ(entries, (std::vector<char>{'T', 'T'}));
}

TEST_F(Interrupts, InitialisationSequenceClearsTheMaskAndTakesItsWords) {
  platform::out_byte(pic_command, 0x11);  // ICW1: edge, cascade, ICW4 needed
  platform::out_byte(pic_mask, 0x08);     // ICW2: vector base
  platform::out_byte(pic_mask, 0x04);     // ICW3: slave on IR2
  platform::out_byte(pic_mask, 0x01);     // ICW4: 8086 mode
  EXPECT_EQ(platform::in_byte(pic_mask), 0x00);
  platform::out_byte(pic_mask, 0xFD);  // OCW1: only the keyboard
  EXPECT_EQ(platform::in_byte(pic_mask), 0xFD);
  step_past_next_tick();
  testing_sim::inject_keyboard_byte(0x1E);
  EXPECT_EQ(entries, std::vector<char>{'K'});
}

// A handler that takes longer than the timer period: the ticks that pass meanwhile are one
// request, served once after its return, never inside it.
bool slow_first_run = true;
void slow_timer_handler() {
  enter();
  entries.push_back('T');
  if (slow_first_run) {
    slow_first_run = false;
    for (int i = 0; i < 300; ++i) {
      platform::in_byte(0x61);  // 300 bus cycles of a microsecond: three periods of 84 us
    }
    // A signal that arrives now, late, while this handler runs on the main line.
    testing_sim::spin_check_finds_the_main_line_spinning();
  }
  platform::out_byte(pic_command, eoi);
  --depth;
}

TEST_F(Interrupts, HandlersNeverNestAndTicksPassedDuringOneAreOneRequest) {
  slow_first_run = true;
  platform::dpmi_set_protected_mode_vector(8, program_handler(slow_timer_handler));
  platform::out_byte(0x43, 0x34);
  platform::out_byte(0x40, 100);  // 100 clocks: 83.8 us
  platform::out_byte(0x40, 0);
  step_past_next_tick();
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(entries, (std::vector<char>{'T', 'T'}));
  EXPECT_GE(testing_sim::timer_state().edges, 4u);
}

TEST_F(Interrupts, RequestDuringAnOperationIsServedAtItsEnd) {
  const Nanoseconds edge = testing_sim::next_timer_edge();
  {
    sim::cpu::Instruction instruction{sim::machine().processor};
    sim::machine().clock.advance_to(edge);
    // The check lands inside the operation.
    testing_sim::spin_check_finds_the_main_line_spinning();
    EXPECT_TRUE(entries.empty());
  }
  EXPECT_EQ(entries, std::vector<char>{'T'});
  EXPECT_EQ(testing_sim::deliveries().deferred, 1u);
}

// Real time: a main line in a loop of its own is found by the spin check, which breaks into it
// wherever it is.

std::atomic<int> real_ticks{0};
void counting_timer_handler() {
  real_ticks.store(real_ticks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  platform::out_byte(pic_command, eoi);
}

class InterruptsRealTime : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_sim::power_on({.clock = sim::Clock::Kind::real});
    real_ticks.store(0);
    platform::dpmi_set_protected_mode_vector(8, program_handler(counting_timer_handler));
    platform::out_byte(0x43, 0x34);
    platform::out_byte(0x40, 0xD9);  // 16345 clocks: 13.7 ms
    platform::out_byte(0x40, 0x3F);
  }
  void TearDown() override { testing_sim::power_on(); }

  // Waits, without any platform operation, until `done` holds; false after a few seconds,
  // which no machine, however loaded, takes for a 13.7 ms period.
  template <typename Done>
  static bool spin_until(Done done) {
    return test_support::wait_until(done, 10'000, [] {});
  }
};

TEST_F(InterruptsRealTime, SignalRunsTheHandlerInsideThePlainMainLine) {
  ASSERT_TRUE(spin_until([] { return real_ticks.load(std::memory_order_relaxed) >= 3; }));
  EXPECT_GE(testing_sim::deliveries().from_signal, 1u);
}

// A tick that comes due inside an instruction (the port accesses inside it move machine time
// past the edge) is taken at its end, on the main line, and not before.
TEST_F(InterruptsRealTime, TickDueDuringAnOperationIsTakenAtItsEnd) {
  const int before = real_ticks.load();
  const std::uint64_t deferred_before = testing_sim::deliveries().deferred;
  {
    testing_sim::LongInstruction instruction;
    const Nanoseconds edge = testing_sim::next_timer_edge();
    while (sim::machine_time() < edge) {
      platform::in_byte(0x61);
    }
    EXPECT_EQ(real_ticks.load(), before);
  }
  EXPECT_EQ(real_ticks.load(), before + 1);
  EXPECT_EQ(testing_sim::deliveries().deferred, deferred_before + 1);
}

TEST_F(InterruptsRealTime, DisabledInterruptsHoldTheTickUntilEnable) {
  platform::disable_interrupts();
  const int before = real_ticks.load();
  const std::uint64_t deferred_before = testing_sim::deliveries().deferred;
  ASSERT_TRUE(spin_until([] { return (testing_sim::pic_registers().irr & 1) != 0; }));
  EXPECT_EQ(real_ticks.load(), before);
  platform::enable_interrupts();
  EXPECT_GE(real_ticks.load(), before + 1);
  EXPECT_EQ(testing_sim::deliveries().deferred, deferred_before + 1);  // at the STI itself
}

TEST_F(InterruptsRealTime, ForkedChildHasATimerOfItsOwn) {
  const pid_t child = fork();
  if (child == 0) {
    const int before = real_ticks.load();
    std::_Exit(spin_until([&] { return real_ticks.load() >= before + 3; }) ? 0 : 1);
  }
  // The child gives up after 10 s of spinning; the bound is for one that cannot even do that.
  const std::optional<int> status = test_support::wait_for_exit(child, 20);
  ASSERT_TRUE(status.has_value()) << "the child did not end";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace

namespace {

// An HLT with interrupts disabled cannot be ended by the request it leaves pending: each one
// runs machine time on to the timer's next edge, as the first did, rather than return at once
// and let a loop around it spin the host's processor; the program is told once.
TEST(HaltWithInterruptsDisabled, EachHaltRunsToTheTimersNextEdgeAndIsSaidOnce) {
  testing_sim::power_on();
  platform::disable_interrupts();
  ::testing::internal::CaptureStderr();
  for (int halt = 0; halt < 4; ++halt) {
    SCOPED_TRACE("halt " + std::to_string(halt));
    const Nanoseconds edge = testing_sim::next_timer_edge();
    platform::wait_for_interrupt();
    EXPECT_GE(sim::machine_time(), edge);
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "blitmark: the program halts with interrupts disabled (HLT after a CLI, or in a "
            "handler), where no interrupt can end the wait; each halt lasts to the timer's next "
            "tick\n");
  EXPECT_EQ(testing_sim::deliveries().by_line[0], 0u);  // held, as ever
  platform::enable_interrupts();
  EXPECT_EQ(testing_sim::deliveries().by_line[0], 1u);
}

}  // namespace

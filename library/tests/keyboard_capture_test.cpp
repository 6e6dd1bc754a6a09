#include "library/keyboard_capture.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "library/key_events.h"
#include "platform/dpmi.h"
#include "sim/testing/testing.h"
#include "support/drivers_keys.h"

// keyboard_handler on the simulated PC's keyboard interrupt: bytes typed into the keyboard
// controller, IRQ 1 for each, on the stepped clock.

namespace {

using drivers_test::type;

constexpr std::uint8_t escape_down = 0x01;
constexpr std::uint8_t escape_up = 0x81;

class KeyboardCaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on({.clock = sim::Clock::Kind::stepped, .capture_trace = false});
    install_keyboard();
    flush_keys();
    escape_pressed.store(0);
  }
  void TearDown() override { remove_keyboard(); }

  // The bytes waiting in the ring, oldest first, without taking them.
  static std::vector<std::uint8_t> waiting_bytes() {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < scan_count.load(); ++i) {
      bytes.push_back(scan_ring[(scan_tail.load() + i) % scan_ring_size].load());
    }
    return bytes;
  }

  static std::uint8_t take_byte() {
    std::uint8_t code = 0;
    std::uint8_t pressed = 0;
    next_scan_code(code, pressed);
    return static_cast<std::uint8_t>(code | (pressed != 0 ? 0 : 0x80));
  }
};

TEST_F(KeyboardCaptureTest, InstallSavesVector9AndRemovePutsItBack) {
  remove_keyboard();
  const platform::HandlerAddress system = sim::testing::vector(9);
  install_keyboard();
  EXPECT_EQ(previous_keyboard_vector, system);
  EXPECT_EQ(sim::testing::vector(9),
            (platform::HandlerAddress{platform::program_code_selector(), &keyboard_handler}));
  remove_keyboard();
  EXPECT_EQ(sim::testing::vector(9), system);
  install_keyboard();
}

TEST_F(KeyboardCaptureTest, StoresEveryByteUntranslatedPrefixesIncluded) {
  const std::vector<std::uint8_t> bytes = {0x1E, 0xE0, 0x48, 0xE1, 0x1D, 0x45, 0x9E, 0x00, 0xFF};
  type(bytes);
  EXPECT_EQ(waiting_bytes(), bytes);
  EXPECT_EQ(scan_count.load(), bytes.size());
  EXPECT_EQ(escape_pressed.load(), 0);
}

// Per byte: the data port first, then the acknowledge pulse on port B, the end of interrupt
// last, and never a call to the system's handler.
TEST_F(KeyboardCaptureTest, ReadsAcknowledgesAndEndsTheInterruptForEachByte) {
  sim::testing::power_on({.clock = sim::Clock::Kind::stepped, .capture_trace = true});
  install_keyboard();
  sim::testing::take_trace();
  type({0x1E});
  const std::vector<std::string> events = sim::testing::take_trace_events();
  ASSERT_EQ(events.size(), 7u);
  // Port B reads as last written, with the refresh toggle (bit 4) as the machine time has it;
  // the handler writes back what it read, with bit 7 set and then as read.
  const std::uint8_t port_b = sim::testing::keyboard_state().port_b;
  unsigned read_value = 0;
  ASSERT_EQ(std::sscanf(events[2].c_str(), "in 0x61 0x%x 8", &read_value), 1) << events[2];
  EXPECT_EQ(read_value & ~0x10u, port_b);
  char pulse[40] = {};
  char restore[40] = {};
  std::snprintf(pulse, sizeof pulse, "out 0x61 0x%02x 8", read_value | 0x80);
  std::snprintf(restore, sizeof restore, "out 0x61 0x%02x 8", read_value);
  EXPECT_EQ(events, (std::vector<std::string>{"irq 1 enter", "in 0x60 0x1e 8", events[2], pulse,
                                              restore, "out 0x20 0x20 8", "irq 1 return"}));
}

TEST_F(KeyboardCaptureTest, OnlyEscapeDownSetsTheFlag) {
  type({escape_up, 0x1E, 0x9E});
  EXPECT_EQ(escape_pressed.load(), 0);
  type({escape_down, escape_up});
  EXPECT_EQ(escape_pressed.load(), 1);
  EXPECT_EQ(waiting_bytes(),
            (std::vector<std::uint8_t>{escape_up, 0x1E, 0x9E, escape_down, escape_up}));
}

TEST_F(KeyboardCaptureTest, EscapeHitReportsOnceForAnyNumberOfPresses) {
  EXPECT_EQ(escape_hit(), 0);
  type({escape_down, escape_up, escape_down, escape_up});
  EXPECT_EQ(escape_hit(), 1);
  EXPECT_EQ(escape_hit(), 0);
  EXPECT_EQ(escape_pressed.load(), 0);
}

TEST_F(KeyboardCaptureTest, WaitEscapeReturnsAtOnceWhenEscapeWentDownAndClearsIt) {
  type({escape_down});
  wait_escape();
  EXPECT_EQ(escape_pressed.load(), 0);
}

// With 127 bytes waiting the handler drops what comes, but still acknowledges every byte, notes
// Escape and ends the interrupt, so the keyboard and the Escape test keep working.
TEST_F(KeyboardCaptureTest, FullRingDropsBytesButKeepsTheKeyboardAlive) {
  type(std::vector<std::uint8_t>(scan_ring_limit, 0x1E));
  const std::uint32_t head = scan_head.load();
  const std::uint64_t delivered = sim::testing::deliveries().by_line[1];
  type({0x30, escape_down, 0x2A});

  EXPECT_EQ(scan_count.load(), scan_ring_limit);
  EXPECT_EQ(scan_head.load(), head);
  EXPECT_EQ(escape_pressed.load(), 1);
  EXPECT_EQ(sim::testing::deliveries().by_line[1], delivered + 3) << "one interrupt per byte";
  EXPECT_FALSE(sim::testing::keyboard_state().presented) << "every byte acknowledged";
  EXPECT_EQ(sim::testing::keyboard_state().waiting, 0);
  EXPECT_EQ(sim::testing::pic_registers().isr, 0) << "every interrupt ended";

  // Room again after one byte is taken: the next byte is stored.
  take_byte();
  type({0x39});
  EXPECT_EQ(scan_count.load(), scan_ring_limit);
  EXPECT_EQ(waiting_bytes().back(), 0x39);
}

TEST_F(KeyboardCaptureTest, HeadAndTailComeBackToZeroAfter256Bytes) {
  flush_keys();
  const std::uint32_t start = scan_head.load();
  ASSERT_EQ(start, scan_tail.load());
  // Bring the ring to cell 0 first: the fixture may start anywhere.
  for (std::uint32_t i = start; i % scan_ring_size != 0; ++i) {
    type({0x1E});
    take_byte();
  }
  ASSERT_EQ(scan_head.load(), 0u);
  std::vector<std::uint8_t> taken;
  for (int batch = 0; batch < 4; ++batch) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 64; ++i) {
      bytes.push_back(static_cast<std::uint8_t>(batch * 64 + i));
    }
    type(bytes);
    for (int i = 0; i < 64; ++i) {
      taken.push_back(take_byte());
    }
  }
  EXPECT_EQ(scan_head.load(), 0u);
  EXPECT_EQ(scan_tail.load(), 0u);
  EXPECT_EQ(scan_count.load(), 0u);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(taken[i], i) << "byte " << i;
  }
}

TEST_F(KeyboardCaptureTest, BytesWaitingAtRemovalAreThereAtTheNextInstallation) {
  type({0x1E, 0x9E});
  remove_keyboard();
  type({0x30});  // the system's handler takes this one
  install_keyboard();
  EXPECT_EQ(waiting_bytes(), (std::vector<std::uint8_t>{0x1E, 0x9E}));
}

}  // namespace

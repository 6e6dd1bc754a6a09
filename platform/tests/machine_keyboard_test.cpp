// The keyboard controller (port 0x60, the acknowledge on port B, the status register at 0x64) and
// the translation of what a terminal sends into scan code set 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "keyboard_ports.h"
#include "platform/dpmi.h"
#include "platform/ports.h"
#include "sim/terminal/terminal_key_decoder.h"
#include "sim/terminal/terminal_progressive_keys.h"
#include "sim/terminal/terminal_reader.h"
#include "sim/terminal/terminal_sequences.h"
#include "sim/testing/testing.h"

namespace {

namespace testing_sim = sim::testing;

// Follows key bytes along two paths: from the simulated controller through interrupt 9 to a
// handler, and from a terminal's byte sequences through the decoder to scan codes and into the key
// ring. The controller tests inject bytes and look at what the handler stored here, at the
// controller's state or at the trace. The decoder and ring tests work on local objects and need no
// machine powered on.
std::vector<std::uint8_t> received;
bool acknowledge = true;

// Reads the byte and, when told to, acknowledges it on port B; always ends the interrupt.
void keyboard_handler() {
  // The byte is stored before the acknowledge, since that is what lets the controller present the
  // next one.
  received.push_back(platform::in_byte(keyboard::data_port));
  if (acknowledge) {
    keyboard::acknowledge();
  }
  // The end of interrupt goes out even when the acknowledge is withheld, so a byte that stays back
  // is held by the keyboard controller and not by IRQ 1 still being in service.
  platform::out_byte(0x20, 0x20);
}

class KeyboardController : public ::testing::Test {
 protected:
  // The handler's globals outlast a test, so they are reset here along with the machine.
  void SetUp() override {
    testing_sim::power_on();
    received.clear();
    acknowledge = true;
  }
  // Not part of SetUp, because the test of the system's own handler needs vector 9 as power-on
  // left it.
  static void install_handler() {
    platform::dpmi_set_protected_mode_vector(
        9, {.selector = platform::program_code_selector(), .entry = keyboard_handler});
  }
};

TEST_F(KeyboardController, EachByteIsOneInterruptInOrder) {
  install_handler();
  testing_sim::inject_keyboard_bytes({0x1E, 0x9E, 0xE0, 0x48, 0xE0, 0xC8});
  EXPECT_EQ(received, (std::vector<std::uint8_t>{0x1E, 0x9E, 0xE0, 0x48, 0xE0, 0xC8}));
  // An 0xE0 prefix counts as a byte of its own: six bytes make six deliveries on IRQ 1, though
  // they are two keys pressed and released.
  EXPECT_EQ(testing_sim::deliveries().by_line[1], 6u);
}

TEST_F(KeyboardController, NextByteWaitsForTheAcknowledge) {
  install_handler();
  acknowledge = false;
  testing_sim::inject_keyboard_bytes({0x1E, 0x9E});
  EXPECT_EQ(received, std::vector<std::uint8_t>{0x1E});
  // The byte still waiting is 0x9E; 0x1E has been read but not acknowledged.
  EXPECT_EQ(testing_sim::keyboard_state().waiting, 1);
  EXPECT_EQ(platform::in_byte(0x60), 0x1E);  // reading again does not take the byte

  // The acknowledge done by hand in its two steps: bit 7 of port B goes up, then down, with the
  // other bits kept as read. The next byte arrives on the falling step, so 0x9E is received during
  // the second write.
  const std::uint8_t port_b = platform::in_byte(0x61);
  platform::out_byte(0x61, static_cast<std::uint8_t>(port_b | 0x80));
  EXPECT_EQ(received.size(), 1u);  // held while bit 7 stays set
  platform::out_byte(0x61, static_cast<std::uint8_t>(port_b & 0x7F));
  EXPECT_EQ(received, (std::vector<std::uint8_t>{0x1E, 0x9E}));
}

TEST_F(KeyboardController, SystemHandlerReadsAcknowledgesAndEnds) {
  // Drops what was traced before the injection, as the comparison below is with the whole list of
  // events.
  testing_sim::take_trace();
  testing_sim::inject_keyboard_bytes({0x2C, 0xAC});
  EXPECT_EQ(sim::machine().bios_data.last_keyboard_byte.load(), 0xAC);
  EXPECT_EQ(testing_sim::pic_registers().isr, 0);
  EXPECT_EQ(testing_sim::keyboard_state().waiting, 0);
  // Seven events for each byte: entry, the data read, the read of port B, bit 7 set, bit 7
  // cleared, the end of interrupt and the return. The second entry comes after the first return,
  // so the handler does not nest even though the acknowledge precedes its end.
  const std::vector<std::string> expected = {
      "irq 1 enter",     "in 0x60 0x2c 8",  "in 0x61 0x00 8",  "out 0x61 0x80 8", "out 0x61 0x00 8",
      "out 0x20 0x20 8", "irq 1 return",    "irq 1 enter",     "in 0x60 0xac 8",  "in 0x61 0x00 8",
      "out 0x61 0x80 8", "out 0x61 0x00 8", "out 0x20 0x20 8", "irq 1 return",
  };
  EXPECT_EQ(testing_sim::take_trace_events(), expected);
}

TEST_F(KeyboardController, PortBRefreshBitToggles) {
  bool seen[2] = {false, false};
  for (int i = 0; i < 64; ++i) {
    // Bit 4, shifted down, picks the slot to mark; 64 reads give the bit about 64 microseconds of
    // machine time to show both levels.
    seen[(platform::in_byte(0x61) >> 4) & 1] = true;  // a microsecond a read
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

// The status register, step by step through the bytes of one key, read with IRQ 1 masked as a
// program that polls the controller has it: bit 0 follows the byte presented until it is read or
// acknowledged; bit 2 (system flag) and bit 4 (not inhibited) stay set, bit 1 stays clear; bit 3
// tells whether the last write went to 0x64.
constexpr std::uint16_t status_port = 0x64;
constexpr std::uint8_t status_idle = 0x14;  // system flag, not inhibited
constexpr std::uint8_t status_full = 0x15;  // ... and the output buffer full

void mask_keyboard_line() {
  platform::out_byte(0x21, static_cast<std::uint8_t>(platform::in_byte(0x21) | 0x02));
}

void set_clear_bit(bool set) {
  const std::uint8_t port_b = platform::in_byte(keyboard::system_control_port_b);
  platform::out_byte(keyboard::system_control_port_b,
                     static_cast<std::uint8_t>(set ? port_b | keyboard::clear_bit
                                                   : port_b & ~keyboard::clear_bit));
}

struct StatusStep {
  const char* what;
  void (*action)();
  int data;  // what port 0x60 reads after the step, or -1 where the step must not read it
  std::uint8_t status;
};

TEST_F(KeyboardController, StatusBitsFollowAKeysBytes) {
  mask_keyboard_line();
  // clang-format off
  const StatusStep steps[] = {
      {"at power-on",                  [] {},                                                -1,   status_idle},
      {"make code presented",          [] { testing_sim::inject_keyboard_bytes({0x1E, 0x9E}); }, -1, status_full},
      {"read at 0x60",                 [] {},                                                0x1E, status_idle},
      {"read again",                   [] {},                                                0x1E, status_idle},
      {"bit 7 set: taken, held",       [] { set_clear_bit(true); },                          0x1E, status_idle},
      {"bit 7 clear: break presented", [] { set_clear_bit(false); },                         -1,   status_full},
      {"acknowledged unread",          [] { keyboard::acknowledge(); },                      -1,   status_idle},
      {"command written to 0x64",      [] { platform::out_byte(status_port, 0xAE); },        0x9E, status_idle | 0x08},
      {"data written to 0x60",         [] { platform::out_byte(keyboard::data_port, 0xF4); }, 0x9E, status_idle},
      {"next key presented",           [] { testing_sim::inject_keyboard_bytes({0x30}); },   -1,   status_full},
  };
  // clang-format on
  for (const StatusStep& step : steps) {
    SCOPED_TRACE(step.what);
    step.action();
    if (step.data >= 0) {
      EXPECT_EQ(platform::in_byte(keyboard::data_port), step.data);
    }
    EXPECT_EQ(platform::in_byte(status_port), step.status);
  }
}

// A program that polls: IRQ 1 masked, it waits on status bit 0, reads port 0x60 and acknowledges
// the byte on port B, until it has every byte the keyboard sent. Each status read is traced.
TEST_F(KeyboardController, LoopWaitingOnOutputBufferFullGetsTheKeys) {
  mask_keyboard_line();
  const std::vector<std::uint8_t> sent = {0x1E, 0x9E, 0xE0, 0x48, 0xE0, 0xC8, 0x1C, 0x9C};
  for (const std::uint8_t byte : sent) {
    testing_sim::inject_keyboard_byte(byte);
  }
  testing_sim::take_trace();
  std::vector<std::uint8_t> got;
  int status_reads = 0;
  // Each byte comes at the poll after the acknowledge: a few reads for each are plenty.
  while (got.size() < sent.size() && status_reads < 16 * static_cast<int>(sent.size())) {
    ++status_reads;
    if ((platform::in_byte(status_port) & 0x01) != 0) {
      got.push_back(platform::in_byte(keyboard::data_port));
      EXPECT_EQ(platform::in_byte(status_port) & 0x01, 0) << "the read empties the buffer";
      keyboard::acknowledge();
    }
  }
  EXPECT_EQ(got, sent);
  EXPECT_EQ(testing_sim::deliveries().by_line[1], 0u);
  const std::vector<std::string> trace = testing_sim::take_trace_events();
  const auto traced = [&](const std::string& line) {
    return std::count(trace.begin(), trace.end(), line);
  };
  EXPECT_EQ(traced("in 0x64 0x15 8"), static_cast<std::ptrdiff_t>(sent.size()));
  // The loop's reads that found the buffer empty, and the reads right after each byte.
  EXPECT_EQ(traced("in 0x64 0x14 8"), status_reads);
}

// Terminal bytes to scan codes.

std::vector<std::uint8_t> decode(const std::string& typed, bool then_pause = false) {
  // A new decoder for each call, so an unfinished sequence cannot carry over into the next case.
  sim::TerminalKeyDecoder decoder;
  std::vector<std::uint8_t> codes;
  std::uint8_t out[sim::TerminalKeyDecoder::output_capacity] = {};
  for (const char c : typed) {
    // The buffer is used again for each byte typed, and just its first n entries belong to this
    // call, so they are copied out before the next feed.
    const int n = decoder.feed(static_cast<std::uint8_t>(c), out);
    codes.insert(codes.end(), out, out + n);
  }
  // A trailing escape may be the start of a longer sequence, so its codes come out only when the
  // pause is reported; a finished sequence such as ESC [ A needs none.
  if (then_pause) {
    const int n = decoder.timeout(out);
    codes.insert(codes.end(), out, out + n);
  }
  return codes;
}

struct DecodeCase {
  const char* name;
  std::string typed;
  std::vector<std::uint8_t> scan_codes;
};

class TerminalKeys : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TerminalKeys, BecomeMakeAndBreakCodes) {
  EXPECT_EQ(decode(GetParam().typed, true), GetParam().scan_codes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, TerminalKeys,
    ::testing::Values(
        DecodeCase{"letter",      "a",          {0x1E, 0x9E}},
        DecodeCase{"capital",     "A",          {0x2A, 0x1E, 0x9E, 0xAA}},
        DecodeCase{"digit",       "7",          {0x08, 0x88}},
        DecodeCase{"shifted",     "!",          {0x2A, 0x02, 0x82, 0xAA}},
        DecodeCase{"space",       " ",          {0x39, 0xB9}},
        DecodeCase{"enter",       "\r",         {0x1C, 0x9C}},
        DecodeCase{"backspace",   "\x7f",       {0x0E, 0x8E}},
        DecodeCase{"tab",         "\t",         {0x0F, 0x8F}},
        DecodeCase{"ctrl_c",      "\x03",       {0x1D, 0x2E, 0xAE, 0x9D}},
        DecodeCase{"escape",      "\x1b",       {0x01, 0x81}},
        DecodeCase{"two_escapes", "\x1b\x1b",   {0x01, 0x81, 0x01, 0x81}},
        DecodeCase{"up",          "\x1b[A",     {0xE0, 0x48, 0xE0, 0xC8}},
        DecodeCase{"down",        "\x1b[B",     {0xE0, 0x50, 0xE0, 0xD0}},
        DecodeCase{"right",       "\x1b[C",     {0xE0, 0x4D, 0xE0, 0xCD}},
        DecodeCase{"left",        "\x1bOD",     {0xE0, 0x4B, 0xE0, 0xCB}},
        DecodeCase{"home",        "\x1b[H",     {0xE0, 0x47, 0xE0, 0xC7}},
        DecodeCase{"end",         "\x1b[4~",    {0xE0, 0x4F, 0xE0, 0xCF}},
        DecodeCase{"page_up",     "\x1b[5~",    {0xE0, 0x49, 0xE0, 0xC9}},
        DecodeCase{"page_down",   "\x1b[6~",    {0xE0, 0x51, 0xE0, 0xD1}},
        DecodeCase{"insert",      "\x1b[2~",    {0xE0, 0x52, 0xE0, 0xD2}},
        DecodeCase{"delete",      "\x1b[3~",    {0xE0, 0x53, 0xE0, 0xD3}},
        DecodeCase{"ctrl_up",     "\x1b[1;5A",  {0x1D, 0xE0, 0x48, 0xE0, 0xC8, 0x9D}},
        DecodeCase{"f1",          "\x1bOP",     {0x3B, 0xBB}},
        DecodeCase{"alt_x",       "\x1bx",      {0x38, 0x2D, 0xAD, 0xB8}},
        DecodeCase{"escape_up",   "\x1b\x1b[A", {0x01, 0x81, 0xE0, 0x48, 0xE0, 0xC8}},
        DecodeCase{"unknown",     "\x1b[99~",   {}},
        DecodeCase{"utf8",        "\xc3\xa9",   {}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });
// clang-format on

// The key sequences of the TERM in use come from its terminfo description: the Linux console's
// function keys (ESC [ [ A for F1), which no xterm table has, are keys, and they are not where
// another description is in use.
struct TerminalOfItsOwn {
  const char* term;
  const char* typed;
  std::vector<std::uint8_t> scan_codes;
};

class TerminalSequencesOfTerm : public ::testing::TestWithParam<TerminalOfItsOwn> {
 protected:
  void TearDown() override { sim::load_terminal_sequences(nullptr); }
};

TEST_P(TerminalSequencesOfTerm, AreKeysOfThatTerminal) {
  sim::load_terminal_sequences(GetParam().term);
  EXPECT_EQ(decode(GetParam().typed, true), GetParam().scan_codes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Terms, TerminalSequencesOfTerm,
    ::testing::Values(
        TerminalOfItsOwn{"linux", "\x1b[[A",  {0x3B, 0xBB}},              // F1
        TerminalOfItsOwn{"linux", "\x1b[[E",  {0x3F, 0xBF}},              // F5
        TerminalOfItsOwn{"linux", "\x1b[1~",  {0xE0, 0x47, 0xE0, 0xC7}},  // Home
        TerminalOfItsOwn{"linux", "\x1b[A",   {0xE0, 0x48, 0xE0, 0xC8}},  // Up
        TerminalOfItsOwn{"xterm", "\x1bOP",   {0x3B, 0xBB}},              // F1
        TerminalOfItsOwn{"xterm", "\x1b[1;5A", {0x1D, 0xE0, 0x48, 0xE0, 0xC8, 0x9D}},  // Ctrl+Up
        // An unknown TERM keeps the xterm and rxvt tables alone.
        TerminalOfItsOwn{"no-such-terminal", "\x1b[A", {0xE0, 0x48, 0xE0, 0xC8}}),
    [](const ::testing::TestParamInfo<TerminalOfItsOwn>& info) {
      std::string name = std::string(info.param.term) + "_" + std::to_string(info.index);
      for (char& c : name) {
        c = (c == '-') ? '_' : c;
      }
      return name;
    });
// clang-format on

// Under the progressive keyboard protocol each sequence is one event of one key: a press or a
// repeat its make code, a release its break code, modifiers keys of their own.
class ProgressiveKeys : public ::testing::TestWithParam<DecodeCase> {
 protected:
  void SetUp() override {
    sim::progressive_keys::ask(-1);  // no terminal to write to: the state alone
    ASSERT_TRUE(sim::progressive_keys::turn_on(-1));
  }
  void TearDown() override { sim::progressive_keys::put_back(-1); }
};

TEST_P(ProgressiveKeys, AreEventsOfOneKey) {
  EXPECT_EQ(decode(GetParam().typed, true), GetParam().scan_codes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Events, ProgressiveKeys,
    ::testing::Values(
        DecodeCase{"letter_pressed",   "\x1b[97u",        {0x1E}},
        DecodeCase{"letter_repeated",  "\x1b[97;1:2u",    {0x1E}},
        DecodeCase{"letter_released",  "\x1b[97;1:3u",    {0x9E}},
        DecodeCase{"with_its_text",    "\x1b[97;1:1;97u", {0x1E}},
        DecodeCase{"shift_pressed",    "\x1b[57441;2u",   {0x2A}},
        DecodeCase{"right_ctrl_up",    "\x1b[57448;1:3u", {0xE0, 0x9D}},
        DecodeCase{"escape",           "\x1b[27u",        {0x01}},
        DecodeCase{"up_pressed",       "\x1b[A",          {0xE0, 0x48}},
        DecodeCase{"up_released",      "\x1b[1;1:3A",     {0xE0, 0xC8}},
        DecodeCase{"delete_released",  "\x1b[3;1:3~",     {0xE0, 0xD3}},
        DecodeCase{"f5_pressed",       "\x1b[15~",        {0x3F}},
        DecodeCase{"unknown_key",      "\x1b[57399u",     {}},
        // The terminal's answer to the query is no key.
        DecodeCase{"the_answer",       "\x1b[?11u",       {}}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(ProgressiveKeysAnswer, IsHeardOnceAndPushedOnlyWhenAskedAndNotPutBackSince) {
  sim::TerminalKeyDecoder decoder;
  std::uint8_t out[sim::TerminalKeyDecoder::output_capacity] = {};
  for (const char c : std::string("\x1b[?0u")) {
    EXPECT_EQ(decoder.feed(static_cast<std::uint8_t>(c), out), 0);
  }
  EXPECT_TRUE(decoder.take_progressive_answer());
  EXPECT_FALSE(decoder.take_progressive_answer());
  EXPECT_FALSE(sim::progressive_keys::turn_on(-1)) << "pushed without a query";
  sim::progressive_keys::ask(-1);
  sim::progressive_keys::put_back(-1);  // the terminal put back before the answer came
  EXPECT_FALSE(sim::progressive_keys::turn_on(-1)) << "pushed after the terminal was put back";
  EXPECT_FALSE(sim::progressive_keys::on());
}

TEST(TerminalKeyDecoder, EscapeWaitsForTheTimeoutOrTheNextByte) {
  sim::TerminalKeyDecoder decoder;
  std::uint8_t out[sim::TerminalKeyDecoder::output_capacity] = {};
  EXPECT_EQ(decoder.feed(0x1B, out), 0);
  EXPECT_TRUE(decoder.waiting());
  EXPECT_EQ(decoder.timeout(out), 2);
  EXPECT_EQ(out[0], 0x01);
  EXPECT_FALSE(decoder.waiting());
  // The first timeout used up the escape, so a second one must not send the key again.
  EXPECT_EQ(decoder.timeout(out), 0);
}

// A key's scan codes from the terminal reach the ring whole or not at all, however little room
// the ring has left: the keyboard never sends half of an 0xE0 sequence.
class KeyIntoANearlyFullRing : public ::testing::TestWithParam<int> {};

TEST_P(KeyIntoANearlyFullRing, IsStoredWholeOrNotAtAll) {
  sim::KeyRing ring;
  const std::uint8_t filler = 0x55;
  std::size_t capacity = 0;
  // Fills the ring until it refuses a byte, which measures its capacity instead of assuming it.
  while (ring.put(&filler, 1)) {
    ++capacity;
  }
  const auto room = static_cast<std::size_t>(GetParam());
  std::uint8_t byte = 0;
  // Taking bytes back out leaves exactly the room that the case asks for.
  for (std::size_t i = 0; i < room; ++i) {
    ASSERT_TRUE(ring.take(byte));
  }
  const std::vector<std::uint8_t> up = decode("\x1b[A");
  ASSERT_EQ(up.size(), 4u);

  const bool stored = sim::store_keys(ring, up.data(), static_cast<int>(up.size()));
  EXPECT_EQ(stored, room >= up.size());
  // With room 3 the four codes are refused and capacity - 3 fillers remain; with room 4 they
  // follow capacity - 4 fillers. The filler 0x55 is none of the key's codes, so a part of the key
  // left behind would be seen.
  std::vector<std::uint8_t> expected(capacity - room, filler);
  if (room >= up.size()) {
    expected.insert(expected.end(), up.begin(), up.end());
  }
  std::vector<std::uint8_t> taken;
  while (ring.take(byte)) {
    taken.push_back(byte);
  }
  EXPECT_EQ(taken, expected);
}

// The values lie around the key's four codes: none, too few, one short, an exact fit and one to
// spare.
INSTANTIATE_TEST_SUITE_P(Room, KeyIntoANearlyFullRing, ::testing::Values(0, 1, 3, 4, 5));

}  // namespace

#include "library/key_events.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "library/keyboard_capture.h"
#include "sim/testing/testing.h"
#include "support/drivers_keys.h"

// Every case types its bytes into the keyboard controller of the simulated PC, on the stepped
// clock: IRQ 1 runs keyboard_handler for each byte, and the translation then reads scan_ring as
// it would on the real machine.

namespace {

using drivers_test::down;
using drivers_test::Event;
using drivers_test::type;
using drivers_test::up;
using drivers_test::waiting_events;

using Bytes = std::vector<std::uint8_t>;
using Events = std::vector<Event>;

// The keyboard's Pause key: the whole sequence on the press, nothing on the release.
const Bytes pause_key = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
// Pause gives its release together with its press, as the keyboard sends nothing when the key is
// let go. Break, 0x46 after the prefix, gives the same code 0x59.
const Events pause_event = {down(0x59), up(0x59)};

// The left operand is taken by value, so appending to it leaves shared constants such as pause_key
// unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Events operator+(Events a, const Events& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class KeyEventsTest : public testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on({.clock = sim::Clock::Kind::stepped, .capture_trace = false});
    install_keyboard();
    // The translation remembers where it stands in a Pause sequence across calls; a byte that
    // belongs to no sequence ends whatever an earlier case left open.
    type({0xFF});
    flush_keys();
  }
  void TearDown() override { remove_keyboard(); }

  // The events returned stay in the queue, so a second call gives the first call's events again,
  // followed by its own. Loops that compare one key at a time must call flush_keys between rounds.
  static Events translate(const Bytes& bytes) {
    type(bytes);
    process_scan_codes();
    return waiting_events();
  }

  // Many bytes, translated in batches that the ring can hold.
  static void type_in_batches(const Bytes& bytes) {
    // The last batch is whatever remains. A batch may end at any byte, so callers pass only
    // one-byte codes, which no boundary can split.
    for (std::size_t start = 0; start < bytes.size(); start += scan_ring_limit) {
      const std::size_t end = std::min(bytes.size(), start + scan_ring_limit);
      type(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                 bytes.begin() + static_cast<std::ptrdiff_t>(end)));
      process_scan_codes();
    }
  }
};

// One row of the table: the bytes typed and the exact events, in order, that must then be waiting.
// An empty list means that the bytes give no event at all.
struct TranslationCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  Bytes bytes;
  Events events;
};

// GoogleTest finds this by the argument's type and prints the row's name in place of its raw
// bytes.
void PrintTo(const TranslationCase& c, std::ostream* out) {
  *out << c.name;
}

class KeyTranslationTest : public KeyEventsTest,
                           public testing::WithParamInterface<TranslationCase> {};

TEST_P(KeyTranslationTest, GivesTheKeysEvents) {
  EXPECT_EQ(translate(GetParam().bytes), GetParam().events);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sequences, KeyTranslationTest, testing::Values(
  TranslationCase{"PlainKeyDownAndUp",       {0x1E, 0x9E},                   {down(0x1E), up(0x1E)}},
  TranslationCase{"RepeatsAreEachAPress",    {0x1E, 0x1E, 0x1E, 0x9E},       {down(0x1E), down(0x1E), down(0x1E), up(0x1E)}},
  TranslationCase{"MainEnter",               {0x1C, 0x9C},                   {down(0x1C), up(0x1C)}},
  TranslationCase{"KeypadEnter",             {0xE0, 0x1C, 0xE0, 0x9C},       {down(0x5A), up(0x5A)}},
  TranslationCase{"GreyUp",                  {0xE0, 0x48, 0xE0, 0xC8},       {down(0x64), up(0x64)}},
  TranslationCase{"PrintScreenDown",         {0xE0, 0x2A, 0xE0, 0x37},       {down(0x54)}},
  TranslationCase{"PrintScreenUp",           {0xE0, 0xB7, 0xE0, 0xAA},       {up(0x54)}},
  TranslationCase{"SysRqSharesPrintScreen",  {0x54, 0xD4},                   {down(0x54), up(0x54)}},
  TranslationCase{"InsertWithShiftHeld",     {0x2A, 0xE0, 0xAA, 0xE0, 0x52}, {down(0x2A), down(0x5E)}},
  TranslationCase{"DoubledExtendedPrefix",   {0xE0, 0xE0, 0x48},             {down(0x64)}},
  TranslationCase{"PlainByte0x60IsAPrefix",  {0x60, 0x48},                   {down(0x64)}},
  TranslationCase{"UnknownExtendedCode",     {0xE0, 0x5B, 0xE0, 0xDB},       {}},
  TranslationCase{"GreyKeyShiftCodesAlone",  {0xE0, 0x2A, 0xE0, 0x36},       {}},
  TranslationCase{"Break",                   {0xE0, 0x46, 0xE0, 0xC6},       {down(0x59), up(0x59)}},
  TranslationCase{"PausePrefix",             {0xE1, 0x1D},                   pause_event},
  TranslationCase{"DoubledPausePrefix",      {0xE1, 0xE1, 0x1D},             pause_event},
  TranslationCase{"PauseAsTheKeyboardSends", pause_key,                      pause_event},
  TranslationCase{"PauseTwice",              pause_key + pause_key,          pause_event + pause_event},
  TranslationCase{"NumLockAfterPause",       pause_key + Bytes{0x45, 0xC5},  pause_event + Events{down(0x45), up(0x45)}},
  TranslationCase{"PauseBetweenKeys",        Bytes{0x1E} + pause_key + Bytes{0x9E},
                                             Events{down(0x1E)} + pause_event + Events{up(0x1E)}},
  TranslationCase{"CodesBeyondTheLayout",    {0x70, 0xF0, 0x7F},             {down(0x70), up(0x70), down(0x7F)}}),
  [](const testing::TestParamInfo<TranslationCase>& info) { return std::string(info.param.name); });
// clang-format on

struct ExtendedKey {
  const char* key;
  // The press code; the release is the same with bit 7 set, so keypad Enter is 0xE0 0x1C down and
  // 0xE0 0x9C up, and both give event code 0x5A.
  std::uint8_t code_after_prefix;
  std::uint8_t event_code;
};

// clang-format off
constexpr ExtendedKey extended_keys[] = {
  {"keypad Enter", 0x1C, 0x5A}, {"right Ctrl",   0x1D, 0x5C}, {"keypad /", 0x35, 0x5D},
  {"Print Screen", 0x37, 0x54}, {"right Alt",    0x38, 0x5B}, {"Break",    0x46, 0x59},
  {"Home",         0x47, 0x5F}, {"Up",           0x48, 0x64}, {"Page Up",  0x49, 0x60},
  {"Left",         0x4B, 0x65}, {"Right",        0x4D, 0x67}, {"End",      0x4F, 0x62},
  {"Down",         0x50, 0x66}, {"Page Down",    0x51, 0x63}, {"Insert",   0x52, 0x5E},
  {"Delete",       0x53, 0x61},
};
// clang-format on

TEST_F(KeyEventsTest, EveryExtendedKeyHasItsOwnCodeDownAndUp) {
  for (const ExtendedKey& key : extended_keys) {
    SCOPED_TRACE(key.key);
    flush_keys();
    const std::uint8_t release = key.code_after_prefix | 0x80;
    EXPECT_EQ(translate({0xE0, key.code_after_prefix, 0xE0, release}),
              (Events{down(key.event_code), up(key.event_code)}));
    EXPECT_EQ(key_state[key.event_code], 0);
  }
}

TEST_F(KeyEventsTest, NoOtherExtendedCodeGivesAnEvent) {
  for (int code = 0; code < 0x80; ++code) {
    // With the 16 table entries and 0x60 passed over, 111 codes remain, among them the shift codes
    // 0x2A and 0x36.
    const auto known =
        std::find_if(std::begin(extended_keys), std::end(extended_keys),
                     [&](const ExtendedKey& k) { return k.code_after_prefix == code; });
    if (known != std::end(extended_keys) || code == 0x60) {
      continue;  // 0x60 after the prefix is the doubled prefix
    }
    flush_keys();
    EXPECT_EQ(translate({0xE0, static_cast<std::uint8_t>(code)}), Events{}) << "code " << code;
  }
}

// The keyboard sends its bytes about a millisecond apart, so a translation may find only part of
// a Pause sequence; the rest, taken by later translations, still belongs to the same key. (A
// translation that finds a prefix last waits for the byte after it, so no split falls there.)
TEST_F(KeyEventsTest, PauseSequenceSplitAcrossTranslations) {
  // Splits of 1 and 4 are the ones left out: each would end the first part on an 0xE1.
  for (const std::size_t split : {2u, 3u, 5u}) {
    SCOPED_TRACE(split);
    flush_keys();
    // Even the shortest part, 0xE1 0x1D, already gives both events. The rest must add nothing:
    // were the place in the sequence forgotten between calls, the 0x45 that follows would read as
    // Num Lock going down.
    translate(Bytes(pause_key.begin(), pause_key.begin() + static_cast<std::ptrdiff_t>(split)));
    EXPECT_EQ(
        translate(Bytes(pause_key.begin() + static_cast<std::ptrdiff_t>(split), pause_key.end())),
        pause_event);
  }
}

TEST_F(KeyEventsTest, KeyStateHoldsTheLastPressedFlagOfEachCode) {
  // Left Shift down, the shift release that the keyboard puts before Insert, Insert down, then
  // 0x1E down and up.
  translate({0x2A, 0xE0, 0xAA, 0xE0, 0x52, 0x1E, 0x9E});
  EXPECT_EQ(key_state[0x2A], 1) << "the shift code after the prefix is not the left Shift";
  EXPECT_EQ(key_state[0x5E], 1);
  EXPECT_EQ(key_state[0x1E], 0);
  translate({0xAA, 0xE0, 0xD2});
  EXPECT_EQ(key_state[0x2A], 0);
  EXPECT_EQ(key_state[0x5E], 0);
}

TEST_F(KeyEventsTest, CodeBeyondKeyStateIsQueuedAndRecordsNoState) {
  std::uint8_t before[key_code_count] = {};
  std::memcpy(before, key_state, sizeof before);
  // Neither code has an entry in key_state, so the events are posted but the comparison with the
  // copy must find no entry changed.
  EXPECT_EQ(translate({0x68, 0x7F}), (Events{down(0x68), down(0x7F)}));
  EXPECT_EQ(std::memcmp(before, key_state, sizeof before), 0);
}

// The oldest 256 events stay as they were posted; later ones are dropped, as a full type-ahead
// buffer drops new keys, while key_state still follows the keyboard.
TEST_F(KeyEventsTest, FullQueueKeepsItsEventsAndDropsNewOnes) {
  Bytes bytes;
  for (int i = 0; i < key_queue_size; ++i) {
    // The code depends on the position, so a lost, overwritten or moved event shows up as a
    // mismatch in the loop below.
    bytes.push_back(static_cast<std::uint8_t>(0x02 + i % 10));  // the digit keys, down
  }
  // These three bytes come after the queue has its 256 events, so all three events are dropped.
  bytes = bytes + Bytes{0x1E, 0x30, 0x9E};
  type_in_batches(bytes);

  EXPECT_EQ(key_count, 256u);
  // Head and tail are equal when the queue is full as well as when it is empty; only key_count
  // tells the two apart.
  EXPECT_EQ(key_head, key_tail);
  const Events events = waiting_events();
  ASSERT_EQ(events.size(), 256u);
  for (int i = 0; i < key_queue_size; ++i) {
    ASSERT_EQ(events[i], down(static_cast<std::uint8_t>(0x02 + i % 10))) << "event " << i;
  }
  EXPECT_EQ(key_state[0x30], 1);
  EXPECT_EQ(key_state[0x1E], 0);
}

TEST_F(KeyEventsTest, WaitingEventsRunOnFromTheLastCellToTheFirst) {
  // 250 presses taken leave the oldest waiting event near the end of the queue.
  type_in_batches(Bytes(250, 0x1E));
  for (int i = 0; i < 250; ++i) {
    ASSERT_EQ(wait_key_press(), 0x1E);
  }
  // The 11 new events fill cells 250 to 255 and then 0 to 4, which puts key_head at 261 - 256 = 5.
  // The only press is the last, in cell 4, so a search for it has to pass ten releases and the end
  // of the queue.
  type_in_batches(Bytes(10, 0x9E) + Bytes{0x30});
  ASSERT_EQ(key_tail, 250u);
  ASSERT_EQ(key_head, 5u);
  EXPECT_EQ(key_press_pending(), 1);
  EXPECT_EQ(key_count, 11u) << "key_press_pending takes nothing";
  EXPECT_EQ(wait_key_press(), 0x30);
  EXPECT_EQ(key_count, 0u);
  EXPECT_EQ(key_tail, key_head);
}

TEST_F(KeyEventsTest, OnlyReleasesWaitingIsNoPressPending) {
  // Nothing here calls process_scan_codes, so the count of 2 below also shows that
  // key_press_pending translates the ring itself.
  type({0x9E, 0xB0});
  EXPECT_EQ(key_press_pending(), 0);
  EXPECT_EQ(key_count, 2u);
}

TEST_F(KeyEventsTest, WaitKeyPressDiscardsReleasesOnTheWay) {
  type({0x9E, 0xB0, 0x1C, 0x9C});
  EXPECT_EQ(wait_key_press(), 0x1C);
  // Only releases ahead of the press are discarded; the one after it stays for the next reader.
  EXPECT_EQ(waiting_events(), Events{up(0x1C)});
}

// Every event take_key_event gives until it finds none, with the event it leaves then.
struct Taken {
  Events events;
  KeyEvent left = 0;
};

Taken take_every_event() {
  // A marker that none of the typed keys gives, set again before each call, so that the value left
  // at the end shows whether the call that found nothing wrote to it.
  constexpr KeyEvent untouched = 0xBEEF;
  Taken taken;
  KeyEvent event = untouched;
  while (take_key_event(event) != 0) {
    // An event holds its key code in the low byte and its pressed flag in the high byte.
    taken.events.push_back(
        Event{static_cast<std::uint8_t>(event & 0xFF), static_cast<std::uint8_t>(event >> 8)});
    event = untouched;
  }
  taken.left = event;
  return taken;
}

TEST_F(KeyEventsTest, TakeKeyEventTranslatesAndTakesReleasesAndPressesInOrder) {
  // Five bytes but four events, as 0xE0 0xC8 together are the release of the grey Up key, 0x64.
  type({0x9E, 0x1C, 0xE0, 0xC8, 0x9C});
  const Taken taken = take_every_event();
  EXPECT_EQ(taken.events, (Events{up(0x1E), down(0x1C), up(0x64), up(0x1C)}));
  EXPECT_EQ(taken.left, 0xBEEF) << "no event waiting leaves the caller's event as it was";
  EXPECT_EQ(key_count, 0u);
  EXPECT_EQ(key_tail, key_head);
}

TEST_F(KeyEventsTest, TakeKeyEventWithNothingWaitingReturnsAtOnceAndTakesNothing) {
  KeyEvent event = 0xBEEF;
  EXPECT_EQ(take_key_event(event), 0);
  EXPECT_EQ(event, 0xBEEF);
  EXPECT_EQ(key_count, 0u);
  EXPECT_EQ(key_tail, 0u);
  EXPECT_EQ(key_head, 0u);
}

TEST_F(KeyEventsTest, TakeKeyEventRunsOnFromTheLastCellToTheFirst) {
  type_in_batches(Bytes(250, 0x1E));
  ASSERT_EQ(take_every_event().events.size(), 250u);
  // The same positions as in the wait_key_press case, but here the ten releases are returned
  // rather than discarded, so all 11 events come out in order across the end of the queue.
  type_in_batches(Bytes(10, 0x9E) + Bytes{0x30});
  ASSERT_EQ(key_tail, 250u);
  ASSERT_EQ(key_head, 5u);
  EXPECT_EQ(take_every_event().events, Events(10, up(0x1E)) + Events{down(0x30)});
  EXPECT_EQ(key_tail, 5u);
}

TEST_F(KeyEventsTest, FlushKeysTranslatesThenEmptiesTheQueueButKeepsKeyState) {
  translate({0x1E, 0x30});
  // Left in the ring untranslated, so flush_keys has one byte there and two events in the queue to
  // deal with.
  type({0x2A});
  flush_keys();
  EXPECT_EQ(scan_count.load(), 0u);
  EXPECT_EQ(key_count, 0u);
  EXPECT_EQ(key_head, 0u);
  EXPECT_EQ(key_tail, 0u);
  // No release was typed for this key, so it still counts as held after its event is gone.
  EXPECT_EQ(key_state[0x1E], 1);
  EXPECT_EQ(key_state[0x2A], 1) << "the byte still in the ring was translated first";
}

TEST_F(KeyEventsTest, NextScanCodeSplitsTheByteAndLeavesInterruptsEnabled) {
  type({0x9E, 0x1E});
  // Both start at a value that neither call should give, so an output left unwritten fails the
  // checks.
  std::uint8_t code = 0xFF;
  std::uint8_t pressed = 0xFF;
  // Takes one byte straight from the ring, with no event posted: 0x9E is 0x1E with bit 7 set,
  // hence code 0x1E and pressed 0.
  next_scan_code(code, pressed);
  EXPECT_EQ(code, 0x1E);
  EXPECT_EQ(pressed, 0);
  next_scan_code(code, pressed);
  EXPECT_EQ(code, 0x1E);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(scan_count.load(), 0u);
  EXPECT_TRUE(sim::testing::interrupts_enabled());
}

}  // namespace

// The window's keyboard: each key's scan code set 1 bytes on its press and its release, and the
// typematic repeat of the key held.

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/monitor/process/host_keys.h"
#include "sim/monitor/process/scan_code_table.h"
#include "sim/monitor/typematic.h"

namespace {

using sim::monitor::Typematic;

// Copies only the first `count` bytes, so what the array holds past them can't make two equal
// sequences differ. A count of 0 gives an empty vector, which is how the tables below write "sends
// nothing".
std::vector<std::uint8_t> bytes_of(const sim::monitor::ScanCodes& codes) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < codes.count; ++i) {
    bytes.push_back(codes.bytes[i]);
  }
  return bytes;
}

// A break code is the make code with its top bit set: 0x1E | 0x80 = 0x9E. After 0xE0 only the
// second byte gets the bit, so 0xE0 0x4B becomes 0xE0 0xCB. Print Screen makes two such pairs and
// releases them in reverse order: 0x37 goes up first as 0xB7, then 0x2A as 0xAA.
TEST(MonitorScanCodes, EachKeySendsItsMakeCodeOnThePressAndItsBreakCodeOnTheRelease) {
  struct Case {
    SDL_Scancode key;
    std::vector<std::uint8_t> make;
    std::vector<std::uint8_t> release;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
      {SDL_SCANCODE_A, {0x1E}, {0x9E}},
      {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
      {SDL_SCANCODE_0, {0x0B}, {0x8B}},
      {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
      {SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
      {SDL_SCANCODE_F10, {0x44}, {0xC4}},
      {SDL_SCANCODE_F11, {0x57}, {0xD7}},
      {SDL_SCANCODE_KP_7, {0x47}, {0xC7}},
      // The grey keys, after 0xE0, each with the code of the key it doubles.
      {SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
      {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
      {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
      {SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
      {SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
      {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      // Pause: its whole sequence on the press, nothing on the release.
      {SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      // Keys the PC keyboard does not have send nothing.
      {SDL_SCANCODE_F13, {}, {}},
      {SDL_SCANCODE_AUDIOPLAY, {}, {}},
  };
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT, so one wrong row doesn't hide the rows after it; the key's name
    // tells which row failed.
    EXPECT_EQ(bytes_of(sim::monitor::make_codes(c.key)), c.make) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(bytes_of(sim::monitor::break_codes(c.key)), c.release) << SDL_GetScancodeName(c.key);
  }
}

// Ctrl+Pause puts both halves on the press, 0xE0 0x46 and then 0xE0 0xC6 (0x46 | 0x80), so its
// release is still empty.
TEST(MonitorScanCodes, WithCtrlPauseIsBreakAndWithAltPrintScreenIsSysRq) {
  using sim::monitor::Modifiers;
  struct Case {
    SDL_Scancode key;
    Modifiers held;
    std::vector<std::uint8_t> make;
    std::vector<std::uint8_t> release;
  };
  const Case cases[] = {
      {SDL_SCANCODE_PAUSE, {.ctrl = true}, {0xE0, 0x46, 0xE0, 0xC6}, {}},
      {SDL_SCANCODE_PAUSE, {.alt = true}, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      {SDL_SCANCODE_PRINTSCREEN, {.alt = true}, {0x54}, {0xD4}},
      {SDL_SCANCODE_PRINTSCREEN,
       {.ctrl = true},
       {0xE0, 0x2A, 0xE0, 0x37},
       {0xE0, 0xB7, 0xE0, 0xAA}},
      // Other keys are the same whatever is held.
      {SDL_SCANCODE_A, {.ctrl = true, .alt = true}, {0x1E}, {0x9E}},
      {SDL_SCANCODE_LEFT, {.alt = true}, {0xE0, 0x4B}, {0xE0, 0xCB}},
  };
  for (const Case& c : cases) {
    // Pause and Print Screen each have more than one row, so the key's name alone would not tell
    // which one failed.
    const std::string name = std::string(SDL_GetScancodeName(c.key)) +
                             (c.held.ctrl ? " ctrl" : "") + (c.held.alt ? " alt" : "");
    EXPECT_EQ(bytes_of(sim::monitor::make_codes(c.key, c.held)), c.make) << name;
    EXPECT_EQ(bytes_of(sim::monitor::break_codes(c.key, c.held)), c.release) << name;
  }
}

// The modifiers must match exactly. F5 shows why: Ctrl gives the screenshot, Ctrl+Alt the capture
// and Alt alone nothing, so a test for Ctrl that ignored Alt would take a capture for a
// screenshot.
TEST(MonitorHostKeys, TheWindowKeepsAltEnterCtrlF5AltPauseAndCtrlAltF5) {
  using sim::monitor::HostKey;
  using sim::monitor::Modifiers;
  struct Case {
    SDL_Scancode key;
    Modifiers held;
    HostKey host;
  };
  const Case cases[] = {
      {SDL_SCANCODE_RETURN, {.alt = true}, HostKey::fullscreen},
      {SDL_SCANCODE_KP_ENTER, {.alt = true}, HostKey::fullscreen},
      {SDL_SCANCODE_F5, {.ctrl = true}, HostKey::screenshot},
      {SDL_SCANCODE_PAUSE, {.alt = true}, HostKey::pause},
      {SDL_SCANCODE_F5, {.ctrl = true, .alt = true}, HostKey::capture},
      {SDL_SCANCODE_F11, {.ctrl = true}, HostKey::frame_step},
      // Without their modifiers, or with another one too, they are the program's keys.
      {SDL_SCANCODE_RETURN, {}, HostKey::none},
      {SDL_SCANCODE_RETURN, {.ctrl = true, .alt = true}, HostKey::none},
      {SDL_SCANCODE_F5, {}, HostKey::none},
      {SDL_SCANCODE_F5, {.alt = true}, HostKey::none},
      {SDL_SCANCODE_PAUSE, {}, HostKey::none},
      {SDL_SCANCODE_PAUSE, {.ctrl = true}, HostKey::none},  // Break
      {SDL_SCANCODE_PAUSE, {.ctrl = true, .alt = true}, HostKey::none},
      {SDL_SCANCODE_F4, {.ctrl = true}, HostKey::none},
      {SDL_SCANCODE_F11, {}, HostKey::none},
      {SDL_SCANCODE_F11, {.ctrl = true, .alt = true}, HostKey::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sim::monitor::host_key(c.key, c.held), c.host)
        << SDL_GetScancodeName(c.key) << (c.held.ctrl ? " ctrl" : "") << (c.held.alt ? " alt" : "");
  }
}

// F13 is here because a key with no make code has nothing to repeat. Print Screen repeats although
// its make code is four bytes long, so length is not what sets Pause apart.
TEST(MonitorScanCodes, EveryKeyRepeatsButPause) {
  EXPECT_TRUE(sim::monitor::repeats(SDL_SCANCODE_A));
  EXPECT_TRUE(sim::monitor::repeats(SDL_SCANCODE_LEFT));
  EXPECT_TRUE(sim::monitor::repeats(SDL_SCANCODE_PRINTSCREEN));
  EXPECT_FALSE(sim::monitor::repeats(SDL_SCANCODE_PAUSE));
  EXPECT_FALSE(sim::monitor::repeats(SDL_SCANCODE_F13));
}

// Whole sequences are compared, not single bytes: Home (0xE0 0x47) and keypad 7 (0x47) share a
// byte and still differ.
TEST(MonitorScanCodes, NoTwoKeysShareAMakeCode) {
  std::vector<std::vector<std::uint8_t>> seen;
  // Walks every number below SDL's limit, those that name no key included, so make_codes has to
  // answer for each of them.
  for (int key = 0; key < SDL_NUM_SCANCODES; ++key) {
    const auto scancode = static_cast<SDL_Scancode>(key);
    // The ISO key beside Enter sits where the backslash key of the US keyboard is.
    if (scancode == SDL_SCANCODE_NONUSHASH) {
      continue;
    }
    const std::vector<std::uint8_t> make = bytes_of(sim::monitor::make_codes(scancode));
    // Keys that send nothing would all compare equal to one another, and would swell the count
    // checked at the end.
    if (make.empty()) {
      continue;
    }
    for (const auto& other : seen) {
      ASSERT_NE(make, other) << SDL_GetScancodeName(scancode);
    }
    seen.push_back(make);
  }
  EXPECT_GE(seen.size(), 101u);  // the enhanced keyboard's keys
}

// The repeats a key held from time 0 gives up to `until`, looked for every millisecond.
std::vector<sim::Nanoseconds> repeats_until(Typematic& typematic, sim::Nanoseconds until) {
  // take_due uses up the repeat it reports, so the typematic is moved on by this search. A repeat
  // due between two looks is noted at the later one, up to 1 ms late.
  std::vector<sim::Nanoseconds> times;
  for (sim::Nanoseconds now = 0; now <= until; now += 1'000'000) {
    if (typematic.take_due(now) != Typematic::no_key) {
      times.push_back(now);
    }
  }
  return times;
}

TEST(MonitorTypematic, AHeldKeyRepeatsAfterHalfASecondThenTenPointNineTimesASecond) {
  Typematic typematic;
  typematic.press(7, 0);
  // Asked before the search below, which moves the next repeat on.
  EXPECT_EQ(typematic.next_repeat(), 500'000'000);
  const std::vector<sim::Nanoseconds> times = repeats_until(typematic, 1'500'000'000);
  // 500 ms, then every 91.7 ms: 10 more repeats before 1.5 s.
  ASSERT_EQ(times.size(), 11u);
  EXPECT_EQ(times.front(), 500'000'000);
  for (std::size_t i = 1; i < times.size(); ++i) {
    // Measured from the first repeat, so that drift adds up and shows. If each period were counted
    // from the look instead of the due time, the 1 ms looks would stretch every step to 92 ms and
    // the tenth repeat would be about 2.6 ms late, past the 1 ms allowed.
    EXPECT_NEAR(double(times[i] - times[0]), double(i) * 1e9 / 10.9, 1'000'000.0) << i;
  }
}

TEST(MonitorTypematic, TheLastKeyPressedRepeatsAndItsReleaseEndsTheRepeat) {
  Typematic typematic;
  typematic.press(1, 0);
  typematic.press(2, 300'000'000);
  EXPECT_EQ(typematic.take_due(500'000'000), Typematic::no_key);  // 1 no longer repeats
  // Key 2 has its own full delay from its press: 300 ms + 500 ms.
  EXPECT_EQ(typematic.take_due(800'000'000), 2);
  typematic.release(1);  // another key's release changes nothing
  // The next repeat fell due about 91.7 ms after 800 ms, at 891.7 ms, so a look at 900 ms finds
  // it.
  EXPECT_EQ(typematic.take_due(900'000'000), 2);
  typematic.release(2);
  EXPECT_EQ(typematic.take_due(2'000'000'000), Typematic::no_key);
  EXPECT_EQ(typematic.next_repeat(), sim::never);
}

TEST(MonitorTypematic, ALateLookSendsOneRepeatNotABurst) {
  Typematic typematic;
  typematic.press(3, 0);
  EXPECT_EQ(typematic.take_due(1'000'000'000), 3);  // six periods late
  // The same instant again finds nothing: the repeats missed since 500 ms are dropped, not queued.
  EXPECT_EQ(typematic.take_due(1'000'000'000), Typematic::no_key);
  // After a look this late the period starts again from the look. Counted from the missed 500 ms,
  // the next repeat would be at 591.7 ms, already past, and the look above would have found it.
  EXPECT_EQ(typematic.next_repeat(), 1'000'000'000 + Typematic::period_ns);
}

}  // namespace

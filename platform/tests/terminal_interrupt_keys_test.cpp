// Ctrl+C typed on the terminal while it is the keyboard: keys for the program, but three within
// two seconds of the host's clock end the run, and the second says so once.

#include "sim/terminal/terminal_interrupt_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sim::Nanoseconds;
using Keys = sim::TerminalInterruptKeys;
using Heard = Keys::Heard;

// The times in the table are written in milliseconds and multiplied by this, because typed_at
// takes nanoseconds.
constexpr Nanoseconds ms = 1'000'000;

// The answer at each position of `heard` belongs to the key press at the same position of
// `typed_at`, so both lists have the same length.
struct TypedCase {
  const char* name;
  std::vector<Nanoseconds> typed_at;
  std::vector<Heard> heard;
};

class CtrlCTyped : public ::testing::TestWithParam<TypedCase> {};

TEST_P(CtrlCTyped, IsAKeyUntilTheThirdWithinTwoSeconds) {
  const TypedCase& c = GetParam();
  // A new object for each case: earlier presses and the notice already given are state kept
  // between calls, and must not pass from one row to the next.
  Keys keys;
  std::vector<Heard> heard;
  for (const Nanoseconds at : c.typed_at) {
    heard.push_back(keys.typed_at(at));
  }
  EXPECT_EQ(heard, c.heard);
}

// Short names for the table's rows. With presses at 0, 1500, 2600 and 3000 ms, the third is a key
// because the first is 2600 ms back, but the fourth ends the run, being 1500 ms after the second.
// A span of exactly 2000 ms still counts; 2001 does not.
constexpr Heard key = Heard::key;
constexpr Heard second = Heard::second_key;
constexpr Heard end = Heard::end_of_run;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, CtrlCTyped, ::testing::Values(
    TypedCase{"OnceIsAKey",                    {0},                                   {key}},
    TypedCase{"TwiceSaysThatAThirdEnds",       {0, 300 * ms},                         {key, second}},
    TypedCase{"ThreeInASecondEnd",             {0, 300 * ms, 600 * ms},               {key, second, end}},
    TypedCase{"ThreeInOneReadEnd",             {5 * ms, 5 * ms, 5 * ms},              {key, second, end}},
    TypedCase{"ThreeInTwoSecondsToTheDayEnd",  {0, 1000 * ms, 2000 * ms},             {key, second, end}},
    TypedCase{"ThreeInJustOverTwoSecondsDont", {0, 1000 * ms, 2001 * ms},             {key, second, key}},
    TypedCase{"ThePairCountsFromItsSecond",    {0, 1500 * ms, 2600 * ms, 3000 * ms},  {key, second, key, end}},
    TypedCase{"TheSecondSaysItOnceARun",       {0, 100 * ms, 5000 * ms, 5100 * ms},   {key, second, key, key}},
    TypedCase{"AfterTheEndTheCountStartsAgain",{0, 1 * ms, 2 * ms, 3 * ms, 4 * ms},   {key, second, end, key, key}},
    TypedCase{"SlowPressesAreKeys",            {0, 2500 * ms, 5000 * ms, 7500 * ms},  {key, key, key, key}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace

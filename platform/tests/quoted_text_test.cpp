// Text from the environment as a message echoes it: bare when it prints as itself, otherwise
// quoted with its controls and stray bytes escaped, and cut after a set number of characters.
#include "sim/host/quoted_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct QuotingCase {
  const char* name;
  const char* text;
  const char* shown;
};

class QuotedTextOf : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(QuotedTextOf, IsWhatTheTerminalShowsOfIt) {
  const QuotingCase& c = GetParam();
  EXPECT_STREQ(sim::QuotedName(c.text).c_str(), c.shown);
}

// `text` between quotes and cut, as a value too long is shown.
std::string quoted_and_cut(const std::string& text) {
  std::string shown = "\"";
  shown.append(text).append("\"...");
  return shown;
}

const std::string sixty_four_a(64, 'a');
const std::string sixty_four_a_quoted = quoted_and_cut(sixty_four_a);

INSTANTIATE_TEST_SUITE_P(
    Texts, QuotedTextOf,
    ::testing::Values(
        QuotingCase{"a_plain_name", "isa32", "isa32"},
        QuotingCase{"inner_spaces_and_quotes", "my \"odd\" name\\", "my \"odd\" name\\"},
        QuotingCase{"utf8_letters", "caf\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x98\x80",
                    "caf\xc3\xa9-\xe2\x82\xac-\xf0\x9f\x98\x80"},
        QuotingCase{"empty", "", "\"\""}, QuotingCase{"no_text_at_all", nullptr, "\"\""},
        QuotingCase{"a_trailing_space", "host ", "\"host \""},
        QuotingCase{"a_leading_space", " host", "\" host\""},
        QuotingCase{"an_escape_sequence_and_a_bell", "\x1b[31mred\a", "\"\\x1b[31mred\\a\""},
        QuotingCase{"named_controls", "\b\t\n\v\f\r", "\"\\b\\t\\n\\v\\f\\r\""},
        QuotingCase{"quote_and_backslash_once_quoted", "\x01\"\\", "\"\\x01\\\"\\\\\""},
        QuotingCase{"delete", "a\x7f", "\"a\\x7f\""},
        QuotingCase{"a_c1_control_in_utf8",
                    "\xc2\x9b"
                    "2J",
                    "\"\\xc2\\x9b2J\""},
        QuotingCase{"a_stray_byte", "a\xff", "\"a\\xff\""},
        QuotingCase{"a_sequence_cut_short", "\xe2\x82", "\"\\xe2\\x82\""},
        QuotingCase{"an_overlong_form", "\xc0\xaf", "\"\\xc0\\xaf\""},
        QuotingCase{"a_surrogate", "\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
        QuotingCase{"beyond_the_last_code_point", "\xf4\x90\x80\x80", "\"\\xf4\\x90\\x80\\x80\""}),
    [](const ::testing::TestParamInfo<QuotingCase>& info) { return std::string(info.param.name); });

TEST(QuotedText, ShowsSixtyFourCharactersOfANameWholeAndCutsTheSixtyFifth) {
  EXPECT_EQ(sim::QuotedName(sixty_four_a.c_str()).c_str(), sixty_four_a);
  EXPECT_EQ(sim::QuotedName((sixty_four_a + "b").c_str()).c_str(), sixty_four_a_quoted);
  // Characters are counted, not bytes: 64 two-byte letters stand whole.
  std::string letters;
  for (int i = 0; i < 64; ++i) {
    letters += "\xc3\xa9";
  }
  EXPECT_EQ(sim::QuotedName(letters.c_str()).c_str(), letters);
}

TEST(QuotedText, OfTenKilobytesOfControlsIsSixtyFourEscapesAndAnEllipsis) {
  const std::string bells(10 * 1024, '\a');
  std::string shown = "\"";
  for (int i = 0; i < 64; ++i) {
    shown += "\\a";
  }
  shown += "\"...";
  EXPECT_EQ(sim::QuotedName(bells.c_str()).c_str(), shown);

  // The widest character of all, a C1 control escaped byte by byte, still fits the capacity.
  std::string c1_controls;
  for (int i = 0; i < 100; ++i) {
    c1_controls += "\xc2\x80";
  }
  const std::size_t length = std::strlen(sim::QuotedName(c1_controls.c_str()).c_str());
  EXPECT_EQ(length, 2 + 64 * 8 + 3);
  EXPECT_LT(length, sim::quoted_text_capacity(64));
}

TEST(QuotedText, OfAPathCutsItOnlyAfterTwoHundredAndFiftySixCharacters) {
  std::string path = "/";
  path.append(255, 'p');
  EXPECT_EQ(sim::QuotedPath(path.c_str()).c_str(), path);
  const std::string longer = path + 'q';
  EXPECT_EQ(sim::QuotedPath(longer.c_str()).c_str(), quoted_and_cut(path));
}

}  // namespace

// The DOS runtime's integer conversions, command line and 64-bit division, built for the host:
// strtol and strtoul against glibc's with the host's limits, the DOS build's 32-bit limits by
// their cases, the division against the host's own.

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "command_line.h"
#include "gtest/gtest.h"
#include "integer_text.h"
#include "long_division.h"

namespace {

// The runtime's conversion, division and argument-splitting functions are called directly here,
// with their limits and error variable passed in, so they run without DOS. These texts are crossed
// with the bases below, and value, end pointer and error are compared with what the host's
// functions give. Where the host cannot serve as the model, as for 32-bit limits or command tails,
// the expected results are written out. The texts cover blanks, signs without digits, prefixes
// without digits and numbers on both sides of the 32-bit and 64-bit limits.
const char* const number_texts[] = {"0",
                                    "42",
                                    "-42",
                                    "+7",
                                    "  \t\n 12",
                                    "12abc",
                                    "abc",
                                    "",
                                    "-",
                                    "+",
                                    " -",
                                    "0x1F",
                                    "0X1f",
                                    "0x",
                                    "0xg",
                                    "-0x10",
                                    "010",
                                    "08",
                                    "0",
                                    "00",
                                    "9999",
                                    "-9999",
                                    "-0",
                                    "1e5",
                                    "077777",
                                    "2147483647",
                                    "2147483648",
                                    "-2147483648",
                                    "-2147483649",
                                    "4294967295",
                                    "4294967296",
                                    "9223372036854775807",
                                    "9223372036854775808",
                                    "-9223372036854775808",
                                    "-9223372036854775809",
                                    "18446744073709551615",
                                    "18446744073709551616",
                                    "-18446744073709551615",
                                    "99999999999999999999999",
                                    "zz",
                                    "ZZ",
                                    "1010",
                                    "777",
                                    "-1",
                                    "7fffffff"};
// Base 0 lets the prefix choose, so "010" is 8 there but 10 in base 10. In base 36 the x of "0x1F"
// is itself a digit, and in base 2 "42" has no digits at all.
const int bases[] = {10, 0, 16, 8, 2, 36};

TEST(RuntimeConversionsTest, StrtolAsGlibc) {
  for (const char* text : number_texts) {
    for (const int base : bases) {
      char* expected_end = nullptr;
      // The host's functions set errno only on failure, so it has to be cleared before each call
      // or an earlier ERANGE would be taken for this one.
      errno = 0;
      const long expected = std::strtol(text, &expected_end, base);
      const int expected_errno = errno;
      char* end = nullptr;
      int error = 0;
      const long long actual =
          dos_runtime::parse_signed(text, &end, base, LONG_MIN, LONG_MAX, error);
      EXPECT_EQ(actual, expected) << '"' << text << "\" base " << base;
      // Both end pointers point into the same text, so comparing addresses checks how much was
      // read: "0xg" in base 16 is the number 0, ending at the x.
      EXPECT_EQ(end, expected_end) << '"' << text << "\" base " << base;
      EXPECT_EQ(error, expected_errno) << '"' << text << "\" base " << base;
    }
  }
}

TEST(RuntimeConversionsTest, StrtoulAsGlibc) {
  for (const char* text : number_texts) {
    for (const int base : bases) {
      char* expected_end = nullptr;
      errno = 0;
      const unsigned long expected = std::strtoul(text, &expected_end, base);
      const int expected_errno = errno;
      char* end = nullptr;
      int error = 0;
      const unsigned long long actual =
          dos_runtime::parse_unsigned(text, &end, base, ULONG_MAX, error);
      // A minus sign is accepted for unsigned numbers as well: "-1" gives ULONG_MAX without an
      // error.
      EXPECT_EQ(actual, expected) << '"' << text << "\" base " << base;
      EXPECT_EQ(end, expected_end) << '"' << text << "\" base " << base;
      EXPECT_EQ(error, expected_errno) << '"' << text << "\" base " << base;
    }
  }
}

TEST(RuntimeConversionsTest, BadBaseAsGlibc) {
  // Valid bases are 0 and 2 to 36; these lie just outside. The expected outcome is written out:
  // zero, EINVAL, and an end pointer at the start, as nothing was read.
  for (const int base : {1, 37, -1}) {
    char* end = nullptr;
    int error = 0;
    const char* text = "123";
    EXPECT_EQ(dos_runtime::parse_signed(text, &end, base, LONG_MIN, LONG_MAX, error), 0);
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(end, text);
  }
}

// The DOS build's long is 32 bits: its strtol and strtoul clamp there.
TEST(RuntimeConversionsTest, ThirtyTwoBitLimits) {
  struct Case {
    // The value is a long long so that one type can hold the signed cases and the unsigned ones up
    // to 4294967295.
    const char* text;
    long long value;
    int error;
  };
  for (const Case c :
       {Case{"2147483647", 2147483647, 0}, Case{"2147483648", 2147483647, ERANGE},
        Case{"-2147483648", -2147483647 - 1, 0}, Case{"-2147483649", -2147483647 - 1, ERANGE},
        Case{"99999999999999999999", 2147483647, ERANGE}}) {
    int error = 0;
    // The limits are passed in, so the 64-bit host can check the narrower clamping: 2147483647
    // goes through, and 2147483648 becomes 2147483647 with ERANGE. The null end pointer checks
    // that a caller may decline it.
    EXPECT_EQ(dos_runtime::parse_signed(c.text, nullptr, 10, INT32_MIN, INT32_MAX, error), c.value)
        << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // The limit applies to the magnitude, before the minus sign. "-4294967295" is in range and
  // becomes 1 in 32 bits, while "-4294967296" is over it and gives the maximum itself, not
  // negated, with ERANGE.
  for (const Case c :
       {Case{"4294967295", 4294967295LL, 0}, Case{"4294967296", 4294967295LL, ERANGE},
        Case{"-1", -1, 0}, Case{"-4294967295", -4294967295LL, 0},
        Case{"-4294967296", 4294967295LL, ERANGE}}) {
    int error = 0;
    const std::uint64_t value = dos_runtime::parse_unsigned(c.text, nullptr, 10, UINT32_MAX, error);
    // strtoul's negation, then its cast to the 32-bit unsigned long.
    EXPECT_EQ(static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(c.value)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(RuntimeConversionsTest, DivisionAsTheHosts) {
  // The fixed seed makes each run use the same numbers, so a failure can be repeated.
  std::mt19937_64 random(386);
  std::vector<std::uint64_t> values = {0,          1,          2,          3,
                                       7,          10,         0xFFFFFFFF, 0x100000000,
                                       1000000000, UINT64_MAX, INT64_MAX,  0x8000000000000000ULL};
  // Shifting by 0 to 63 bits spreads the values over all magnitudes; unshifted, nearly all would
  // be close to 64 bits long and the quotients tiny.
  for (int i = 0; i < 2000; ++i) values.push_back(random() >> (random() % 64));
  for (const std::uint64_t a : values) {
    for (std::size_t j = 0; j < 40; ++j) {
      // Each dividend meets 40 entries scattered through the 2012 values, instead of all of them.
      // For a = 0 and j = 1 the index is 7919 % 2012 = 1883.
      const std::uint64_t b = values[(j * 7919 + a) % values.size()];
      if (b == 0)
        continue;
      std::uint64_t remainder = 0;
      ASSERT_EQ(dos_runtime::divide_unsigned(a, b, remainder), a / b) << a << " / " << b;
      ASSERT_EQ(remainder, a % b) << a << " % " << b;
      // The same bits are read again as signed numbers, so values with the top bit set test
      // negative operands.
      const auto sa = static_cast<std::int64_t>(a);
      const auto sb = static_cast<std::int64_t>(b);
      if (sa == INT64_MIN && sb == -1)
        continue;  // overflows in C too
      std::int64_t signed_remainder = 0;
      ASSERT_EQ(dos_runtime::divide_signed(sa, sb, signed_remainder), sa / sb) << sa << " / " << sb;
      // The remainder takes the dividend's sign, as in C: -7 % 2 is -1.
      ASSERT_EQ(signed_remainder, sa % sb) << sa << " % " << sb;
    }
  }
}

std::vector<std::string> split(const std::string& tail) {
  // The extra byte is for the last argument's ending zero. Arguments need a separator between
  // them, so a tail of n characters holds at most n / 2 + 1 when n is odd: 127 characters give 64.
  char text[dos_runtime::command_tail_capacity + 1];
  char* arguments[dos_runtime::command_tail_capacity / 2 + 1];
  const int count = dos_runtime::split_command_tail(tail.data(), tail.size(), text, arguments);
  // The strings are copied out before the local buffers go.
  return std::vector<std::string>(arguments, arguments + count);
}

TEST(RuntimeConversionsTest, CommandTailSplitAsDosProgramsDo) {
  using Arguments = std::vector<std::string>;
  EXPECT_EQ(split(""), Arguments{});
  EXPECT_EQ(split(" \t "), Arguments{});
  EXPECT_EQ(split(" -w100"), (Arguments{"-w100"}));
  EXPECT_EQ(split(" -r100  -w100\t-c33"), (Arguments{"-r100", "-w100", "-c33"}));
  // Quotes with nothing between them still make an argument, an empty one.
  EXPECT_EQ(split(" \"\""), (Arguments{""}));
  EXPECT_EQ(split(" \"a b\" c"), (Arguments{"a b", "c"}));
  // Quotes inside a word protect the blank and vanish without splitting the word.
  EXPECT_EQ(split(" x\"y z\"w"), (Arguments{"xy zw"}));
  // A backslash is an ordinary character, even before a blank, so DOS paths pass unchanged.
  EXPECT_EQ(split(" C:\\DOS\\ /H"), (Arguments{"C:\\DOS\\", "/H"}));
  // DOS ends the tail with a CR, which the length does not always leave out.
  EXPECT_EQ(split(" -h\r -x"), (Arguments{"-h"}));
  const std::string longest(dos_runtime::command_tail_capacity, 'q');
  EXPECT_EQ(split(longest), (Arguments{longest}));
  std::string many;
  for (std::size_t i = 0; i < dos_runtime::command_tail_capacity / 2; ++i) many += "a ";
  EXPECT_EQ(split(many).size(), dos_runtime::command_tail_capacity / 2);
}

// The PSP's length byte can say up to 255, but its tail area holds 127 characters and a CR: what
// lies past them is not the tail, and the arguments' buffers have room for the tail alone.
TEST(RuntimeConversionsTest, CommandTailLongerThanThePspHoldsIsCutAtItsCapacity) {
  using Arguments = std::vector<std::string>;
  // The text grows two characters at a time to 256, and the call names 255 of them.
  std::string beyond;
  while (beyond.size() < 255) beyond += "a ";
  // Room for all that the length byte names, so that a split that reads past the capacity
  // shows as more arguments, not as memory overwritten.
  char text[2 * 256];
  char* arguments[256];
  const int count = dos_runtime::split_command_tail(beyond.data(), 255, text, arguments);
  // Within 127 characters the letters stand at offsets 0, 2 and so on up to 126, which makes 64
  // arguments; reading all 255 would give 128.
  const Arguments expected(dos_runtime::command_tail_capacity / 2 + 1, "a");
  EXPECT_EQ(Arguments(arguments, arguments + count), expected);
}

}  // namespace

// The DOS runtime's formatter, built for the host and compared with glibc's snprintf: the same
// text and the same length for every case, and for a sweep of doubles of every kind.

#include "format.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "gtest/gtest.h"

namespace {

// Each case is formatted twice, by the runtime's formatter and by the host's snprintf, and the two
// results are compared. Text and returned length travel together in this type, since a formatter
// can write the right text and still report a wrong length. Most tests feed tables of formats and
// values through expect_as_glibc. The last ones call the formatter with chosen buffer sizes or
// unknown conversions and compare with results written out by hand.
struct Formatted {
  std::string text;
  int length;
};

Formatted runtime_format(const char* format, ...) {
  // The longest result of the tables, DBL_MAX by "%.1100f", has 309 digits, the point and 1100
  // decimals: 1410 characters, which fits. A longer case would be cut and compare only in part.
  char buffer[2048];
  std::va_list arguments;
  va_start(arguments, format);
  const int length = dos_runtime::format_to_buffer(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  return {buffer, length};
}

// The formats are data here, as they are nowhere in the programs.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

template <typename T>
Formatted glibc_format(const char* format, T value) {
  char buffer[2048];
  const int length = std::snprintf(buffer, sizeof buffer, format, value);
  return {buffer, length};
}

// The value goes through a variable argument list, so its type has to suit the format: a long long
// for "%lld", never an int.
template <typename T>
void expect_as_glibc(const char* format, T value) {
  const Formatted expected = glibc_format(format, value);
  const Formatted actual = runtime_format(format, value);
  EXPECT_EQ(actual.text, expected.text) << format;
  EXPECT_EQ(actual.length, expected.length) << format;
}

// The report's fields and their neighbours, at values on both sides of a rounding.
const char* const floating_formats[] = {
    "%2.2f", "%8.2f",   "%f",   "%.0f", "%#.0f", "%.1f",  "%.3f",  "%.20f",  "%-12.4f|", "%+010.3f",
    "% .2f", "%012.2f", "%e",   "%.0e", "%#.0e", "%.3e",  "%E",    "%+.12e", "%-14.2e|", "%g",
    "%G",    "%.0g",    "%.3g", "%#g",  "%#.3g", "%.10g", "%.17g", "%12.5g", "%-10g|",   "%.1100f"};

// Several values are exact ties and others only look like it. With "%.2f", 0.125 is a true tie and
// goes to the even 0.12, 0.375 goes to 0.38, while 2.675 is stored slightly below its decimal and
// gives 2.67. 123456 and 1234567 lie on either side of the point where "%g" changes to an
// exponent.
const double floating_values[] = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.5,
                                  1.5,
                                  2.5,
                                  0.125,
                                  0.375,
                                  2.675,
                                  9.995,
                                  99.5,
                                  0.05,
                                  0.005,
                                  1.0 / 3.0,
                                  2.0 / 3.0,
                                  100.0 / 70.0,
                                  500.0 / 70.0,
                                  64.0 / (100.0 / 70.0),
                                  16777216.0 / 1024.0,
                                  1e-5,
                                  1.2345e-5,
                                  123456.0,
                                  1234567.0,
                                  1e15,
                                  1e16,
                                  1e22,
                                  1e23,
                                  1e100,
                                  DBL_MAX,
                                  DBL_MIN,
                                  DBL_TRUE_MIN,
                                  DBL_EPSILON,
                                  4.35,
                                  0.015625,
                                  1e-300,
                                  7.0e-10,
                                  65535.0 / 70.0,
                                  INFINITY,
                                  -INFINITY,
                                  NAN,
                                  -NAN};

TEST(RuntimeFormatTest, FloatingPointAsGlibc) {
  for (const char* format : floating_formats) {
    for (const double value : floating_values) {
      expect_as_glibc(format, value);
    }
  }
}

// Every kind of double: random bit patterns (denormals, the largest exponents, infinities and
// NaNs among them), decimals near a tie, and small binary fractions, which are ties exactly.
TEST(RuntimeFormatTest, SweepOfDoublesAsGlibc) {
  // A fixed seed, so a failing value comes up again in the next run.
  std::mt19937_64 random(20240105);
  const char* const formats[] = {"%.2f", "%8.2f", "%.0f", "%e", "%.3e", "%g", "%.17g", "%.6f"};
  for (int i = 0; i < 20000; ++i) {
    double value = 0.0;
    switch (i % 3) {
      case 0: {
        const std::uint64_t bits = random();
        // Copying the bytes turns the bit pattern into a double without breaking the aliasing
        // rules.
        std::memcpy(&value, &bits, sizeof value);
        break;
      }
      case 1:
        // Multiples of 0.005 up to 9999.995: an odd count falls midway between two hundredths in
        // decimal, but usually a little to one side in binary.
        value = static_cast<double>(random() % 2000000) / 200.0;
        break;
      default:
        // A whole number below 4096 times a power of two from -30 to 9; 1 times 2 to the -3 is
        // 0.125, a tie for "%.2f".
        value =
            std::ldexp(static_cast<double>(random() % 4096), static_cast<int>(random() % 40) - 30);
        break;
    }
    for (const char* format : formats) {
      const Formatted expected = glibc_format(format, value);
      const Formatted actual = runtime_format(format, value);
      // The sweep stops at the first mismatch, and the hexadecimal form gives the value exactly.
      ASSERT_EQ(actual.text, expected.text) << format << " of " << std::hexfloat << value;
    }
  }
}

TEST(RuntimeFormatTest, IntegersAsGlibc) {
  // A precision of zero prints no digits for the value 0, except that "%#.0o" still writes its
  // leading 0.
  const char* const formats[] = {"%d",     "%i",   "%5d",   "%-5d|",  "%05d",  "%+d",  "% d",
                                 "%.3d",   "%.0d", "%8.3d", "%-+6d|", "%u",    "%x",   "%#x",
                                 "%X",     "%#X",  "%o",    "%#o",    "%#.0o", "%.0x", "%08x",
                                 "%#010x", "%hhd", "%hd",   "%hhu",   "%hu"};
  // The same ints also go to the short conversions, which keep the low bits only: 255 by "%hhd" is
  // -1, and -65536 by "%hu" is 0.
  const int values[] = {0,   1,    -1,    7,      42,         -42,
                        255, 4096, 65535, -65536, 2147483647, -2147483647 - 1};
  for (const char* format : formats) {
    for (const int value : values) expect_as_glibc(format, value);
  }
  // 4294967296 has nothing in its low 32 bits, so a formatter that took only half of the argument
  // would print 0.
  const long long wide[] = {0, -1, 4294967296LL, -9223372036854775807LL - 1, 9223372036854775807LL};
  for (const char* format : {"%lld", "%llx", "%20lld", "%-+22lld|", "%llu"}) {
    for (const long long value : wide) expect_as_glibc(format, value);
  }
  // One long serves for all five, which holds where size_t, intmax_t and ptrdiff_t are as wide as
  // long.
  for (const char* format : {"%ld", "%lu", "%zu", "%jd", "%td"}) {
    expect_as_glibc(format, 123456789L);
  }
}

TEST(RuntimeFormatTest, TextAndCharactersAsGlibc) {
  for (const char* format : {"%s", "%10s|", "%-10s|", "%.3s", "%10.3s|", "%.0s|", "%.20s"}) {
    expect_as_glibc(format, "Illegal argument");
    expect_as_glibc(format, "");
  }
  for (const char* format : {"%c", "%3c|", "%-3c|"}) expect_as_glibc(format, 'W');
  // For a null string glibc writes "(null)", but nothing when the precision is below its six
  // characters; hence the precisions 3 and 6.
  for (const char* format : {"%s", "%10s|", "%.3s|", "%.6s|"}) {
    expect_as_glibc(format, static_cast<const char*>(nullptr));
  }
  for (const char* format : {"%p", "%20p|"}) {
    expect_as_glibc(format, static_cast<const void*>(nullptr));
    expect_as_glibc(format, reinterpret_cast<const void*>(std::uintptr_t{0xA0000}));
  }
  expect_as_glibc("100%% of %d", 64);
}

TEST(RuntimeFormatTest, WidthAndPrecisionFromArguments) {
  char expected[64];
  std::snprintf(expected, sizeof expected, "[%*.*f] [%-*d] [%.*s]", 9, 3, 3.14159, 6, 42, 2, "abc");
  EXPECT_EQ(runtime_format("[%*.*f] [%-*d] [%.*s]", 9, 3, 3.14159, 6, 42, 2, "abc").text, expected);
  // A negative width argument means left-aligned, so -5 with 7 gives "7" and four blanks. A
  // negative precision counts as none, so 2.5 prints as 2.500000.
  std::snprintf(expected, sizeof expected, "[%*d] [%.*f]", -5, 7, -1, 2.5);
  EXPECT_EQ(runtime_format("[%*d] [%.*f]", -5, 7, -1, 2.5).text, expected);
}

// Unlike runtime_format, this leaves the buffer and its size to the caller, who can then look at
// the bytes past the end.
int format_cut(char* buffer, std::size_t size, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int length = dos_runtime::format_to_buffer(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}

// snprintf's contract: the text cut to the buffer, always ended, and the whole length returned.
TEST(RuntimeFormatTest, CutToTheBufferWithTheWholeLength) {
  struct Case {
    std::size_t size;
    const char* expected;
  };
  // The whole text has 11 characters. Size 5 leaves room for four and the zero, and size 1 for the
  // zero alone.
  for (const Case c : {Case{1, ""}, Case{5, "1024"}, Case{8, "1024 x "}, Case{64, "1024 x 4096"}}) {
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(format_cut(buffer, c.size, "%d x %d", 1024, 4096), 11);
    EXPECT_STREQ(buffer, c.expected);
    // The buffer was filled with '#', so the first byte past the stated size shows an overrun.
    EXPECT_EQ(buffer[c.size], '#') << "written past the buffer of " << c.size;
  }
  char untouched = '#';
  // With size zero not even the ending zero may be written, yet the length is still returned.
  EXPECT_EQ(format_cut(&untouched, 0, "%d x %d", 1024, 4096), 11);
  EXPECT_EQ(untouched, '#');
}

// A conversion the runtime does not know, and %n, which would write where the format says, are
// written as they stand.
TEST(RuntimeFormatTest, UnknownConversionsWrittenAsTheyStand) {
  int count = 0;
  EXPECT_EQ(runtime_format("a%nb", &count).text, "a%nb");
  // The count keeps its zero, which shows that nothing was stored through the pointer.
  EXPECT_EQ(count, 0);
  // The unknown conversion takes no argument, so the 5 is still there for "%d".
  EXPECT_EQ(runtime_format("%y%d", 5).text, "%y5");
  EXPECT_EQ(runtime_format("end%").text, "end%");
}

}  // namespace

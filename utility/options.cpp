#include "options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "banner.h"
#include "library/exit_paths.h"
#include "standard_streams.h"

std::int32_t cpu_speed_mhz = 66;
std::uint8_t run_measurement = 1;
std::int32_t read_frames = 0;
std::int32_t write_frames = 0;

namespace {

constexpr char option_letters[] = {'H', 'C', 'W', 'R'};
constexpr std::int32_t option_letter_count = 4;
static_assert(sizeof option_letters == option_letter_count);

// Prefix and letter, then at most 3 digits of CPU speed or 4 of frames. The limits also keep
// every value that can be written small enough for the report's 32-bit products.
constexpr std::size_t longest_help_argument = 2;
constexpr std::size_t longest_speed_argument = 5;
constexpr std::size_t longest_frames_argument = 6;

// The program never sets a locale, so only a to z change.
char upper_case(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool is_option_letter(char upper_letter) {
  for (const char option_letter : option_letters) {
    if (upper_case(option_letter) == upper_letter) {
      return true;
    }
  }
  return false;
}

// The value follows the prefix and the letter, which find_option has already checked are there.
// Leading white space and a sign are taken, digits up to the first non-digit; no digits give 0.
// The length limits leave at most four characters, so the conversion cannot overflow.
std::int32_t option_value(const char* argument) {
  return std::atoi(argument + 2);
}

std::int32_t take_value(const char* argument, std::size_t longest_argument) {
  if (std::strlen(argument) > longest_argument) {
    report_illegal_argument(argument);
  }
  return option_value(argument);
}

// The usage text and an illegal argument's end the program with status 1; text that could not
// be written is said on standard error, as the report's loss is, before the exit path ends it.
[[noreturn]] void end_after_usage_text() {
  deliver_standard_output("the usage text");
  exit_with_error(nullptr);
}

}  // namespace

int find_option(char letter, int argument_count, const char* const argument_list[]) {
  const char wanted = upper_case(letter);
  for (int index = 1; index < argument_count; ++index) {
    const char* argument = argument_list[index];
    if (argument[0] != '-' && argument[0] != '/') {
      report_illegal_argument(argument);
    }
    // A lone prefix has the terminating zero here, which is no option letter.
    const char given = upper_case(argument[1]);
    if (!is_option_letter(given)) {
      report_illegal_argument(argument);
    }
    if (given == wanted) {
      return index;
    }
  }
  return 0;
}

void report_illegal_argument(const char* argument) {
  print_banner();
  // Written in its parts rather than built in a buffer, so that an argument of any length is
  // printed whole, and followed by the empty line that the exit path's empty message would
  // give. The options are taken in text mode before any driver is installed, so the exit path
  // has nothing to restore first.
  std::fputs("Illegal argument: ", stdout);
  std::fputs(argument, stdout);
  std::fputs("\n\n", stdout);
  end_after_usage_text();
}

void show_usage(const char* argument) {
  if (std::strlen(argument) > longest_help_argument) {
    report_illegal_argument(argument);
  }
  print_banner();
  std::fputs("Usage: BLITMARK [options]\n\n", stdout);
  std::fputs("-h           This help text\n", stdout);
  std::fputs("-c[speed]    CPU Speed\n", stdout);
  std::fputs("-w[frames]   Reproduce write results\n", stdout);
  std::fputs("-r[frames]   Reproduce read results\n", stdout);
  end_after_usage_text();
}

void take_cpu_speed(const char* argument) {
  cpu_speed_mhz = take_value(argument, longest_speed_argument);
  if (cpu_speed_mhz == 0) {
    report_illegal_argument(argument);
  }
}

void take_write_frames(const char* argument) {
  write_frames = take_value(argument, longest_frames_argument);
  if (write_frames == 0) {
    report_illegal_argument(argument);
  }
  run_measurement = 0;
}

void take_read_frames(const char* argument) {
  read_frames = take_value(argument, longest_frames_argument);
  if (read_frames == 0) {
    report_illegal_argument(argument);
  }
  run_measurement = 0;
}

/*
 * Runs the BLITMARK executable with chosen arguments and checks what it prints, how it exits and
 * whether it touches the simulated PC. The table cases compare the whole output with text put
 * together from the banner and either a message or fixed report texts. The measurement cases also
 * have the run write a trace, and search it for BIOS and DPMI calls, because measured figures
 * cannot be known beforehand.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/report_texts.h"
#include "support/run_program.h"
#include "test_support/read_file.h"

namespace {

ProgramRun run_blitmark(const std::vector<std::string>& arguments,
                        const std::string& trace_path = "") {
  return run_program(BLITMARK_EXECUTABLE, arguments, trace_path);
}

// Copies both pieces into a new string, so the result does not depend on the storage behind the
// views.
std::string operator+(std::string_view a, std::string_view b) {
  return std::string(a).append(b);
}

const std::string usage_text = banner_text +
                               "Usage: BLITMARK [options]\n\n"
                               "-h           This help text\n"
                               "-c[speed]    CPU Speed\n"
                               "-w[frames]   Reproduce write results\n"
                               "-r[frames]   Reproduce read results\n";

// Mirrors the pieces that report_illegal_argument prints. An empty argument leaves just the label,
// its trailing space and the empty line.
std::string illegal(const std::string& argument) {
  return banner_text + "Illegal argument: " + argument + "\n\n";
}

// Refused by find_option for its letter, and long enough (5002 characters) to show that the
// argument is printed whole.
const std::string long_letters = "-x" + std::string(5000, 'q');
// The letter is valid here, so it is take_value that refuses the argument, for its length, before
// atoi meets digits that would overflow.
const std::string long_speed = "-c" + std::string(5000, '9');

struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  int exit_status;
  std::string output;
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, PrintsWhatTheArgumentsAskFor) {
  const CommandLineCase& c = GetParam();
  const ProgramRun run = run_blitmark(c.arguments);
  EXPECT_EQ(run.output, c.output);
  EXPECT_EQ(run.exit_status, c.exit_status) << "signal " << run.signal;
}

// GoogleTest builds the test's name from this, so each name must be unique within its suite and
// hold only letters, digits and underscores.
std::string case_name(const testing::TestParamInfo<CommandLineCase>& info) {
  return info.param.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Help, CommandLineTest, testing::Values(
    CommandLineCase{"SlashUpper",        {"/H"},          1, usage_text},
    CommandLineCase{"DashLower",         {"-h"},          1, usage_text},
    CommandLineCase{"SlashLower",        {"/h"},          1, usage_text},
    CommandLineCase{"WithMoreLetters",   {"-help"},       1, illegal("-help")},
    CommandLineCase{"AfterIllegal",      {"-x", "-h"},    1, illegal("-x")},
    CommandLineCase{"BeforeIllegal",     {"-h", "-x"},    1, usage_text},
    CommandLineCase{"AfterBadValue",     {"-c0", "-h"},   1, usage_text}),
    case_name);

// The value cases fail in two ways: by length ("-c1000" has 6 characters where 5 are allowed) or
// by a value of 0, which atoi also gives for "-c", "-cabc" and "/R-0". In AfterCounts the search
// for a help option meets "?" before the count is taken, so no report is printed.
INSTANTIATE_TEST_SUITE_P(IllegalArgument, CommandLineTest, testing::Values(
    CommandLineCase{"NoPrefix",          {"w100"},        1, illegal("w100")},
    CommandLineCase{"UnknownLetter",     {"-x"},          1, illegal("-x")},
    CommandLineCase{"LoneDash",          {"-"},           1, illegal("-")},
    CommandLineCase{"LoneSlash",         {"/"},           1, illegal("/")},
    CommandLineCase{"Empty",             {""},            1, illegal("")},
    CommandLineCase{"SpeedTooLong",      {"-c1000"},      1, illegal("-c1000")},
    CommandLineCase{"SpeedZero",         {"-c0"},         1, illegal("-c0")},
    CommandLineCase{"SpeedBare",         {"-c"},          1, illegal("-c")},
    CommandLineCase{"SpeedNoDigits",     {"-cabc"},       1, illegal("-cabc")},
    CommandLineCase{"WriteTooLong",      {"-w12345"},     1, illegal("-w12345")},
    CommandLineCase{"WriteZero",         {"-w0"},         1, illegal("-w0")},
    CommandLineCase{"ReadZero",          {"/R-0"},        1, illegal("/R-0")},
    CommandLineCase{"AfterCounts",       {"-w100", "?"},  1, illegal("?")},
    CommandLineCase{"LongLetters",       {long_letters},  1, illegal(long_letters)},
    CommandLineCase{"LongSpeed",         {long_speed},    1, illegal(long_speed)}),
    case_name);

// Only a value of 0 is refused, so negative ones reach the report, and "-c6x" gives 6 because atoi
// stops at the letter. In FirstCountWins the search ends at "-w100", and "-w0" has just its prefix
// and letter checked. UpperCase gives the write count first, yet the read result is still printed
// first. FourDigits takes the largest values that fit: 9999 x 1024 and 999 x 1000000 both stay
// within 32 bits.
INSTANTIATE_TEST_SUITE_P(Counts, CommandLineTest, testing::Values(
    CommandLineCase{"WriteAlone",        {"-w500"},                 0, banner_text + write_500_frames_66_mhz},
    CommandLineCase{"BothAt33MHz",       {"-r100", "-w100", "-c33"}, 0, banner_text + read_100_frames_33_mhz + write_100_frames_33_mhz},
    CommandLineCase{"UpperCase",         {"/W100", "/R100"},        0, banner_text + read_100_frames_66_mhz + write_100_frames_66_mhz},
    CommandLineCase{"FirstSpeedWins",    {"-c66", "-c99", "-r100"}, 0, banner_text + read_100_frames_66_mhz},
    CommandLineCase{"FirstCountWins",    {"-w100", "-w0"},          0, banner_text + write_100_frames_66_mhz},
    CommandLineCase{"NegativeCount",     {"-r-20"},                 0, banner_text + read_minus_20_frames_66_mhz},
    CommandLineCase{"NegativeSpeed",     {"-c-5", "-r100"},         0, banner_text + read_100_frames_minus_5_mhz},
    CommandLineCase{"SpeedThenLetter",   {"-c6x", "-r100"},         0, banner_text + read_100_frames_6_mhz},
    CommandLineCase{"FourDigits",        {"-w9999", "-c999"},       0, banner_text + write_9999_frames_999_mhz}),
    case_name);
// clang-format on

using test_support::read_file;

struct TracedRun {
  ProgramRun run;
  std::string trace;
};

// A run with the simulated PC's trace on. A program that never reaches the machine writes no
// trace at all, so the file is removed before the run (and after it, to leave nothing behind).
TracedRun run_traced(const std::vector<std::string>& arguments, const char* name) {
  // The name keeps the trace files of different tests apart, should they run at the same time.
  const std::string path = std::string(BLITMARK_BINARY_DIR) + "/command_line_" + name + ".trace";
  std::remove(path.c_str());
  TracedRun traced{run_blitmark(arguments, path), ""};
  traced.trace = read_file(path);
  std::remove(path.c_str());
  return traced;
}

// Every video BIOS call and every DPMI call is a line of the trace.
constexpr const char* mode_13h_set = " bios int=0x10 ax=0x0013";
// In ax the high byte 0 asks the BIOS to set a mode and the low byte is the mode, here 3, the text
// mode set when the measurement is over.
constexpr const char* text_mode_set = " bios int=0x10 ax=0x0003";

TEST(CommandLineMeasurementRealTime, RunsWhenNoCountIsGiven) {
  // A speed alone leaves run_measurement at 1, so both argument lists must lead to a measurement.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"-c33"}}) {
    const TracedRun traced = run_traced(arguments, arguments.empty() ? "none" : "speed");
    EXPECT_EQ(traced.run.exit_status, 0) << "signal " << traced.run.signal;
    // Just the banner is compared, since the figures after it vary from run to run.
    EXPECT_EQ(traced.run.output.substr(0, banner_text.size()), banner_text);
    const auto mode_13h = traced.trace.find(mode_13h_set);
    // Fatal, because the position found is where the next search starts.
    ASSERT_NE(mode_13h, std::string::npos);
    // Searching from the mode 13h line on proves the order: text mode has to come back after the
    // graphics mode.
    EXPECT_NE(traced.trace.find(text_mode_set, mode_13h), std::string::npos);
  }
}

// One count is enough to clear run_measurement, so the first list gives only "-w500". The spaces
// around the searched words match a call of either kind, whatever its number or registers.
TEST(CommandLineMeasurement, IsSkippedWhenCountsAreGiven) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-w500"}, std::vector<std::string>{"-r100", "-w100", "-c33"}}) {
    const TracedRun traced = run_traced(arguments, "counts");
    EXPECT_EQ(traced.run.exit_status, 0);
    EXPECT_EQ(traced.trace.find(" bios "), std::string::npos) << traced.trace;
    EXPECT_EQ(traced.trace.find(" dpmi "), std::string::npos) << traced.trace;
  }
}

}  // namespace

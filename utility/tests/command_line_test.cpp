/*
 * Runs the built utility as a separate process and checks what its arguments make it print, return
 * and do to the simulated machine. The table cases compare the whole output and the exit status.
 * The other tests also take a trace of the run and search it for BIOS and DPMI lines, which show
 * whether a measurement took place.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/command_line_cases.h"
#include "support/report_texts.h"
#include "support/run_program.h"
#include "test_support/read_file.h"

namespace {

ProgramRun run_blitmark(const std::vector<std::string>& arguments,
                        const std::string& trace_path = "") {
  return run_program(BLITMARK_EXECUTABLE, arguments, trace_path);
}

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, PrintsWhatTheArgumentsAskFor) {
  const CommandLineCase& c = GetParam();
  const ProgramRun run = run_blitmark(c.arguments);
  EXPECT_EQ(run.output, c.output);
  EXPECT_EQ(run.exit_status, c.exit_status) << "signal " << run.signal;
}

// GoogleTest takes only letters, digits and underscores here, and a name must be unique within its
// instantiation.
std::string case_name(const testing::TestParamInfo<CommandLineCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Help, CommandLineTest, testing::ValuesIn(help_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(IllegalArgument, CommandLineTest,
                         testing::ValuesIn(illegal_argument_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Counts, CommandLineTest, testing::ValuesIn(count_cases()), case_name);

using test_support::read_file;

struct TracedRun {
  ProgramRun run;
  std::string trace;
};

// A run with the simulated PC's trace on. A program that never reaches the machine writes no
// trace at all, so the file is removed before the run (and after it, to leave nothing behind).
TracedRun run_traced(const std::vector<std::string>& arguments, const char* name) {
  // The callers' names (none, speed, counts) differ between the tests, so two running at once do
  // not share a trace file.
  const std::string path = std::string(BLITMARK_BINARY_DIR) + "/command_line_" + name + ".trace";
  std::remove(path.c_str());
  TracedRun traced{run_blitmark(arguments, path), ""};
  traced.trace = read_file(path);
  std::remove(path.c_str());
  return traced;
}

// Every video BIOS call and every DPMI call is a line of the trace.
constexpr const char* mode_13h_set = " bios int=0x10 ax=0x0013";
// AH 0 is the BIOS set-mode function and AL the mode: 0x13 for graphics, 0x03 for text.
constexpr const char* text_mode_set = " bios int=0x10 ax=0x0003";

TEST(CommandLineMeasurementRealTime, RunsWhenNoCountIsGiven) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"-c33"}}) {
    const TracedRun traced = run_traced(arguments, arguments.empty() ? "none" : "speed");
    EXPECT_EQ(traced.run.exit_status, 0) << "signal " << traced.run.signal;
    EXPECT_EQ(traced.run.output.substr(0, banner_text.size()), banner_text);
    const auto mode_13h = traced.trace.find(mode_13h_set);
    ASSERT_NE(mode_13h, std::string::npos);
    // The search starts at the mode 13h line, so a text mode set before it does not count.
    EXPECT_NE(traced.trace.find(text_mode_set, mode_13h), std::string::npos);
  }
}

TEST(CommandLineMeasurement, IsSkippedWhenCountsAreGiven) {
  // Either count alone clears run_measurement, so -w500 by itself must skip both passes.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-w500"}, std::vector<std::string>{"-r100", "-w100", "-c33"}}) {
    const TracedRun traced = run_traced(arguments, "counts");
    EXPECT_EQ(traced.run.exit_status, 0);
    EXPECT_EQ(traced.trace.find(" bios "), std::string::npos) << traced.trace;
    EXPECT_EQ(traced.trace.find(" dpmi "), std::string::npos) << traced.trace;
  }
}

}  // namespace

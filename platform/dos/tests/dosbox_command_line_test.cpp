// The utility's command-line cases run as BLITMARK.EXE in DOSBox: the same output as the Linux
// build's (line ends aside) and the same status, all in one DOSBox session.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/command_line_cases.h"
#include "support/dosbox_session.h"

namespace {

// The suite runs every case that fits in a single DOSBox session before the first test, and each
// test then only looks up its own result. Cases and runs are matched by position in this list, so
// repeated calls must return the same order.
std::vector<CommandLineCase> all_cases() {
  std::vector<CommandLineCase> cases;
  for (auto part : {help_cases(), illegal_argument_cases(), count_cases()}) {
    cases.insert(cases.end(), part.begin(), part.end());
  }
  return cases;
}

class DosCommandLineTest : public testing::TestWithParam<CommandLineCase> {
 public:
  static void SetUpTestSuite() {
    session_ = new DosboxSession(BLITMARK_DOS_TEST_DIR "/command_line", {BLITMARK_DOS_EXE});
    for (const CommandLineCase& c : all_cases()) {
      // Cases too long for DOS get -1 instead of being left out, which keeps run_index_ in step
      // with all_cases().
      run_index_.push_back(
          fits_dos_command_line(c.arguments) ? session_->add_run("BLITMARK.EXE", c.arguments) : -1);
    }
    session_->run("20000", 300);
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

 protected:
  static DosboxSession* session_;
  static std::vector<int> run_index_;
};

DosboxSession* DosCommandLineTest::session_ = nullptr;
std::vector<int> DosCommandLineTest::run_index_;

TEST_P(DosCommandLineTest, PrintsWhatTheLinuxBuildPrints) {
  const CommandLineCase& c = GetParam();
  const std::vector<CommandLineCase> cases = all_cases();
  // The search has no bound: it relies on the parameter coming from the same list and on names
  // being unique.
  std::size_t position = 0;
  while (std::string(cases[position].name) != c.name) ++position;
  if (run_index_[position] < 0) {
    GTEST_SKIP() << "a DOS command line carries at most 126 characters";
  }
  const DosRun run = session_->result(run_index_[position]);
  EXPECT_EQ(run.output, c.output);
  EXPECT_EQ(run.exit_status, c.exit_status);
}

// GoogleTest puts this name into the test's own, so it must be unique and made of letters, digits
// or underscores.
std::string case_name(const testing::TestParamInfo<CommandLineCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(All, DosCommandLineTest, testing::ValuesIn(all_cases()), case_name);

}  // namespace

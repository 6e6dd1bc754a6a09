/*
 * Checks the text of both reports by swapping descriptor 1 for a temporary file while they print.
 * Each case sets the frame counts and the CPU clock, captures the output and compares it whole
 * with the expected text. A count of zero prints nothing for its pass, while a negative one still
 * prints.
 */
#include "report.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "gtest/gtest.h"
#include "options.h"
#include "support/report_texts.h"

namespace {

// Everything the two reports write to standard output, in main's order: read, then write.
std::string capture_reports() {
  // Text buffered earlier must go out first, or it would land in the capture.
  std::fflush(stdout);
  std::FILE* capture = std::tmpfile();
  const int saved_stdout = dup(STDOUT_FILENO);
  dup2(fileno(capture), STDOUT_FILENO);
  report_read_results();
  report_write_results();
  // Flushed while descriptor 1 is still the temporary file; after the next dup2 the buffered text
  // would miss the capture.
  std::fflush(stdout);
  dup2(saved_stdout, STDOUT_FILENO);
  close(saved_stdout);

  std::string text;
  // The duplicated descriptor shares its file offset, which the writing left at the end.
  std::rewind(capture);
  for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture)) {
    text.push_back(static_cast<char>(c));
  }
  std::fclose(capture);
  return text;
}

struct ReportCase {
  const char* name;
  std::int32_t read;
  std::int32_t write;
  std::int32_t mhz;
  std::string expected;
};

std::string operator+(std::string_view a, std::string_view b) {
  return std::string(a).append(b);
}

class ReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, PrintsTheFiguresOfEachCountGiven) {
  const ReportCase& c = GetParam();
  // All three are set each time, as they outlive a case.
  read_frames = c.read;
  write_frames = c.write;
  cpu_speed_mhz = c.mhz;
  EXPECT_EQ(capture_reports(), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Counts, ReportTest, testing::Values(
    //          name                 read   write  MHz  expected
    ReportCase{"Read100",            100,   0,     66,  std::string(read_100_frames_66_mhz)},
    ReportCase{"Write100",           0,     100,   66,  std::string(write_100_frames_66_mhz)},
    ReportCase{"Read560",            560,   0,     66,  std::string(read_560_frames_66_mhz)},
    ReportCase{"NoCounts",           0,     0,     66,  ""},
    ReportCase{"Negative",           -20,   -20,   66,  read_minus_20_frames_66_mhz + write_minus_20_frames_66_mhz},
    ReportCase{"LargestOptions",     9999,  9999,  999, read_9999_frames_999_mhz + write_9999_frames_999_mhz},
    ReportCase{"LargestMeasured",    65535, 65535, 999, read_65535_frames_999_mhz + write_65535_frames_999_mhz}),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace

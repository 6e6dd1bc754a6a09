// The utility's report on the simulated PC's text screen: what it writes to standard output after
// its measurement goes through the video BIOS's teletype into the text buffer too, so that the
// screenshot taken at exit holds its lines, read back here through the BIOS's font. Redirected
// to a file, the report reaches the file alone, as on DOS.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/vga/bios_font.h"
#include "support/run_program.h"
#include "test_support/read_file.h"
#include "test_support/read_png.h"
#include "test_support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned columns = 80;
constexpr unsigned rows = 25;
constexpr unsigned cell_width = 9;
constexpr unsigned cell_height = 16;

// The character that the cell at `row`, `column` of a picture of mode 03h shows: the one whose
// font rows its lit dots (those not in the colour of the cell's top left dot, the background of
// every character the report writes) match, or '?' when none does; the cursor does not count.
char cell_character(const sim::Frame& picture, unsigned row, unsigned column) {
  const sim::Frame::Rgb background = picture.pixel(column * cell_width, row * cell_height);
  std::uint8_t rows_seen[cell_height] = {};
  for (unsigned y = 0; y < cell_height; ++y) {
    for (unsigned x = 0; x < 8; ++x) {
      if (!(picture.pixel(column * cell_width + x, row * cell_height + y) == background)) {
        rows_seen[y] |= static_cast<std::uint8_t>(0x80u >> x);
      }
    }
  }
  // The cursor, which mode 03h draws on row scans 13 and 14 of a blank, where the report ends.
  if (rows_seen[13] == 0xFF && rows_seen[14] == 0xFF) {
    rows_seen[13] = rows_seen[14] = 0;
  }
  for (unsigned code = 0x20; code < 0x7F; ++code) {
    bool same = true;
    for (unsigned y = 0; y < cell_height && same; ++y) {
      same = sim::bios_font_8x16[code][y] == rows_seen[y];
    }
    if (same) {
      return static_cast<char>(code);
    }
  }
  return '?';
}

// The screen's lines as text, trailing blanks removed.
std::vector<std::string> screen_lines(const sim::Frame& picture) {
  std::vector<std::string> lines;
  for (unsigned row = 0; row < rows; ++row) {
    std::string line;
    for (unsigned column = 0; column < columns; ++column) {
      line += cell_character(picture, row, column);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

class TextScreen : public ::testing::Test {
 protected:
  // Runs the utility with its screenshots asked for, in the scratch folder, with `redirect` on
  // its command line: unpaced, on a bus slow enough that its passes take frames to report.
  ProgramRun run(const std::string& redirect) const {
    return run_program("/bin/sh", {"-c",
                                   "cd \"$1\" && BLITMARK_SCREENSHOT=shot.png BLITMARK_MACHINE=vlb "
                                   "BLITMARK_SPEED=max exec \"$0\" " +
                                       redirect,
                                   BLITMARK_EXECUTABLE, scratch_.path().string()});
  }
  std::string file(const char* name) const { return scratch_.file(name); }

  test_support::ScratchDirectory scratch_;
};

TEST_F(TextScreen, TheExitScreenshotHoldsTheReportLineByLine) {
  const ProgramRun seen = run("");
  ASSERT_EQ(seen.exit_status, 0);
  // Mode 13h as the measurement left it, then the text screen at exit.
  const sim::Frame screen = test_support::read_png(file("shot-2.png"));
  ASSERT_EQ(screen.width, 720u);
  ASSERT_EQ(screen.height, 400u);
  const std::vector<std::string> report = test_support::lines_of(seen.output);
  ASSERT_GT(report.size(), 15u);
  ASSERT_LT(report.size(), rows);
  const std::vector<std::string> shown = screen_lines(screen);
  for (std::size_t line = 0; line < report.size(); ++line) {
    EXPECT_EQ(shown[line], report[line]) << "line " << line;
  }
  for (std::size_t line = report.size(); line < rows; ++line) {
    EXPECT_EQ(shown[line], "") << "line " << line;
  }
}

TEST_F(TextScreen, AReportRedirectedToAFileReachesTheFileAlone) {
  const ProgramRun seen = run(">report");
  ASSERT_EQ(seen.exit_status, 0);
  EXPECT_EQ(seen.output, "");
  const std::string report = test_support::read_file(file("report"));
  EXPECT_NE(report.find("Timing results: "), std::string::npos);
  const sim::Frame screen = test_support::read_png(file("shot-2.png"));
  ASSERT_EQ(screen.width, 720u);
  for (const std::string& line : screen_lines(screen)) {
    EXPECT_EQ(line, "");
  }
}

}  // namespace

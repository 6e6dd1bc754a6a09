// The trace and the screenshot as a user's shell meets them: under a file-size limit, the trace
// on the program's own standard output or error, and a screenshot that appears whole or not at
// all. Each run is a shell command line, as a user would type it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "test_support/read_file.h"
#include "test_support/real_time_share.h"
#include "test_support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr char banner[] = "\nBLITMARK v1.10a - A ZANTRA Utility - (C) 1994 ZANTRA Software\n\n";

class SideFiles : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(directory_ / "files"); }
  // A file of the run's own folder, where nothing but what the run writes lands.
  std::string file(const std::string& name) const { return (directory_ / "files" / name).string(); }
  std::string errors_path() const { return (directory_ / "errors").string(); }

  // Runs `script` in the shell, in the run's folder, with "$0" the program and its standard
  // error to errors_path() unless the script sends it elsewhere.
  ProgramRun run(const std::string& script) const {
    return run_program("/bin/sh",
                       {"-c", "cd \"$1\" && exec 2>\"$2\" && " + script, BLITMARK_EXECUTABLE,
                        (directory_ / "files").string(), errors_path()});
  }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_ / "files")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test_support::ScratchDirectory scratch_;
  const fs::path& directory_ = scratch_.path();
};

using Names = std::vector<std::string>;

// A write past the limit is a write error, as on a full disk: said, and the run goes on to its
// report instead of ending by SIGXFSZ.
TEST_F(SideFiles, PastTheFileSizeLimitIsAWriteErrorAndTheReportFollows) {
  struct Case {
    const char* script;
    const char* file;
    const char* message;
  };
  for (const Case c : {
           Case{"ulimit -f 1; BLITMARK_TRACE=trace exec \"$0\" 2>&1", "trace",
                "blitmark: cannot write the trace file trace (File too large); the rest of the "
                "run is untraced\n"},
           Case{"ulimit -f 0; BLITMARK_SCREENSHOT=shot.png exec \"$0\" 2>&1", "shot.png",
                "blitmark: cannot write the screenshot shot.png (File too large)\n"},
       }) {
    SCOPED_TRACE(c.script);
    fs::remove_all(directory_ / "files");
    fs::create_directories(directory_ / "files");
    const ProgramRun seen = run(c.script);
    ASSERT_FALSE(seen.timed_out);
    EXPECT_EQ(seen.signal, 0);
    EXPECT_EQ(seen.exit_status, 0);
    // Standard error is the pipe of standard output, a regular file being under the limit too.
    EXPECT_EQ(seen.output.rfind(c.message + std::string(banner), 0), 0u) << seen.output;
  }
  EXPECT_EQ(files(), Names{});  // no part of a picture
}

TEST_F(SideFiles, ATraceCutByTheLimitKeepsWhatWasWrittenUpToIt) {
  const ProgramRun seen = run("ulimit -f 1; BLITMARK_TRACE=trace exec \"$0\"");
  ASSERT_FALSE(seen.timed_out);
  EXPECT_EQ(seen.exit_status, 0);
  EXPECT_EQ(fs::file_size(file("trace")), 512u);
  EXPECT_NE(test_support::read_file(file("trace")).find(" machine profile="), std::string::npos);
}

// The program's own standard output or error named as the trace, by /dev/stdout or by the
// file's own name, is written after what is there: earlier lines kept, the report neither
// overwriting the trace nor overwritten by it.
TEST_F(SideFiles, ATraceOnTheProgramsOwnOutputWipesNothing) {
  struct Case {
    const char* script;
    const char* earlier;  // in the file before the run
    bool report_in_file;  // standard output is the file
  };
  for (const Case c : {
           Case{"BLITMARK_TRACE=/dev/stdout exec \"$0\" >>out", "earlier line\n", true},
           Case{"BLITMARK_TRACE=/dev/stdout exec \"$0\" >out", "", true},
           Case{"BLITMARK_TRACE=out exec \"$0\" >>out", "earlier line\n", true},
           Case{"BLITMARK_TRACE=/dev/stderr exec \"$0\" 2>>out", "earlier line\n", false},
           Case{"BLITMARK_TRACE=/dev/stderr exec \"$0\" 2>out", "", false},
       }) {
    SCOPED_TRACE(c.script);
    std::ofstream(file("out"), std::ios::binary) << c.earlier;
    const ProgramRun seen = run(c.script);
    ASSERT_FALSE(seen.timed_out);
    EXPECT_EQ(seen.exit_status, 0);
    // Nothing on standard error but, on a loaded host, the share of real time the run had.
    EXPECT_EQ(test_support::without_real_time_share(test_support::read_file(errors_path())), "");
    const std::string out = test_support::read_file(file("out"));
    ASSERT_EQ(out.rfind(c.earlier, 0), 0u) << out.substr(0, 200);
    // The trace's first line follows what was there, whole.
    const std::size_t start = std::strlen(c.earlier);
    const std::string first = out.substr(start, out.find('\n', start) - start);
    EXPECT_NE(first.find(" machine profile="), std::string::npos) << first;
    EXPECT_NE(out.find(" bios int=0x10 ax=0x0013\n"), std::string::npos);
    EXPECT_NE(out.find(" bios int=0x10 ax=0x0003\n"), std::string::npos);
    EXPECT_EQ(out.find(banner) != std::string::npos, c.report_in_file);
    EXPECT_EQ(seen.output.find(banner) != std::string::npos, !c.report_in_file);
    EXPECT_EQ(out.back(), '\n');
  }
}

// A screenshot that cannot be written whole leaves no part of itself, and a good picture of
// the same name from an earlier run stands as it was.
TEST_F(SideFiles, AScreenshotAppearsWholeOrNotAtAll) {
  const ProgramRun good = run("BLITMARK_SCREENSHOT=shot.png exec \"$0\"");
  ASSERT_EQ(good.exit_status, 0);
  // Mode 13h as the run left it, and the report on the text screen at exit.
  ASSERT_EQ(files(), (Names{"shot-2.png", "shot.png"}));
  const std::string picture = test_support::read_file(file("shot.png"));
  ASSERT_EQ(picture.substr(1, 3), "PNG");

  const ProgramRun failed = run("ulimit -f 0; BLITMARK_SCREENSHOT=shot.png exec \"$0\" 2>&1");
  EXPECT_EQ(failed.exit_status, 0);
  EXPECT_EQ(
      failed.output.rfind("blitmark: cannot write the screenshot shot.png (File too large)\n", 0),
      0u)
      << failed.output;
  EXPECT_EQ(files(), (Names{"shot-2.png", "shot.png"}));
  EXPECT_EQ(test_support::read_file(file("shot.png")), picture);
}

}  // namespace

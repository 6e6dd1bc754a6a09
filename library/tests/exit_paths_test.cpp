#include "library/exit_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "gtest/gtest.h"
#include "library/driver_activation.h"
#include "platform/ports.h"
#include "platform/video_bios.h"
#include "test_support/read_file.h"

// Every exit path ends the process, so each case runs in a child: a death test in the threadsafe
// style, which starts the test program afresh and runs only the statement's case in it. In the
// child, standard output is replaced by a stream that writes the text to a file and, when the
// first text arrives, notes the machine as the text finds it: the two flags, and the
// miscellaneous output register (0x67 in text mode 03h, 0x63 in mode 13h), read through its
// read port 0x3CC.

namespace {

constexpr std::uint16_t misc_output_read_port = 0x3CC;
constexpr std::uint8_t mode_13h = 0x13;
// The status of a child that could not capture its console: no exit path gives it.
constexpr int cannot_capture_status = 99;

struct ConsoleFiles {
  int text_fd = -1;
  int state_fd = -1;
  bool state_noted = false;
};

ConsoleFiles console_files;

ssize_t write_console(void*, const char* data, std::size_t size) {
  if (!console_files.state_noted) {
    console_files.state_noted = true;
    char state[96] = {};
    const int length = std::snprintf(
        state, sizeof state, "drivers_active=%d text_mode_active=%d misc_output=0x%02x",
        drivers_active, text_mode_active, platform::in_byte(misc_output_read_port));
    const ssize_t written = write(console_files.state_fd, state, static_cast<std::size_t>(length));
    static_cast<void>(written);
  }
  return write(console_files.text_fd, data, size);
}

void capture_console(const std::string& text_path, const std::string& state_path) {
  console_files.text_fd = open(text_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  console_files.state_fd = open(state_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (console_files.text_fd < 0 || console_files.state_fd < 0) {
    std::fprintf(stderr, "cannot create %s or %s\n", text_path.c_str(), state_path.c_str());
    _exit(cannot_capture_status);
  }
  stdout = fopencookie(nullptr, "w", {nullptr, write_console, nullptr, nullptr});
  // Unbuffered, so that each text is seen when the exit path writes it, not when the process
  // flushes its streams at the end.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

using test_support::read_file;

// Video BIOS calls as the simulated PC traces them.
constexpr const char* bios_call = " bios int=0x10 ";
constexpr const char* text_mode_set = " bios int=0x10 ax=0x0003";

using Action = void (*)();

class ExitPathTest : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    std::string base = std::string(test.test_suite_name()) + "." + test.name();
    std::replace(base.begin(), base.end(), '/', '.');
    base = std::string(BLITMARK_BINARY_DIR) + "/exit_paths." + base;
    text_path_ = base + ".out";
    state_path_ = base + ".state";
    trace_path_ = base + ".trace";
    // Inherited by the child, whose machine traces to it.
    setenv("BLITMARK_TRACE", trace_path_.c_str(), 1);
  }

  // Only the parent gets here: the child ends in the exit path.
  void TearDown() override {
    unsetenv("BLITMARK_TRACE");
    std::remove(text_path_.c_str());
    std::remove(state_path_.c_str());
    std::remove(trace_path_.c_str());
  }

  // Runs `prepare` and then `exit_path` in a child that must end with `status`.
  void run_exit_path(Action prepare, Action exit_path, int status) {
    EXPECT_EXIT(
        {
          capture_console(text_path_, state_path_);
          prepare();
          exit_path();
        },
        testing::ExitedWithCode(status), "");
  }

  std::string output() const { return read_file(text_path_); }
  std::string state() const { return read_file(state_path_); }
  std::string trace() const { return read_file(trace_path_); }

 private:
  std::string text_path_;
  std::string state_path_;
  std::string trace_path_;
};

void nothing() {}
void set_mode_13h() {
  platform::bios_set_video_mode(mode_13h);
}
// What an unchained mode setter leaves: a graphics mode on display and text mode marked inactive.
void set_graphics_mode() {
  platform::bios_set_video_mode(mode_13h);
  text_mode_active = 0;
}

const std::string long_name = std::string(3000, 'n') + "%s%n" + std::string(3000, 'm');

struct TextCase {
  const char* name;
  Action exit_path;
  int status;
  std::string output;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class ExitPathTextTest : public ExitPathTest, public testing::WithParamInterface<TextCase> {};

TEST_P(ExitPathTextTest, WritesItsTextVerbatimAndEndsWithItsStatus) {
  const TextCase& c = GetParam();
  run_exit_path(nothing, c.exit_path, c.status);
  EXPECT_EQ(output(), c.output);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Paths, ExitPathTextTest, testing::Values(
    TextCase{"NullMessage",      [] { exit_with_error(nullptr); },              1, ""},
    TextCase{"EmptyMessage",     [] { exit_with_error(""); },                   1, "\n"},
    TextCase{"Message",          [] { exit_with_error("abc"); },                1, "abc\n"},
    TextCase{"PercentSigns",     [] { exit_with_error("100% %s%n%d"); },        1, "100% %s%n%d\n"},
    TextCase{"Fatal",            [] { terminate_fatal(); },                     1, "\nFatal Error - TERMINATING\n"},
    TextCase{"LoadFailure",      [] { report_load_failure("%s%n.map"); },       1, "Unable to load %s%n.map\n"},
    TextCase{"WriteFailure",     [] { report_write_failure("screen.pcx"); },    1, "Unable to write screen.pcx\n"},
    TextCase{"NullName",         [] { report_load_failure(nullptr); },          1, "Unable to load \n"},
    TextCase{"LongLoadName",     [] { report_load_failure(long_name.c_str()); },  1, "Unable to load " + long_name + "\n"},
    TextCase{"LongWriteName",    [] { report_write_failure(long_name.c_str()); }, 1, "Unable to write " + long_name + "\n"},
    TextCase{"Normal",           [] { exit_normally(); },                       0, ""}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });
// clang-format on

struct ErrorPath {
  const char* name;
  Action exit_path;
};

void PrintTo(const ErrorPath& path, std::ostream* os) {
  *os << path.name;
}

class ErrorPathTest : public ExitPathTest, public testing::WithParamInterface<ErrorPath> {};

TEST_P(ErrorPathTest, InTextModeSetsNoMode) {
  run_exit_path(nothing, GetParam().exit_path, 1);
  EXPECT_EQ(trace().find(bios_call), std::string::npos);
  EXPECT_NE(state().find("text_mode_active=1"), std::string::npos) << state();
}

TEST_P(ErrorPathTest, AfterGraphicsModeSetsTextModeBeforeWriting) {
  run_exit_path(set_graphics_mode, GetParam().exit_path, 1);
  EXPECT_EQ(state(), "drivers_active=0 text_mode_active=1 misc_output=0x67");
  EXPECT_NE(trace().find(text_mode_set), std::string::npos);
}

// The utility's own mode 13h leaves text_mode_active set, so an error leaves it on display.
TEST_P(ErrorPathTest, AfterPlainMode13hLeavesTheDisplay) {
  run_exit_path(set_mode_13h, GetParam().exit_path, 1);
  EXPECT_EQ(state(), "drivers_active=0 text_mode_active=1 misc_output=0x63");
  EXPECT_EQ(trace().find(text_mode_set), std::string::npos);
}

TEST_P(ErrorPathTest, EndsTheDriversBeforeWriting) {
  run_exit_path(start_drivers, GetParam().exit_path, 1);
  EXPECT_NE(state().find("drivers_active=0"), std::string::npos) << state();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Paths, ErrorPathTest, testing::Values(
    ErrorPath{"Error",        [] { exit_with_error("abc"); }},
    ErrorPath{"Fatal",        [] { terminate_fatal(); }},
    ErrorPath{"LoadFailure",  [] { report_load_failure("level.map"); }},
    ErrorPath{"WriteFailure", [] { report_write_failure("screen.pcx"); }}),
    [](const testing::TestParamInfo<ErrorPath>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ExitPathTest, NormalExitSetsTextModeWhateverTheFlagSays) {
  for (const Action prepare : {nothing, set_mode_13h, set_graphics_mode}) {
    run_exit_path(prepare, exit_normally, 0);
    const std::string events = trace();
    const auto last_mode_set = events.rfind(bios_call);
    ASSERT_NE(last_mode_set, std::string::npos);
    EXPECT_EQ(events.find(text_mode_set, last_mode_set), last_mode_set) << events;
  }
}

TEST(EnterTextMode, SetsMode03hAndTheFlag) {
  set_graphics_mode();
  enter_text_mode();
  EXPECT_EQ(text_mode_active, 1);
  EXPECT_EQ(platform::in_byte(misc_output_read_port), 0x67);
}

}  // namespace

// BLITMARK_MACHINE as a user meets it: the profile the measurement runs on, the trace's first
// line, and a name that no profile has. These runs measure in real time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/run_program.h"
#include "test_support/read_file.h"
#include "test_support/real_time_share.h"
#include "test_support/scratch_directory.h"

namespace {

using test_support::read_file;

// How an unknown name is answered: the known profiles in their order, each with its bus.
const std::string known_profiles =
    "; known profiles: vlb (32-bit VESA local bus, 33.3 MHz), host (none: the host's own speed), "
    "isa8 (8-bit ISA, 8.33 MHz), isa16 (16-bit ISA, 8.33 MHz), pci (32-bit PCI, 33.3 MHz)";

// Runs blitmark with BLITMARK_MACHINE set as `setting` says (a shell assignment, or "unset"),
// standard error to `errors`.
ProgramRun run_blitmark(const std::string& setting, const std::string& errors,
                        const std::string& trace = "") {
  const std::string script =
      (setting == "unset" ? "unset BLITMARK_MACHINE; " : setting + " ") + "exec \"$0\" 2>\"$1\"";
  return run_program("/bin/sh", {"-c", script, BLITMARK_EXECUTABLE, errors}, trace);
}

int frames_in(const std::string& report, const std::string& heading) {
  const std::size_t at = report.find("Timing results: ", report.find(heading));
  return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + 16);
}

TEST(MachineProfileVariableRealTime, AnUnknownNameIsRefusedWithTheKnownOnes) {
  const test_support::ScratchDirectory scratch;
  const std::string errors = scratch.file("errors");
  const ProgramRun run = run_blitmark("export BLITMARK_MACHINE=isa32;", errors);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(read_file(errors),
            "blitmark: unknown machine profile BLITMARK_MACHINE=isa32" + known_profiles + "\n");
}

// What the user gave is echoed so that it cannot act on the terminal, and a long value does not
// fill it: bare when it prints as itself, otherwise quoted, escaped and cut at 64 characters.
TEST(MachineProfileVariable, AnUnknownValueIsEchoedQuotedAndCut) {
  const std::string ten_kilobytes(10 * 1024, 'x');
  std::string cut = "\"";
  cut.append(64, 'x').append("\"...");
  struct Case {
    std::string value;
    std::string shown;
  };
  const Case cases[] = {
      {"\x1b[2J\x1b[31mred\a", "\"\\x1b[2J\\x1b[31mred\\a\""},
      {"host\n", "\"host\\n\""},
      {"host ", "\"host \""},
      {ten_kilobytes, cut},
  };
  const char* const before = std::getenv("BLITMARK_MACHINE");
  const std::string restored = before != nullptr ? before : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const test_support::ScratchDirectory scratch;
    const std::string errors = scratch.file("errors");
    ASSERT_EQ(setenv("BLITMARK_MACHINE", c.value.c_str(), 1), 0);
    const ProgramRun run = run_blitmark("", errors);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(read_file(errors), "blitmark: unknown machine profile BLITMARK_MACHINE=" + c.shown +
                                     known_profiles + "\n");
  }
  if (before != nullptr) {
    setenv("BLITMARK_MACHINE", restored.c_str(), 1);
  } else {
    unsetenv("BLITMARK_MACHINE");
  }
}

// On the default profile, a local bus, the passes last about a hundred frames: 16,777,216 stores
// of 90 ns and 4,194,304 loads of 330 ns in the 13.7 ms of each 14.27 ms frame that the frame
// timer's handler leaves the kernel, 110.2 and 101.0 frames, one either way where a pass ends
// near a tick. The machine's time is the time the program ran, so a loaded host changes nothing.
TEST(MachineProfileVariableRealTime, UnsetOrEmptyItIsTheLocalBusAndBothReportsShow) {
  for (const std::string setting : {"unset", "export BLITMARK_MACHINE=;"}) {
    SCOPED_TRACE(setting);
    const test_support::ScratchDirectory scratch;
    const std::string errors = scratch.file("errors");
    const std::string trace = scratch.file("trace");
    const ProgramRun run = run_blitmark(setting, errors, trace);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(test_support::without_real_time_share(read_file(errors)), "");
    const std::string lines = read_file(trace);
    EXPECT_EQ(lines.substr(lines.find(' ') + 1, lines.find('\n') - lines.find(' ') - 1),
              "machine profile=vlb");
    const int write_frames = frames_in(run.output, "were written");
    const int read_frames = frames_in(run.output, "were read");
    EXPECT_NEAR(write_frames, 110, 1) << run.output;
    EXPECT_NEAR(read_frames, 101, 1) << run.output;
  }
}

}  // namespace

// Limits of the process (ulimit -f, -n, -u, -v) that the monitor's start meets, as a user meets
// them through a small program of the tests' own (programs/monitor_child.cpp): each is said as
// the limit it is, and the program runs to its end.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/monitor_runs.h"
#include "test_support/scratch_directory.h"

namespace monitor_runs {
namespace {

class MonitorLimits : public InAFolder {};

// A limit that the monitor's start meets is said as the limit it is, never as another error or a
// raw exception, and the program runs to its end as it would without the window or the capture.
TEST_F(MonitorLimits, AFileSizeLimitBelowTheSharedMemoryIsSaidAndTheRunGoesOn) {
  const std::string capture = "BLITMARK_CAPTURE=" + (folder / "c.mkv").string();
  const std::string window = "BLITMARK_DISPLAY=window";
  const struct {
    std::vector<std::string> environment;
    std::string lost;
  } cases[] = {
      {{capture}, "no capture"},
      {{window}, "no window"},
      {{capture, window}, "no window and no capture"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.lost);
    const Ran ran = run({.environment = each.environment,
                         .directory = folder,
                         .limits = {{RLIMIT_FSIZE, 5000 * 1024}}});
    EXPECT_TRUE(exited_with(ran, 0));
    ASSERT_EQ(ran.errors.size(), 1u);
    EXPECT_TRUE(ran.errors[0].starts_with("blitmark: " + each.lost +
                                          ": the memory to share with the monitor, "))
        << ran.errors[0];
    EXPECT_TRUE(ran.errors[0].ends_with(
        " KB, is past the file-size limit of 5000 KB (ulimit -f) (File too large)"))
        << ran.errors[0];
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// Every step of the monitor's start that a limit can stop is met by some limit of the sweep: each
// run ends well, and says either what it recorded or the limit that stopped it.
void sweep_limit(int resource, rlim_t from, rlim_t to, uid_t user, const std::string& reason) {
  if (sanitized) {
    GTEST_SKIP() << "the sanitizers' runtime needs what these limits deny: a pipe to look at "
                    "memory with (UndefinedBehaviorSanitizer) and a thread at exit "
                    "(LeakSanitizer)";
  }
  // Another user may not be able to enter the build folder (a checkout in a home of mode 0700):
  // for one, the program and its monitor run from a tree laid out as an installation in the
  // temporary folder, which any user can enter, and its files go there too.
  const test_support::ScratchDirectory scratch_folder =
      user == 0 ? scratch() : test_support::ScratchDirectory("/tmp", 0755);
  fs::path program = MONITOR_CHILD_EXECUTABLE;
  if (user != 0) {
    program = scratch_folder.path() / "bin" / "monitor_child";
    const fs::path monitor =
        (program.parent_path() / BLITMARK_MONITOR_FROM_PROGRAM).lexically_normal();
    for (const auto& [from_path, to_path] : {std::pair{fs::path(MONITOR_CHILD_EXECUTABLE), program},
                                             std::pair{fs::path(MONITOR_EXECUTABLE), monitor}}) {
      fs::create_directories(to_path.parent_path());
      fs::copy_file(from_path, to_path);
      chmod(to_path.c_str(), 0755);
    }
    for (fs::path up = monitor.parent_path(); up != scratch_folder.path(); up = up.parent_path()) {
      chmod(up.c_str(), 0755);
    }
  }
  const fs::path folder = scratch_folder.path() / "run";
  fs::create_directory(folder);
  ASSERT_EQ(chown(folder.c_str(), user, user), 0);
  bool stopped = false;
  bool recorded = false;
  for (rlim_t most = from; most <= to; ++most) {
    SCOPED_TRACE("limit " + std::to_string(most));
    const Ran ran = run({.program = program,
                         .environment = {"BLITMARK_CAPTURE=" + (folder / "c.mkv").string()},
                         .directory = folder,
                         .limits = {{resource, most}},
                         .user = user});
    EXPECT_TRUE(exited_with(ran, 0));
    std::string said;
    for (const std::string& each : ran.errors) {
      said += each + "\n";
    }
    ASSERT_GE(ran.errors.size(), 1u) << said;
    const std::string& line = ran.errors[0];
    if (line.starts_with("blitmark: capture ")) {
      // Mode 13h's file and the text screen's the program ends on.
      ASSERT_EQ(ran.errors.size(), 2u) << said;
      EXPECT_TRUE(ran.errors[1].starts_with("blitmark: capture ")) << said;
      recorded = true;
      continue;
    }
    ASSERT_EQ(ran.errors.size(), 1u) << said;
    stopped = true;
    EXPECT_TRUE(line.starts_with("blitmark: no capture: ")) << line;
    EXPECT_TRUE(line.ends_with(reason + std::to_string(most) + ")")) << line;
  }
  EXPECT_TRUE(stopped) << "no limit of the sweep stopped the monitor";
  EXPECT_TRUE(recorded) << "no limit of the sweep let the monitor record";
}

TEST_F(MonitorLimits, TooFewDescriptorsAreSaidAsTheDescriptorLimit) {
  // The program starts with standard input, output and error alone.
  sweep_limit(RLIMIT_NOFILE, 4, 12, 0, "Too many open files (ulimit -n is ");
}

TEST_F(MonitorLimits, TooFewProcessesAreSaidAsTheProcessLimit) {
  // The limit binds users other than root; this one has no processes but the test's.
  const uid_t user = 60000 + static_cast<uid_t>(getpid() % 5000);
  sweep_limit(RLIMIT_NPROC, 2, 10, user, "Resource temporarily unavailable (ulimit -u is ");
}

// A memory limit (ulimit -v) is said as what it keeps from the monitor, never as a monitor of
// another build: the least limit under which the capture is made is found by halving, then the
// megabytes below it are tried, and every run ends well and says no such thing. Where the limit
// first bites depends on where the host's libraries load, so no one line is expected.
TEST_F(MonitorLimits, AMemoryLimitIsNeverSaidAsAMonitorOfAnotherBuild) {
  if (sanitized) {
    GTEST_SKIP() << "the sanitizers' runtime reserves more address space than any such limit";
  }
  const auto run_limited = [&](rlim_t kilobytes) {
    const Ran ran = run({.environment = {"BLITMARK_CAPTURE=" + (folder / "c.mkv").string()},
                         .directory = folder,
                         .limits = {{RLIMIT_AS, kilobytes * 1024}}});
    bool recorded = false;
    for (const std::string& line : ran.errors) {
      EXPECT_EQ(line.find("of another build"), std::string::npos) << kilobytes << " KB: " << line;
      recorded = recorded || line.starts_with("blitmark: capture ");
    }
    // A program that started at all runs to its end, with or without its capture.
    if (!ran.errors.empty() && ran.errors[0].starts_with("blitmark:")) {
      EXPECT_TRUE(exited_with(ran, 0)) << kilobytes << " KB";
    }
    return recorded;
  };
  rlim_t without = 16 * 1024;     // KB: too little for the program's libraries
  rlim_t with = 4 * 1024 * 1024;  // KB: room for everything
  ASSERT_TRUE(run_limited(with)) << "no capture even under a limit of 4 GB";
  while (with - without > 512) {
    const rlim_t middle = without + (with - without) / 2;
    (run_limited(middle) ? with : without) = middle;
  }
  // Below the least limit that lets the capture be made, the steps of the monitor's start fail
  // in turn (its encoder's thread, the mapping of the shared memory, which takes 5.5 MB, its
  // libraries): each megabyte of 48 below it, so that no step of one is passed over.
  for (rlim_t below = 1024; below <= 48 * 1024 && below < with; below += 1024) {
    run_limited(with - below);
  }
}

}  // namespace
}  // namespace monitor_runs

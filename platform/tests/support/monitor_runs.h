#pragma once

// A small program of the tests' own (programs/monitor_child.cpp) run as a user runs a program
// with the monitor: started with its standard output and error into files of a folder of the
// case's, none of the test's descriptors, the host's environment but for the BLITMARK_ variables
// and the display, and the limits, ignored signals or user the case gives it; waited for with a
// bound, and what it said read back. For the tests of the monitor's process (monitor_*_test.cpp
// but those of its parts), which define MONITOR_CHILD_EXECUTABLE and MONITOR_WORK_DIR.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "test_support/bounded_wait.h"
#include "test_support/child.h"
#include "test_support/process_status.h"
#include "test_support/read_file.h"
#include "test_support/real_time_share.h"
#include "test_support/scratch_directory.h"

namespace monitor_runs {

namespace fs = std::filesystem;

// A run of some frames takes a moment; the bound is for one that hangs.
inline constexpr int exit_wait_s = 60;

// A scratch folder of the test's own under the build's, mode 0755 as the folders on a program's
// way are (some cases run the program as another user).
inline test_support::ScratchDirectory scratch() {
  fs::create_directories(MONITOR_WORK_DIR);
  chmod(MONITOR_WORK_DIR, 0755);
  return test_support::ScratchDirectory(MONITOR_WORK_DIR, 0755);
}

struct RunOptions {
  std::string program = MONITOR_CHILD_EXECUTABLE;
  std::vector<std::string> arguments = {"3"};       // frames
  std::vector<std::string> environment = {};        // BLITMARK_ and DISPLAY variables of the case
  fs::path directory = {};                          // where its files go; also its standard error
  std::vector<std::pair<int, rlim_t>> limits = {};  // setrlimit's resources and soft limits
  std::vector<int> ignored = {};                    // signals it starts with ignored
  uid_t user = 0;                                   // 0: the test's own; else it runs as this
};

struct Ran {
  std::optional<int> status;  // nothing when it had not ended within the bound
  std::vector<std::string> errors;
};

inline bool exited_with(const Ran& ran, int code) {
  return ran.status && WIFEXITED(*ran.status) && WEXITSTATUS(*ran.status) == code;
}

inline std::unique_ptr<test_support::Child> start(const RunOptions& options) {
  using test_support::Redirection;
  std::vector<std::string> arguments = {options.program};
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> added = options.environment;
  added.emplace_back("BLITMARK_MACHINE=host");
  const int flags = O_WRONLY | O_CREAT | O_TRUNC;
  auto child = std::make_unique<test_support::Child>(test_support::ChildOptions{
      .arguments = arguments,
      .environment =
          test_support::environment_without({"BLITMARK_", "DISPLAY=", "WAYLAND_DISPLAY="}, added),
      .redirections = {Redirection::file(STDOUT_FILENO, (options.directory / "stdout.txt").string(),
                                         flags, 0644),
                       Redirection::file(STDERR_FILENO, (options.directory / "stderr.txt").string(),
                                         flags, 0644)},
      .directory = options.directory.string(),
      .limits = options.limits,
      .ignored_signals = options.ignored,
      .user = options.user,
      .only_standard_descriptors = true});
  EXPECT_EQ(child->start_error(), 0) << std::strerror(child->start_error());
  return child;
}

// Waits (bounded) for the program that `start` started with `options` to end.
inline Ran finish(test_support::Child& child, const RunOptions& options) {
  Ran ran;
  ran.status = child.wait(exit_wait_s);
  ran.errors =
      test_support::lines_of(test_support::read_file((options.directory / "stderr.txt").string()));
  // A run that had less than 90% of real time (on a loaded host, as under a parallel test run)
  // ends by saying so: no line these tests look for.
  std::erase_if(ran.errors, test_support::is_real_time_share);
  return ran;
}

inline Ran run(const RunOptions& options) {
  return finish(*start(options), options);
}

// The monitor the program `pid` started: its one child, waited for (bounded); -1 when none came.
inline pid_t monitor_of(pid_t pid) {
  pid_t monitor = 0;
  const auto started = [&] { return (monitor = test_support::first_child(pid)) > 0; };
  return test_support::wait_until(started, exit_wait_s * 1000, 5) ? monitor : -1;
}

// A case with a scratch folder of its own for the program's files (the runs of a case of several
// share it).
class InAFolder : public ::testing::Test {
 protected:
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
};

}  // namespace monitor_runs

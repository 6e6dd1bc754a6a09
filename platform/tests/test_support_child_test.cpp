// The child process the tests start (test_support/child.h), as they rely on it: a program that
// cannot start says why by its error number, and one that starts has the directory, limits,
// signals, user and descriptors asked for, which a shell in the child shows.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/child.h"
#include "test_support/read_file.h"
#include "test_support/scratch_directory.h"

namespace {

using test_support::Finished;
using test_support::run_to_end;

// A shell's run ends in a moment; the bound is for one that hangs.
constexpr int run_timeout_s = 30;

TEST(TestSupportChild, AProgramThatCannotStartIsSaidByItsErrorNumber) {
  const test_support::ScratchDirectory scratch;
  const std::string not_executable = scratch.file("not-executable");
  ASSERT_EQ(close(open(not_executable.c_str(), O_WRONLY | O_CREAT, 0644)), 0);
  const struct {
    const char* what;
    test_support::ChildOptions options;
    int error;
  } cases[] = {
      {"no file at the path", {.arguments = {scratch.file("missing")}}, ENOENT},
      {"no program of the name on PATH", {.arguments = {"blitmark-no-such-program"}}, ENOENT},
      {"a file that is not executable", {.arguments = {not_executable}}, EACCES},
      {"no such working directory",
       {.arguments = {"/bin/true"}, .directory = scratch.file("missing")},
       ENOENT},
      {"a file to read that is not there",
       {.arguments = {"/bin/true"},
        .redirections = {test_support::Redirection::file(STDIN_FILENO, scratch.file("missing"),
                                                         O_RDONLY)}},
       ENOENT},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    const Finished finished = run_to_end(each.options, run_timeout_s);
    EXPECT_EQ(finished.start_error, each.error);
    EXPECT_FALSE(finished.status.has_value());
  }
  // And one that starts, for contrast: its exit status is its own.
  const Finished ran = run_to_end({.arguments = {"/bin/sh", "-c", "exit 3"}}, run_timeout_s);
  EXPECT_EQ(ran.start_error, 0);
  EXPECT_TRUE(test_support::exited_with(ran.status, 3));
}

TEST(TestSupportChild, StartsInTheDirectoryWithTheLimitsSignalsUserAndDescriptorsAsked) {
  // In /tmp, which the other user can enter wherever TMPDIR and the checkout are.
  const test_support::ScratchDirectory scratch("/tmp", 0755);
  // A descriptor of the test's own that its children may inherit (no close-on-exec).
  const int own = open("/dev/null", O_RDONLY);
  ASSERT_GT(own, STDERR_FILENO);
  // Another user only where the test may start one (as root).
  const uid_t user = getuid() == 0 ? 60000 + static_cast<uid_t>(getpid() % 5000) : 0;
  const std::string script = "pwd -P; ulimit -n; kill -USR1 $$; id -u; id -G; [ -e /proc/$$/fd/" +
                             std::to_string(own) + " ] && echo inherited || echo closed";
  for (const bool only_standard : {false, true}) {
    SCOPED_TRACE(only_standard ? "only standard descriptors" : "the test's descriptors too");
    const Finished finished = run_to_end({.arguments = {"/bin/sh", "-c", script},
                                          .directory = scratch.path().string(),
                                          .limits = {{RLIMIT_NOFILE, 64}},
                                          .ignored_signals = {SIGUSR1},
                                          .user = user,
                                          .only_standard_descriptors = only_standard},
                                         run_timeout_s);
    ASSERT_EQ(finished.start_error, 0);
    // It lived through SIGUSR1, which it ignores, to the end of the script.
    EXPECT_TRUE(test_support::exited_with(finished.status, 0)) << finished.errors;
    const std::vector<std::string> lines = test_support::lines_of(finished.output);
    ASSERT_EQ(lines.size(), 5u) << finished.output;
    EXPECT_EQ(lines[0], std::filesystem::canonical(scratch.path()).string());
    EXPECT_EQ(lines[1], "64");
    if (user != 0) {
      // The user's own group alone: none of the test's.
      EXPECT_EQ(lines[2], std::to_string(user));
      EXPECT_EQ(lines[3], std::to_string(user));
    } else {
      EXPECT_EQ(lines[2], std::to_string(getuid()));
    }
    EXPECT_EQ(lines[4], only_standard ? "closed" : "inherited");
  }
  close(own);
}

}  // namespace

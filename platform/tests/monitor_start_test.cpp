// Which monitor executable a program starts, as a user meets it through a small program of the
// tests' own (programs/monitor_child.cpp): the one of the tree the program is installed in, never
// one that another user could have planted, and the wait for its start, which is no real time the
// machine lacked.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/monitor_runs.h"
#include "test_support/read_file.h"

namespace monitor_runs {
namespace {

// A tree laid out as the installation lays one out: the program in bin/, the monitor where the
// program looks for it first. The monitor the case places there only notes that it was started.
class InstalledTree : public ::testing::Test {
 protected:
  // Each case a tree of its own (a test of several cases makes it again for each).
  void SetUp() override {
    tree_ = scratch_.path() / "tree";
    fs::create_directory(tree_);
    chmod(tree_.c_str(), 0755);
    program_ = tree_ / "bin" / "monitor_child";
    monitor_ = tree_ / "bin" / BLITMARK_MONITOR_FROM_PROGRAM;
    fs::create_directories(program_.parent_path());
    fs::create_directories(monitor_.lexically_normal().parent_path());
    fs::copy_file(MONITOR_CHILD_EXECUTABLE, program_);
    chmod(program_.c_str(), 0755);
  }
  void TearDown() override { fs::remove_all(tree_); }

  // An executable that says it was started, at `path`.
  fs::path noting_program(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\necho \"$@\" > '" << started_file().string() << "'\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  fs::path started_file() const { return tree_ / "started"; }
  bool started() const { return fs::exists(started_file()); }

  Ran run_capturing() {
    return run({.program = program_,
                .environment = {"BLITMARK_CAPTURE=" + (tree_ / "c.mkv").string()},
                .directory = tree_});
  }

  const test_support::ScratchDirectory scratch_ = scratch();
  fs::path tree_;
  fs::path program_;
  fs::path monitor_;  // as the program names it, through bin/..
};

TEST_F(InstalledTree, TheTreesOwnMonitorIsStartedNotTheConfiguredOrTheBuiltOne) {
  noting_program(monitor_.lexically_normal());
  const Ran ran = run_capturing();
  EXPECT_TRUE(exited_with(ran, 0));
  EXPECT_TRUE(test_support::read_file(started_file()).starts_with("none "))
      << "the tree's monitor was not started";
  // The noting monitor gives no answer: the program says that, and nothing of a refusal.
  EXPECT_EQ(ran.errors,
            std::vector<std::string>{
                "blitmark: no capture: the monitor ended before it opened the display"});
}

// A monitor reached through a link: started only when no one but root and the user could have
// planted the link, the folders on its way or the program it leads to.
TEST_F(InstalledTree, AMonitorThatAnotherUserCouldHavePlantedIsRefusedAndSaidAndAnotherStarted) {
  const fs::path folder = monitor_.lexically_normal().parent_path();
  struct Case {
    std::string what;
    std::function<void()> plant;
    std::string reason;  // "": trusted, and started
  };
  const std::string planted = (tree_ / "planted" / "program").string();
  const std::vector<Case> cases = {
      {"a link to a program in folders of the user's own",
       [&] { fs::create_symlink(noting_program(planted), monitor_.lexically_normal()); }, ""},
      {"a link in a folder that anyone can write to and replace what it holds",
       [&] {
         fs::create_symlink(noting_program(planted), monitor_.lexically_normal());
         chmod(folder.c_str(), 0777);
       },
       folder.string() + " is writable by others"},
      {"a link of the user's own in a sticky folder that anyone can write to, as /tmp",
       [&] {
         fs::create_symlink(noting_program(planted), monitor_.lexically_normal());
         chmod(folder.c_str(), 01777);
       },
       ""},
      {"a link of another user's in a sticky folder that anyone can write to",
       [&] {
         fs::create_symlink(noting_program(planted), monitor_.lexically_normal());
         chmod(folder.c_str(), 01777);
         ASSERT_EQ(lchown(monitor_.lexically_normal().c_str(), 65534, 65534), 0);
       },
       monitor_.lexically_normal().string() + " belongs to another user (uid 65534)"},
      {"a link of another user's",
       [&] {
         fs::create_symlink(noting_program(planted), monitor_.lexically_normal());
         ASSERT_EQ(lchown(monitor_.lexically_normal().c_str(), 65534, 65534), 0);
       },
       monitor_.lexically_normal().string() + " belongs to another user (uid 65534)"},
      {"a link to a program in a folder that its group can write to",
       [&] {
         fs::create_symlink(noting_program(planted), monitor_.lexically_normal());
         chmod((tree_ / "planted").c_str(), 0775);
       },
       (tree_ / "planted").string() + " is writable by its group"},
      {"a link to a program of another user's",
       [&] {
         fs::create_symlink(noting_program(planted), monitor_.lexically_normal());
         ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
       },
       planted + " belongs to another user (uid 65534)"},
      {"a link to a program that others can write to",
       [&] {
         fs::create_symlink(noting_program(planted), monitor_.lexically_normal());
         chmod(planted.c_str(), 0777);
       },
       planted + " is writable by others"},
      {"a folder on the way that is a link to a folder anyone can write to",
       [&] {
         noting_program(tree_ / "open" / "blitmark-monitor");
         chmod((tree_ / "open").c_str(), 0777);
         fs::remove(folder);
         fs::create_directory_symlink(tree_ / "open", folder);
       },
       (tree_ / "open").string() + " is writable by others"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    TearDown();
    SetUp();
    each.plant();
    const Ran ran = run_capturing();
    EXPECT_TRUE(exited_with(ran, 0));
    if (each.reason.empty()) {
      EXPECT_TRUE(started());
      EXPECT_EQ(ran.errors.size(), 1u) << ran.errors.front();  // only that it gave no answer
      continue;
    }
    EXPECT_FALSE(started()) << "the planted program ran";
    if (ran.errors.size() < 2) {
      ADD_FAILURE() << "the refusal and the monitor started in its place are not said";
      continue;
    }
    EXPECT_EQ(ran.errors[0],
              "blitmark: the monitor program " + monitor_.string() + " is refused: " + each.reason);
    EXPECT_TRUE(ran.errors[1].starts_with("blitmark: the monitor program /")) << ran.errors[1];
    EXPECT_TRUE(ran.errors[1].ends_with(" is started in its place")) << ran.errors[1];
  }
}

// The monitor held up at its start (here by a monitor executable that waits before it runs the
// real one): real time in which the machine waited for the monitor, not time the host took from
// it, so the run's share of real time leaves it out.
TEST_F(InstalledTree, TheWaitForTheMonitorIsNoRealTimeTheMachineLacked) {
  constexpr int hold_s = 3;
  std::ofstream(monitor_.lexically_normal())
      << "#!/bin/sh\nsleep " << hold_s << "\nexec '" << MONITOR_EXECUTABLE << "' \"$@\"\n";
  chmod(monitor_.lexically_normal().c_str(), 0755);
  const fs::path trace = tree_ / "trace.txt";
  const Ran ran = run({.program = program_,
                       .arguments = {"20"},
                       .environment = {"BLITMARK_CAPTURE=" + (tree_ / "c.mkv").string(),
                                       "BLITMARK_TRACE=" + trace.string()},
                       .directory = tree_});
  ASSERT_TRUE(exited_with(ran, 0));
  // The trace's last line: "<machine us> time real=<us> share=<n>%". The machine runs 20 frames
  // (0.29 s); the host would have to take over 3 s from it for real time to pass the hold.
  const std::vector<std::string> lines = test_support::lines_of(test_support::read_file(trace));
  ASSERT_FALSE(lines.empty());
  long long machine_us = 0;
  long long real_us = 0;
  ASSERT_EQ(std::sscanf(lines.back().c_str(), "%lld time real=%lld", &machine_us, &real_us), 2)
      << lines.back();
  EXPECT_LT(real_us - machine_us, hold_s * 1'000'000LL) << lines.back();
  EXPECT_GT(real_us, 0);
}

}  // namespace
}  // namespace monitor_runs

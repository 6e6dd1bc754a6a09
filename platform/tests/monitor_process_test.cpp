// The monitor's process as a user meets it, through a small program of the tests' own
// (programs/monitor_child.cpp): which monitor executable a program starts and which it refuses,
// what the program says when the monitor cannot start or ends, and that the program runs on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "test_support/child.h"
#include "test_support/child_process.h"
#include "test_support/read_file.h"
#include "test_support/real_time_share.h"
#include "test_support/scratch_directory.h"
#include "test_support/video_file.h"
#include "test_support/x_server.h"

namespace {

namespace fs = std::filesystem;

constexpr int exit_wait_s = 60;

// A scratch folder of the test's own under the build's, mode 0755 as the folders on a program's
// way are (some cases run the program as another user).
test_support::ScratchDirectory scratch() {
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

bool exited_with(const Ran& ran, int code) {
  return ran.status && WIFEXITED(*ran.status) && WEXITSTATUS(*ran.status) == code;
}

// Starts the program with standard input /dev/null, its output and errors into files of
// `directory`, none of the test's descriptors, and the host's environment but for the BLITMARK_
// variables and the display.
std::unique_ptr<test_support::Child> start(const RunOptions& options) {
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
Ran finish(test_support::Child& child, const RunOptions& options) {
  Ran ran;
  ran.status = child.wait(exit_wait_s);
  ran.errors =
      test_support::lines_of(test_support::read_file((options.directory / "stderr.txt").string()));
  // A run that had less than 90% of real time (on a loaded host, as under a parallel test run)
  // ends by saying so: no line these tests look for.
  std::erase_if(ran.errors, test_support::is_real_time_share);
  return ran;
}

Ran run(const RunOptions& options) {
  return finish(*start(options), options);
}

// The monitor the program `pid` started: its one child, waited for (bounded); -1 when none came.
pid_t monitor_of(pid_t pid) {
  const std::string children =
      "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  std::string text;
  const auto started = [&] { return !(text = test_support::read_file(children)).empty(); };
  if (!test_support::wait_until(started, exit_wait_s * 1000, 5)) {
    return -1;
  }
  return static_cast<pid_t>(std::atol(text.c_str()));
}

// --- which monitor a program starts ---------------------------------------------------------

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

// --- limits of the process ------------------------------------------------------------------

// A limit that the monitor's start meets is said as the limit it is, never as another error or a
// raw exception, and the program runs to its end as it would without the window or the capture.
TEST(MonitorLimits, AFileSizeLimitBelowTheSharedMemoryIsSaidAndTheRunGoesOn) {
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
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

TEST(MonitorLimits, TooFewDescriptorsAreSaidAsTheDescriptorLimit) {
  // The program starts with standard input, output and error alone.
  sweep_limit(RLIMIT_NOFILE, 4, 12, 0, "Too many open files (ulimit -n is ");
}

TEST(MonitorLimits, TooFewProcessesAreSaidAsTheProcessLimit) {
  // The limit binds users other than root; this one has no processes but the test's.
  const uid_t user = 60000 + static_cast<uid_t>(getpid() % 5000);
  sweep_limit(RLIMIT_NPROC, 2, 10, user, "Resource temporarily unavailable (ulimit -u is ");
}

// A memory limit (ulimit -v) is said as what it keeps from the monitor, never as a monitor of
// another build: the least limit under which the capture is made is found by halving, then the
// megabytes below it are tried, and every run ends well and says no such thing. Where the limit
// first bites depends on where the host's libraries load, so no one line is expected.
TEST(MonitorLimits, AMemoryLimitIsNeverSaidAsAMonitorOfAnotherBuild) {
  if (sanitized) {
    GTEST_SKIP() << "the sanitizers' runtime reserves more address space than any such limit";
  }
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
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

// --- the monitor's end ----------------------------------------------------------------------

// The monitor's process once it has answered: its encoder's thread runs beside its main one.
bool answered(pid_t monitor) {
  const std::string tasks = "/proc/" + std::to_string(monitor) + "/task";
  for (const std::int64_t deadline = test_support::now_ms() + exit_wait_s * 1000;
       test_support::now_ms() < deadline; usleep(5000)) {
    std::error_code error;
    const auto count =
        std::distance(fs::directory_iterator(tasks, error), fs::directory_iterator());
    if (!error && count >= 2) {
      return true;
    }
  }
  return false;
}

TEST(MonitorEnd, AMonitorKilledIsSaidAsWhatEndedItAlsoWhenTheProgramIgnoresSigchld) {
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
  const struct {
    std::vector<int> ignored;
    std::string cause;
  } cases[] = {
      {{}, "the monitor was ended by signal 9 (Killed)"},
      {{SIGCHLD}, "the monitor ended (how, the program cannot tell: it ignores SIGCHLD)"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.cause);
    const RunOptions options{.arguments = {"200"},
                             .environment = {"BLITMARK_CAPTURE=" + (folder / "c.mkv").string()},
                             .directory = folder,
                             .ignored = each.ignored};
    const std::unique_ptr<test_support::Child> program = start(options);
    const pid_t monitor = monitor_of(program->pid());
    ASSERT_GT(monitor, 0);
    ASSERT_TRUE(answered(monitor));
    ASSERT_EQ(kill(monitor, SIGKILL), 0);
    const Ran ran = finish(*program, options);
    EXPECT_TRUE(exited_with(ran, 0));
    EXPECT_EQ(ran.errors,
              std::vector<std::string>{"blitmark: no capture from now on: " + each.cause +
                                       "; the program runs on without it"});
  }
}

// A monitor stopped (SIGSTOP, a debugger) finishes nothing: at the program's end it is given up
// on soon, and said, where a busy one finishing its capture is waited for up to 10 s.
TEST(MonitorEnd, AMonitorStoppedAtTheEndIsGivenUpOnSoonAndSaid) {
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
  const fs::path trace = folder / "trace.txt";
  const RunOptions options{.arguments = {"60"},
                           .environment = {"BLITMARK_CAPTURE=" + (folder / "c.mkv").string(),
                                           "BLITMARK_TRACE=" + trace.string()},
                           .directory = folder};
  const std::int64_t started = test_support::now_ms();
  const std::unique_ptr<test_support::Child> program = start(options);
  const pid_t monitor = monitor_of(program->pid());
  ASSERT_GT(monitor, 0);
  ASSERT_TRUE(answered(monitor));
  ASSERT_EQ(kill(monitor, SIGSTOP), 0);
  const Ran ran = finish(*program, options);
  const std::int64_t took_ms = test_support::now_ms() - started;
  EXPECT_TRUE(exited_with(ran, 0));
  EXPECT_EQ(ran.errors, std::vector<std::string>{"blitmark: the monitor was stopped when the "
                                                 "program ended, and is ended: its capture is not "
                                                 "finished"});
  // Beyond the machine's own run (its time, from the trace's last line), the end waited far less
  // than the 10 s a monitor that is still working is given.
  const std::vector<std::string> lines = test_support::lines_of(test_support::read_file(trace));
  ASSERT_FALSE(lines.empty());
  const long long machine_ms = std::atoll(lines.back().c_str()) / 1000;
  EXPECT_LT(took_ms - machine_ms, 5'000) << lines.back();
}

// The wall clock stepped by a day, either way, as the program ends with its monitor stopped
// (through a preloaded library, the program's reads of the wall clock a day off the kernel's):
// the end waits by the monotonic clock, so the stopped monitor is given up on as without the
// step, neither waited for until the wall clock comes round nor spun on, and the machine's time
// ends where the program's did, as in the run without the step.
TEST(MonitorEnd, AWallClockSteppedAtTheEndNeitherHoldsTheEndNorRunsMachineTimeOn) {
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
  const fs::path step = folder / "step";
  const fs::path trace = folder / "trace.txt";
  // Machine time at the end of a run, from the trace's last line, or -1.
  const auto run_with_monitor_stopped = [&](std::vector<std::string> environment) {
    fs::remove(step);
    environment.push_back("BLITMARK_CAPTURE=" + (folder / "c.mkv").string());
    environment.push_back("BLITMARK_TRACE=" + trace.string());
    // 120 frames, 1.7 s of paced machine time after the monitor's answer, where the test's own
    // steps from the answer to the stop take a moment.
    const RunOptions options{.arguments = {"120"}, .environment = environment, .directory = folder};
    const std::unique_ptr<test_support::Child> program = start(options);
    const pid_t monitor = monitor_of(program->pid());
    EXPECT_TRUE(monitor > 0 && answered(monitor));
    std::ofstream{step};
    EXPECT_EQ(kill(monitor, SIGSTOP), 0);
    const Ran ran = finish(*program, options);
    EXPECT_TRUE(exited_with(ran, 0));
    EXPECT_EQ(ran.errors, std::vector<std::string>{"blitmark: the monitor was stopped when the "
                                                   "program ended, and is ended: its capture is "
                                                   "not finished"});
    const std::vector<std::string> lines = test_support::lines_of(test_support::read_file(trace));
    return lines.empty() ? -1LL : std::atoll(lines.back().c_str());
  };
  const long long unstepped_us = run_with_monitor_stopped({});
  ASSERT_GT(unstepped_us, 0);
  for (const char* seconds : {"86400", "-86400"}) {
    SCOPED_TRACE(std::string("the wall clock read ") + seconds + " s off");
    EXPECT_EQ(run_with_monitor_stopped({"LD_PRELOAD=" WALL_CLOCK_STEP_PRELOAD,
                                        "WALL_CLOCK_STEP_WHEN=" + step.string(),
                                        std::string("WALL_CLOCK_STEP_SECONDS=") + seconds}),
              unstepped_us);
  }
}

// --- the display ----------------------------------------------------------------------------

// An X server that has taken the connection and answers nothing, as a stopped one: a socket of
// the test's own at the display's place that nobody accepts on.
class SilentXServer {
 public:
  SilentXServer() : name_(x_test::unused_display_name()) {
    mkdir("/tmp/.X11-unix", 01777);
    path_ = "/tmp/.X11-unix/X" + name_.substr(1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    unlink(path_.c_str());
    listening_ = fd_ >= 0 &&
                 bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 listen(fd_, 16) == 0;
  }
  ~SilentXServer() {
    close(fd_);
    unlink(path_.c_str());
  }
  bool listening() const { return listening_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string path_;
  int fd_ = -1;
  bool listening_ = false;
};

TEST(MonitorDisplay, ADisplayThatDoesNotAnswerLosesTheWindowNotTheCapture) {
  const SilentXServer server;
  ASSERT_TRUE(server.listening());
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
  const Ran ran = run({.arguments = {"30"},
                       .environment = {"DISPLAY=" + server.name(), "BLITMARK_DISPLAY=window",
                                       "BLITMARK_CAPTURE=" + (folder / "c.mkv").string()},
                       .directory = folder});
  EXPECT_TRUE(exited_with(ran, 0));
  ASSERT_EQ(ran.errors.size(), 3u);
  EXPECT_EQ(ran.errors[0],
            "blitmark: no window on display " + server.name() + ": its X server does not answer");
  EXPECT_TRUE(ran.errors[1].starts_with("blitmark: capture " + (folder / "c.mkv").string() + ": "))
      << ran.errors[1];
  // The text screen the program ends on.
  EXPECT_TRUE(
      ran.errors[2].starts_with("blitmark: capture " + (folder / "c-2.mkv").string() + ": "))
      << ran.errors[2];
  EXPECT_TRUE(fs::file_size(folder / "c.mkv") > 0);
}

// --- the window, under an X server of the test's own (in real time, so alone) ---------------

constexpr int window_wait_ms = 15'000;
const std::string window_title = "monitor_child - 320 x 200";

// Closing the window ends the program, by SIGINT as Ctrl+C would; where the program ignores
// SIGINT (started with & from a script), by SIGTERM, and where it ignores that too, by SIGKILL.
TEST(MonitorWindowRealTime, ClosingTheWindowEndsTheProgramWhateverSignalsItIgnores) {
  x_test::XServer x;
  ASSERT_TRUE(x.running()) << "no Xvfb: scripts/install-dependencies installs it";
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
  const struct {
    std::vector<int> ignored;
    int ended_by;
  } cases[] = {{{}, SIGINT}, {{SIGINT}, SIGTERM}, {{SIGINT, SIGTERM}, SIGKILL}};
  for (const auto& each : cases) {
    SCOPED_TRACE(strsignal(each.ended_by));
    const RunOptions options{.arguments = {},
                             .environment = {"DISPLAY=" + x.name(), "BLITMARK_DISPLAY=window"},
                             .directory = folder,
                             .ignored = each.ignored};
    const std::unique_ptr<test_support::Child> program = start(options);
    const Window window = x.wait_for_window(window_title, window_wait_ms);
    EXPECT_NE(window, 0u);
    x.request_close(window);
    const Ran ran = finish(*program, options);
    ASSERT_TRUE(ran.status.has_value()) << "the program did not end";
    EXPECT_TRUE(WIFSIGNALED(*ran.status));
    EXPECT_EQ(WTERMSIG(*ran.status), each.ended_by);
    // The monitor ends with the program, its window with it: gone before the next case looks for
    // a window of the same title.
    EXPECT_TRUE(
        test_support::wait_until([&] { return !x.window_exists(window); }, window_wait_ms, 10))
        << "the window stayed after the program ended";
  }
}

TEST(MonitorWindowRealTime, AWindowDestroyedByAnotherClientIsSaidInTheProgramsWords) {
  x_test::XServer x;
  ASSERT_TRUE(x.running()) << "no Xvfb: scripts/install-dependencies installs it";
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
  const RunOptions options{.arguments = {"400"},
                           .environment = {"DISPLAY=" + x.name(), "BLITMARK_DISPLAY=window"},
                           .directory = folder};
  const std::unique_ptr<test_support::Child> program = start(options);
  const Window window = x.wait_for_window(window_title, window_wait_ms);
  ASSERT_NE(window, 0u);
  x.destroy(window);
  const Ran ran = finish(*program, options);
  EXPECT_TRUE(exited_with(ran, 0));
  EXPECT_EQ(ran.errors, std::vector<std::string>{"blitmark: no window on display " + x.name() +
                                                 " from now on: another X client destroyed the "
                                                 "window; the program runs on without it"});
}

// --- what the program says of its monitor ---------------------------------------------------

TEST(MonitorVariables, AnUnknownDisplayIsRefusedWithTheKnownOnes) {
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
  for (const std::string value : {"bogus", "windows", "1", " window"}) {
    SCOPED_TRACE(value);
    const Ran ran = run({.environment = {"BLITMARK_DISPLAY=" + value}, .directory = folder});
    EXPECT_TRUE(exited_with(ran, 1));
    EXPECT_EQ(test_support::read_file((folder / "stdout.txt").string()), "");
    ASSERT_EQ(ran.errors.size(), 1u);
    EXPECT_TRUE(ran.errors[0].starts_with("blitmark: unknown display BLITMARK_DISPLAY="))
        << ran.errors[0];
    EXPECT_TRUE(ran.errors[0].ends_with("; known displays: window none")) << ran.errors[0];
  }
}

// The display's names are taken in either case, as the machine's profiles and speeds are: WINDOW
// asks for the window (here said missing, as no display is named), None for none.
TEST(MonitorVariables, TheDisplaysNamesAreTakenInEitherCase) {
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
  const Ran window = run({.environment = {"BLITMARK_DISPLAY=WINDOW"}, .directory = folder});
  EXPECT_TRUE(exited_with(window, 0));
  EXPECT_EQ(window.errors, std::vector<std::string>{
                               "blitmark: no window: no display is named (DISPLAY is not set)"});
  const Ran none = run({.environment = {"BLITMARK_DISPLAY=None"}, .directory = folder});
  EXPECT_TRUE(exited_with(none, 0));
  EXPECT_EQ(none.errors, std::vector<std::string>{});
}

TEST(MonitorVariables, ACaptureOfNoLosslessContainerIsRefusedAndTheProgramRunsOn) {
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
  const Ran ran = run(
      {.environment = {"BLITMARK_CAPTURE=" + (folder / "run.txt").string()}, .directory = folder});
  EXPECT_TRUE(exited_with(ran, 0));
  EXPECT_FALSE(fs::exists(folder / "run.txt"));
  ASSERT_EQ(ran.errors.size(), 1u);
  EXPECT_TRUE(ran.errors[0].starts_with("blitmark: no capture: ")) << ran.errors[0];
}

// With no display to open: one line that says what is missing, not the display library's words,
// and the run goes on to its end.
TEST(MonitorDisplay, NoDisplayToOpenIsSaidOnceInTheProgramsWords) {
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
  const std::string unused = x_test::unused_display_name();
  const struct {
    std::string display;
    std::string line;
  } cases[] = {
      {"", "blitmark: no window: no display is named (DISPLAY is not set)"},
      {unused, "blitmark: no window on display " + unused + ": its X server cannot be reached"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.line);
    const Ran ran = run({.arguments = {"30"},
                         .environment = {"DISPLAY=" + each.display, "BLITMARK_DISPLAY=window"},
                         .directory = folder});
    EXPECT_TRUE(exited_with(ran, 0));
    EXPECT_EQ(ran.errors, std::vector<std::string>{each.line});
  }
}

// A monitor killed while its window shows is said once, the capture with it while one records, and
// the program runs to its end; a capture cut short leaves nothing behind.
TEST(MonitorWindowRealTime, AMonitorKilledIsSaidOnceAndTheProgramRunsToItsEnd) {
  x_test::XServer x;
  ASSERT_TRUE(x.running()) << "no Xvfb: scripts/install-dependencies installs it";
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
  const struct {
    bool capture;
    std::string lost;
  } cases[] = {
      {false, "no window on display " + x.name()},
      {true, "no window on display " + x.name() + " and no capture"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.lost);
    const fs::path capture = folder / "killed.mkv";
    std::vector<std::string> environment = {"DISPLAY=" + x.name(), "BLITMARK_DISPLAY=window"};
    if (each.capture) {
      environment.push_back("BLITMARK_CAPTURE=" + capture.string());
    }
    const RunOptions options{.arguments = {"240"}, .environment = environment, .directory = folder};
    const std::unique_ptr<test_support::Child> program = start(options);
    const Window window = x.wait_for_window(window_title, window_wait_ms);
    ASSERT_NE(window, 0u);
    const pid_t owner = x.owner_of(window);
    ASSERT_GT(owner, 0);
    ASSERT_NE(owner, program->pid());
    ASSERT_EQ(kill(owner, SIGKILL), 0);
    const Ran ran = finish(*program, options);
    EXPECT_TRUE(exited_with(ran, 0));
    EXPECT_EQ(ran.errors, std::vector<std::string>{"blitmark: " + each.lost +
                                                   " from now on: the monitor was ended by signal "
                                                   "9 (Killed); the program runs on without it"});
    EXPECT_FALSE(fs::exists(capture));
  }
}

}  // namespace

// --- what a capture holds -------------------------------------------------------------------

namespace {

// Standard error without the line that a run which had less than 90% of real time ends with (on
// a loaded host, as under a parallel test run).
std::vector<std::string> said(const Ran& ran) {
  std::vector<std::string> lines = ran.errors;
  std::erase_if(lines, test_support::is_real_time_share);
  return lines;
}

// What ffprobe says of a file's video stream: "<width>x<height>x<display aspect>".
std::string probed(const fs::path& file) {
  const test_support::Video video = test_support::probe_video(file.string());
  if (video.width == 0) {
    return "";
  }
  return std::to_string(video.width) + "x" + std::to_string(video.height) + "x" +
         video.display_aspect;
}

}  // namespace

// A split that moves by an odd scan line every other frame changes what each scan line shows,
// not the screen's size: the capture holds mode 13h's screen as the window shows it, every scan
// line with its border, 328 x 414 shown as 4:3, in one file, from the first frame after the mode
// set to the last before text.
TEST(MonitorCaptureFiles, ASplitMovedByAnOddLineEveryOtherFrameStaysInOneFile) {
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
  const Ran ran = run({.arguments = {"20", "split"},
                       .environment = {"BLITMARK_CAPTURE=" + (folder / "c.mkv").string()},
                       .directory = folder});
  ASSERT_TRUE(exited_with(ran, 0));
  EXPECT_TRUE(fs::exists(folder / "c.mkv"));
  // The text screen the program ends on is a file of its own, of another size.
  EXPECT_TRUE(fs::exists(folder / "c-2.mkv"));
  EXPECT_FALSE(fs::exists(folder / "c-3.mkv"));
  const std::vector<std::string> lines = said(ran);
  ASSERT_EQ(lines.size(), 2u);
  unsigned frames = 0;
  char rest[64] = {};
  const std::string start = "blitmark: capture " + (folder / "c.mkv").string() + ": ";
  ASSERT_TRUE(lines[0].starts_with(start)) << lines[0];
  ASSERT_EQ(std::sscanf(lines[0].c_str() + start.size(), "%u frames of %63[^\n]", &frames, rest), 2)
      << lines[0];
  EXPECT_EQ(std::string(rest), "328 x 414 at 70.09 Hz");
  // Twenty waits for a frame: the frames between the one of the mode set and the one of the
  // return to text.
  EXPECT_GE(frames, 19u);
  EXPECT_LE(frames, 21u);
  EXPECT_EQ(probed(folder / "c.mkv"), "328x414x4:3");
}

// The capture holds the screen the window shows, the border in the Overscan Color included; a
// screenshot holds the mode's picture alone. So every frame of the capture is the screenshot's
// picture, each row on two scan lines, inside mode 13h's border (eight pixels on the left, eight
// lines above and six below, from the CRT controller's blanking) in the program's magenta.
TEST(MonitorCaptureFiles, TheOverscanColourIsInTheCapturesFramesAndNotInTheScreenshot) {
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
  const Ran ran = run({.arguments = {"3", "border"},
                       .environment = {"BLITMARK_CAPTURE=" + (folder / "c.mkv").string(),
                                       "BLITMARK_SCREENSHOT=" + (folder / "s.png").string()},
                       .directory = folder});
  ASSERT_TRUE(exited_with(ran, 0));
  const test_support::Video screenshot = test_support::read_video((folder / "s.png").string());
  ASSERT_EQ(screenshot.frames.size(), 1u);
  const sim::Frame& picture = screenshot.frames[0];
  ASSERT_EQ(picture.width, 320u);
  ASSERT_EQ(picture.height, 200u);
  const sim::Frame::Rgb magenta{255, 0, 255};
  for (unsigned y = 0; y < picture.height; ++y) {
    for (unsigned x = 0; x < picture.width; ++x) {
      ASSERT_NE(picture.pixel(x, y), magenta) << "the screenshot at " << x << ", " << y;
    }
  }

  sim::Frame screen{.width = 328, .height = 414, .rgb = {}};
  for (unsigned y = 0; y < screen.height; ++y) {
    for (unsigned x = 0; x < screen.width; ++x) {
      const bool in_picture = x >= 8 && y >= 8 && y < 408;
      const sim::Frame::Rgb pixel = in_picture ? picture.pixel(x - 8, (y - 8) / 2) : magenta;
      screen.rgb.insert(screen.rgb.end(), {pixel.red, pixel.green, pixel.blue});
    }
  }
  const test_support::Video video = test_support::read_video((folder / "c.mkv").string());
  ASSERT_GE(video.frames.size(), 2u);  // the frames of the three waits after the mode set's
  for (std::size_t frame = 0; frame < video.frames.size(); ++frame) {
    ASSERT_EQ(video.frames[frame].width, screen.width) << "frame " << frame;
    ASSERT_EQ(video.frames[frame].height, screen.height) << "frame " << frame;
    EXPECT_TRUE(video.frames[frame].rgb == screen.rgb) << "frame " << frame;
  }
}

// A program that goes from mode 13h to text and back, twice: a file for each phase, as the
// timing changes at each mode set (mode 03h's screen: 738 x 414 at 70.09 Hz, 4:3, its 720 x 400
// of characters with two 9-dot characters of border on the left, eight lines above and six
// below), and no frame said missing, for the frames of a mode set are left out on purpose, never
// lost.
TEST(MonitorCaptureFiles, EachPhaseOfGraphicsAndTextIsAFileOfItsOwnAndNoFrameIsMissing) {
  const test_support::ScratchDirectory scratch_folder = scratch();
  const fs::path& folder = scratch_folder.path();
  const Ran ran = run({.arguments = {"10", "textmode"},
                       .environment = {"BLITMARK_CAPTURE=" + (folder / "c.mkv").string()},
                       .directory = folder});
  ASSERT_TRUE(exited_with(ran, 0));
  const std::vector<std::string> lines = said(ran);
  ASSERT_EQ(lines.size(), 4u);
  const char* sizes[] = {"328 x 414", "738 x 414", "328 x 414", "738 x 414"};
  const char* names[] = {"c.mkv", "c-2.mkv", "c-3.mkv", "c-4.mkv"};
  for (unsigned file = 0; file < 4; ++file) {
    const std::string start = "blitmark: capture " + (folder / names[file]).string() + ": ";
    ASSERT_TRUE(lines[file].starts_with(start)) << lines[file];
    EXPECT_NE(lines[file].find(std::string(" frames of ") + sizes[file] + " at 70.09 Hz"),
              std::string::npos)
        << lines[file];
    EXPECT_EQ(lines[file].find("missing"), std::string::npos) << lines[file];
  }
  EXPECT_EQ(probed(folder / "c-2.mkv"), "738x414x4:3");
  EXPECT_FALSE(fs::exists(folder / "c-5.mkv"));
}

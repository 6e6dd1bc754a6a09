// The monitor's process as a user meets it, through a small program of the tests' own
// (programs/monitor_child.cpp): which monitor executable a program starts and which it refuses,
// what the program says when the monitor cannot start or ends, and that the program runs on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/read_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int exit_wait_s = 60;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// A scratch folder of the test's own, mode 0755, under the build's.
fs::path scratch(const std::string& name) {
  const fs::path path = fs::path(MONITOR_WORK_DIR) / (std::to_string(getpid()) + "_" + name);
  fs::remove_all(path);
  fs::create_directories(path);
  chmod(MONITOR_WORK_DIR, 0755);
  chmod(path.c_str(), 0755);
  return path;
}

struct RunOptions {
  std::string program = MONITOR_CHILD_EXECUTABLE;
  std::vector<std::string> arguments = {"3"};  // frames
  std::vector<std::string> environment = {};   // BLITMARK_ and DISPLAY variables of the case
  fs::path directory = {};                     // where its files go; also its standard error
};

struct Ran {
  std::optional<int> status;  // nothing when it had not ended within the bound
  std::vector<std::string> errors;
};

bool exited_with(const Ran& ran, int code) {
  return ran.status && WIFEXITED(*ran.status) && WEXITSTATUS(*ran.status) == code;
}

// Runs the program to its end with standard input /dev/null, its output and errors into files of
// `directory`, and the host's environment but for the BLITMARK_ variables and the display.
Ran run(const RunOptions& options) {
  std::vector<std::string> environment = options.environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (!text.starts_with("BLITMARK_") && !text.starts_with("DISPLAY=") &&
        !text.starts_with("WAYLAND_DISPLAY=")) {
      environment.push_back(text);
    }
  }
  environment.emplace_back("BLITMARK_MACHINE=host");
  std::vector<char*> envp;
  for (std::string& text : environment) {
    envp.push_back(text.data());
  }
  envp.push_back(nullptr);
  std::vector<std::string> words = {options.program};
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const std::string errors = (options.directory / "stderr.txt").string();
  const std::string output = (options.directory / "stdout.txt").string();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(options.directory.c_str()) != 0) {
      _exit(126);
    }
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  Ran ran;
  ran.status = test_support::wait_for_exit(child, exit_wait_s);
  ran.errors = lines_of(test_support::read_file(errors));
  // A run that had less than 90% of real time (on a loaded host, as under a parallel test run)
  // ends by saying so: no line these tests look for.
  std::erase_if(ran.errors, [](const std::string& line) {
    return line.starts_with("blitmark: the simulated PC had ");
  });
  return ran;
}

// --- which monitor a program starts ---------------------------------------------------------

// A tree laid out as the installation lays one out: the program in bin/, the monitor where the
// program looks for it first. The monitor the case places there only notes that it was started.
class InstalledTree : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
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
      {"a link in a folder that anyone can write to, as /tmp",
       [&] {
         fs::create_symlink(noting_program(planted), monitor_.lexically_normal());
         chmod(folder.c_str(), 01777);
       },
       folder.string() + " is writable by others"},
      {"a link of another user's",
       [&] {
         fs::create_symlink(noting_program(planted), monitor_.lexically_normal());
         lchown(monitor_.lexically_normal().c_str(), 65534, 65534);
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
         chown(planted.c_str(), 65534, 65534);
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
         chmod((tree_ / "open").c_str(), 01777);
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

}  // namespace

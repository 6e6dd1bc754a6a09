// The program's outputs when they cannot be written: standard output full or closed, the trace
// and the screenshot on a full device or on a FIFO that nobody reads. Each is said in one line on
// standard error with its reason; standard output's loss ends with status 1, the others let the
// run go on, and none can hang the program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/run_program.h"
#include "test_support/child.h"
#include "test_support/child_process.h"
#include "test_support/real_time_share.h"
#include "test_support/scratch_directory.h"

namespace {

using test_support::now_ms;

enum class Output { pipe, full_device, closed };

struct RunSeen {
  std::string output;
  std::string errors;
  std::string side_channel;  // what a reader of the FIFO got
  int exit_status = -1;      // -1 when a signal ended it, or it was killed for taking too long
  bool timed_out = false;
};

// Reads what `fd` has; false at its end, where it is closed when `close_at_end`.
bool drain(int& fd, std::string& into, bool close_at_end) {
  char chunk[4096] = {};
  const ssize_t count = read(fd, chunk, sizeof chunk);
  if (count > 0) {
    into.append(chunk, static_cast<std::size_t>(count));
    return true;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
    return count < 0 && errno == EINTR;
  }
  if (close_at_end) {
    close(fd);
    fd = -1;
  }
  return false;
}

// Runs blitmark with `arguments`, standard input from /dev/null, standard output as `output`
// says, the simulated PC's requests only as `environment` gives them, and `fifo_reader` (a FIFO
// opened for reading, or -1) read as it runs. Killed after 60 s.
RunSeen run_blitmark(const std::vector<std::string>& arguments, Output output,
                     const std::vector<std::string>& environment = {}, int fifo_reader = -1) {
  std::vector<std::string> argv{BLITMARK_EXECUTABLE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  using test_support::Redirection;
  const Redirection standard_output[] = {
      Redirection::copy_of(STDOUT_FILENO, out[1]),
      Redirection::file(STDOUT_FILENO, "/dev/full", O_WRONLY),
      Redirection::closed(STDOUT_FILENO),
  };
  test_support::Child child(
      {.arguments = argv,
       .environment = test_support::environment_without({"BLITMARK_"}, environment),
       .redirections = {standard_output[static_cast<int>(output)],
                        Redirection::copy_of(STDERR_FILENO, err[1])}});
  close(out[1]);
  close(err[1]);
  EXPECT_EQ(child.start_error(), 0) << std::strerror(child.start_error());

  RunSeen run;
  int fds[3] = {out[0], err[0], fifo_reader};
  std::string* into[3] = {&run.output, &run.errors, &run.side_channel};
  const std::int64_t deadline = now_ms() + 60'000;
  // A FIFO reads as ended until its writer opens it: it is read on until the program is gone.
  while ((fds[0] >= 0 || fds[1] >= 0) && now_ms() < deadline) {
    pollfd sources[3] = {};
    for (int i = 0; i < 3; ++i) {
      sources[i] = {.fd = fds[i], .events = POLLIN, .revents = 0};  // a negative fd is skipped
    }
    if (poll(sources, 3, 100) <= 0) {
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      if (fds[i] >= 0 && sources[i].revents != 0) {
        drain(fds[i], *into[i], i != 2);
      }
    }
  }
  while (fds[2] >= 0 && drain(fds[2], run.side_channel, false) && !run.side_channel.empty() &&
         now_ms() < deadline) {
  }
  for (int fd : fds) {
    if (fd >= 0) {
      close(fd);
    }
  }
  // Its outputs closed a moment before it ended.
  const std::optional<int> status =
      child.wait(static_cast<int>(std::max<std::int64_t>(0, deadline - now_ms()) / 1000 + 1));
  run.timed_out = !status;
  if (status && WIFEXITED(*status)) {
    run.exit_status = WEXITSTATUS(*status);
  }
  return run;
}

const std::vector<std::string> reproduce = {"-r100", "-w100"};
const std::vector<std::string> measure = {};

struct StandardOutputCase {
  const char* name;
  std::vector<std::string> arguments;
  Output output;
  const char* message;  // all that standard error holds
  int exit_status;
};

class StandardOutput : public ::testing::TestWithParam<StandardOutputCase> {};

TEST_P(StandardOutput, ThatCannotBeWrittenIsSaidWithTheReasonAndStatusOne) {
  const StandardOutputCase& c = GetParam();
  const RunSeen run = run_blitmark(c.arguments, c.output);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(test_support::without_real_time_share(run.errors), c.message);
  EXPECT_EQ(run.exit_status, c.exit_status);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, StandardOutput,
    ::testing::Values(
        StandardOutputCase{"reproduced_to_a_pipe", reproduce, Output::pipe, "", 0},
        StandardOutputCase{
            "reproduced_to_a_full_device", reproduce, Output::full_device,
            "blitmark: cannot write the report to standard output (No space left on device)\n", 1},
        StandardOutputCase{
            "reproduced_to_a_closed_output", reproduce, Output::closed,
            "blitmark: cannot write the report to standard output (Bad file descriptor)\n", 1},
        StandardOutputCase{
            "measured_to_a_full_device", measure, Output::full_device,
            "blitmark: cannot write the report to standard output (No space left on device)\n", 1},
        StandardOutputCase{
            "measured_to_a_closed_output", measure, Output::closed,
            "blitmark: cannot write the report to standard output (Bad file descriptor)\n", 1},
        StandardOutputCase{"usage_to_a_pipe", {"-h"}, Output::pipe, "", 1},
        StandardOutputCase{"usage_to_a_full_device",
                           {"-h"},
                           Output::full_device,
                           "blitmark: cannot write the usage text to standard output (No space "
                           "left on device)\n",
                           1},
        StandardOutputCase{"illegal_argument_to_a_full_device",
                           {"-x"},
                           Output::full_device,
                           "blitmark: cannot write the usage text to standard output (No space "
                           "left on device)\n",
                           1},
        StandardOutputCase{
            "usage_to_a_closed_output",
            {"/H"},
            Output::closed,
            "blitmark: cannot write the usage text to standard output (Bad file descriptor)\n",
            1}),
    [](const ::testing::TestParamInfo<StandardOutputCase>& info) {
      return std::string(info.param.name);
    });

// A FIFO in a scratch directory of its own, removed with it at the end.
class Fifo {
 public:
  Fifo() { EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0) << std::strerror(errno); }
  const std::string& path() const { return path_; }

 private:
  test_support::ScratchDirectory scratch_;
  std::string path_ = scratch_.file("fifo");
};

struct SideFileCase {
  const char* name;
  const char* variable;  // BLITMARK_TRACE or BLITMARK_SCREENSHOT
  bool fifo;             // a FIFO that nobody reads, or /dev/full
  const char* message;   // with %s for the file's name
};

class SideFile : public ::testing::TestWithParam<SideFileCase> {};

TEST_P(SideFile, ThatCannotBeWrittenIsSaidOnceAndTheRunGoesOn) {
  const SideFileCase& c = GetParam();
  const Fifo fifo;
  const std::string path = c.fifo ? fifo.path() : "/dev/full";
  const RunSeen run = run_blitmark(measure, Output::pipe, {std::string(c.variable) + "=" + path});
  ASSERT_FALSE(run.timed_out) << "the program hung";
  char expected[512] = {};
  std::snprintf(expected, sizeof expected, c.message, path.c_str());
  EXPECT_EQ(test_support::without_real_time_share(run.errors), expected);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.output.find("megabytes were written to video memory"), std::string::npos)
      << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Files, SideFile,
    ::testing::Values(
        SideFileCase{"trace_on_a_fifo_nobody_reads", "BLITMARK_TRACE", true,
                     "blitmark: cannot open the trace file %s (a FIFO that nobody reads); "
                     "running untraced\n"},
        SideFileCase{"trace_on_a_full_device", "BLITMARK_TRACE", false,
                     "blitmark: cannot write the trace file %s (No space left on device); the "
                     "rest of the run is untraced\n"},
        SideFileCase{"screenshot_on_a_fifo_nobody_reads", "BLITMARK_SCREENSHOT", true,
                     "blitmark: cannot write the screenshot %s (a FIFO that nobody reads)\n"},
        SideFileCase{"screenshot_on_a_full_device", "BLITMARK_SCREENSHOT", false,
                     "blitmark: cannot write the screenshot %s (No space left on device)\n"}),
    [](const ::testing::TestParamInfo<SideFileCase>& info) {
      return std::string(info.param.name);
    });

TEST(TraceOnAFifo, ThatSomeoneReadsGetsTheWholeTrace) {
  const Fifo fifo;
  const int reader = open(fifo.path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const RunSeen run =
      run_blitmark(measure, Output::pipe, {"BLITMARK_TRACE=" + fifo.path()}, reader);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(test_support::without_real_time_share(run.errors), "");
  EXPECT_EQ(run.exit_status, 0);
  ASSERT_FALSE(run.side_channel.empty());
  EXPECT_EQ(run.side_channel.back(), '\n');
  EXPECT_NE(run.side_channel.find(" bios int=0x10 ax=0x0013\n"), std::string::npos);
  EXPECT_NE(run.side_channel.find(" window stores="), std::string::npos);
}

}  // namespace

// A run's input recorded (BLITMARK_RECORD) and played again (BLITMARK_REPLAY) on the stepped
// clock: every byte the keyboard controller took, at the machine time it took it, and a replay
// that gives the machine the same bytes at the same times, so the same trace; a recording that
// is not this run's refused in one line, and one that ends while the program still runs said.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/interrupt_flag.h"
#include "platform/ports.h"
#include "sim/core/clock.h"
#include "sim/recording/recording_file.h"
#include "sim/testing/testing.h"
#include "support/recorded_input_printer.h"
#include "test_support/read_file.h"
#include "test_support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
namespace testing_sim = sim::testing;
using sim::Nanoseconds;

constexpr Nanoseconds ms = 1'000'000;

// The keys of the run, each typed at its machine time.
struct Typed {
  Nanoseconds at;
  std::vector<std::uint8_t> bytes;
};
const std::vector<Typed> typed = {
    {3 * ms, {0x1E, 0x9E}},                   // A, pressed and released
    {40 * ms, {0xE0, 0x48}},                  // Up
    {40 * ms + 250'000, {0xE0, 0xC8, 0x01}},  // released, then Escape
};
constexpr Nanoseconds run_ends_at = 100 * ms;

class InputRecording : public ::testing::Test {
 protected:
  // A death test's child runs the test again from its start, in a process that ends by exit and
  // so never lets go of a directory of its own: it works in its parent's, which is removed.
  static constexpr const char* parents_directory = "INPUT_RECORDING_TEST_DIRECTORY";

  void SetUp() override {
    if (const char* inherited = std::getenv(parents_directory)) {
      directory_ = inherited;
      return;
    }
    scratch_.emplace();
    directory_ = scratch_->path();
    setenv(parents_directory, directory_.c_str(), 1);
  }
  void TearDown() override {
    if (scratch_) {
      unsetenv(parents_directory);
    }
  }

  std::string path(const std::string& name) const { return (directory_ / name).string(); }

  // The run: the keys typed at their times (none when `type` is false), stepped to its end. Its
  // trace.
  static std::vector<std::string> run(bool type) {
    for (const Typed& key : typed) {
      testing_sim::step_to(key.at);
      for (const std::uint8_t byte : key.bytes) {
        if (type) {
          testing_sim::inject_keyboard_byte(byte);
        }
      }
    }
    testing_sim::step_to(run_ends_at);
    return testing_sim::take_trace();
  }

  static sim::Recording read_recording(const std::string& file) {
    sim::Recording recording;
    std::string error;
    EXPECT_TRUE(sim::parse_recording(test_support::read_file(file), recording, error)) << error;
    return recording;
  }

  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }

  std::optional<test_support::ScratchDirectory> scratch_;
  fs::path directory_;
};

TEST_F(InputRecording, RecordsEveryByteWithTheMachineTimeItWasTaken) {
  const std::string file = path("run.rec");
  testing_sim::power_on({.record_path = file.c_str()});
  run(true);
  EXPECT_FALSE(fs::exists(file));  // written at the end, whole
  testing_sim::shut_down();

  const sim::Recording recording = read_recording(file);
  EXPECT_EQ(recording.profile, "host");
  EXPECT_EQ(recording.program, program_invocation_short_name);
  // Each byte at the time it was typed, or, after the first of a key, when the handler that took
  // the byte before it had acknowledged it: some port accesses later.
  std::size_t next = 0;
  for (const Typed& key : typed) {
    for (const std::uint8_t byte : key.bytes) {
      ASSERT_LT(next, recording.inputs.size());
      const sim::RecordedInput& input = recording.inputs[next++];
      EXPECT_EQ(input.byte, byte);
      EXPECT_GE(input.time, key.at);
      EXPECT_LE(input.time, key.at + 10 * testing_sim::port_access_ns * Nanoseconds(next));
    }
  }
  EXPECT_EQ(next, recording.inputs.size());
  EXPECT_GE(recording.end, run_ends_at);
  EXPECT_LT(recording.end, run_ends_at + ms);
}

TEST_F(InputRecording, AReplayGivesTheSameBytesAtTheSameTimesAndSoTheSameTrace) {
  const std::string file = path("run.rec");
  testing_sim::power_on({.record_path = file.c_str()});
  const std::vector<std::string> recorded = run(true);
  testing_sim::shut_down();

  testing_sim::power_on({.replay_path = file.c_str()});
  const std::vector<std::string> replayed = run(false);
  testing_sim::shut_down();
  ASSERT_GT(recorded.size(), 7u * 7u);  // seven handler runs of seven lines, and the ticks'
  EXPECT_EQ(replayed, recorded);
  EXPECT_EQ(testing_sim::deliveries().by_line[1], 7u);
}

// A program that polls the keyboard controller with IRQ 1 masked: its reads of the status
// register at 0x64 are port reads like any other, traced and replayed alike.
TEST_F(InputRecording, APollingProgramsStatusReadsReplayAlike) {
  const auto polled_run = [](bool type, std::vector<std::uint8_t>& got) {
    platform::out_byte(0x21, static_cast<std::uint8_t>(platform::in_byte(0x21) | 0x02));
    for (const Typed& key : typed) {
      testing_sim::step_to(key.at);
      for (const std::uint8_t byte : key.bytes) {
        if (type) {
          testing_sim::inject_keyboard_byte(byte);
        }
      }
      for (int read = 0; read < 4 * static_cast<int>(key.bytes.size()); ++read) {
        if ((platform::in_byte(0x64) & 0x01) != 0) {
          got.push_back(platform::in_byte(0x60));
          const std::uint8_t port_b = platform::in_byte(0x61);
          platform::out_byte(0x61, static_cast<std::uint8_t>(port_b | 0x80));
          platform::out_byte(0x61, port_b);
        }
      }
    }
    testing_sim::step_to(run_ends_at);
    return testing_sim::take_trace();
  };
  std::vector<std::uint8_t> all_typed;
  for (const Typed& key : typed) {
    all_typed.insert(all_typed.end(), key.bytes.begin(), key.bytes.end());
  }

  const std::string file = path("run.rec");
  std::vector<std::uint8_t> got_recorded;
  testing_sim::power_on({.record_path = file.c_str()});
  const std::vector<std::string> recorded = polled_run(true, got_recorded);
  testing_sim::shut_down();

  std::vector<std::uint8_t> got_replayed;
  testing_sim::power_on({.replay_path = file.c_str()});
  const std::vector<std::string> replayed = polled_run(false, got_replayed);
  testing_sim::shut_down();

  EXPECT_EQ(got_recorded, all_typed);
  EXPECT_EQ(got_replayed, all_typed);
  EXPECT_EQ(replayed, recorded);
  const auto full_status_reads = std::count_if(recorded.begin(), recorded.end(), [](const auto& l) {
    return l.ends_with(" in 0x64 0x15 8");
  });
  EXPECT_EQ(full_status_reads, static_cast<std::ptrdiff_t>(all_typed.size()));
  EXPECT_EQ(testing_sim::deliveries().by_line[1], 0u);
}

TEST_F(InputRecording, AReplayedRunRecordedAgainGivesTheSameRecording) {
  const std::string first = path("first.rec");
  const std::string second = path("second.rec");
  testing_sim::power_on({.record_path = first.c_str()});
  run(true);
  testing_sim::shut_down();
  testing_sim::power_on({.record_path = second.c_str(), .replay_path = first.c_str()});
  run(false);
  testing_sim::shut_down();
  EXPECT_EQ(test_support::read_file(second), test_support::read_file(first));
}

// A key from the terminal that comes after an operation and before an HLT at the same machine
// time, which costs nothing to begin: taken at the HLT's start, it would be at a place that its
// replay passes before it, given at the end of the operation, whose time is the key's.
TEST_F(InputRecording, AKeyThatComesJustBeforeAHaltIsReplayedWhereItWasTaken) {
  const std::string file = path("run.rec");
  const auto halt_after_a_port_access = [](bool type) {
    testing_sim::step(ms);  // a poll of the devices, at which a replay's next byte is due
    platform::out_byte(0x80, 0);
    if (type) {
      testing_sim::type_on_terminal(0x1E);
    }
    platform::wait_for_interrupt();
    testing_sim::step_to(run_ends_at);
    return testing_sim::take_trace();
  };
  testing_sim::power_on({.record_path = file.c_str()});
  const std::vector<std::string> recorded = halt_after_a_port_access(true);
  testing_sim::shut_down();
  ASSERT_EQ(testing_sim::deliveries().by_line[1], 1u);

  testing_sim::power_on({.replay_path = file.c_str()});
  const std::vector<std::string> replayed = halt_after_a_port_access(false);
  testing_sim::shut_down();
  EXPECT_EQ(testing_sim::deliveries().by_line[1], 1u);
  EXPECT_EQ(replayed, recorded);
}

TEST_F(InputRecording, ARecordingThatCannotBeWrittenIsSaidAndLeavesNothing) {
  const std::string file = path("missing/run.rec");
  testing_sim::power_on({.record_path = file.c_str()});
  run(true);
  ::testing::internal::CaptureStderr();
  testing_sim::shut_down();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "blitmark: cannot write the recording " + file + " (No such file or directory)\n");
  EXPECT_FALSE(fs::exists(path("missing")));
}

using InputRecordingDeathTest = InputRecording;

TEST_F(InputRecordingDeathTest, ARecordingOfAnotherProfileIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string file = path("run.rec");
  testing_sim::power_on({.record_path = file.c_str()});
  run(true);
  testing_sim::shut_down();
  EXPECT_EXIT(testing_sim::power_on({.machine = "vlb", .replay_path = file.c_str()}),
              ::testing::ExitedWithCode(1),
              "^blitmark: cannot replay .*run.rec: it was recorded on the host profile, and this "
              "machine is vlb \\(BLITMARK_MACHINE=host replays it\\)\n$");
}

TEST_F(InputRecordingDeathTest, ARecordingOfAnotherProgramIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  write("other.rec", "blitmark input recording 1\nprofile host\nprogram bands\n10 end\n");
  const std::string file = path("other.rec");
  EXPECT_EXIT(testing_sim::power_on({.replay_path = file.c_str()}), ::testing::ExitedWithCode(1),
              "^blitmark: cannot replay .*other.rec: it is a recording of bands, not of " +
                  std::string(program_invocation_short_name) + "\n$");
}

TEST_F(InputRecordingDeathTest, ARecordingThatCannotBeReadIsSaidWithWhy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string missing = path("missing.rec");
  EXPECT_EXIT(testing_sim::power_on({.replay_path = missing.c_str()}), ::testing::ExitedWithCode(1),
              "^blitmark: cannot replay .*missing.rec: No such file or directory\n$");
  const std::string folder = path("folder.rec");
  fs::create_directory(folder);
  EXPECT_EXIT(testing_sim::power_on({.replay_path = folder.c_str()}), ::testing::ExitedWithCode(1),
              "^blitmark: cannot replay .*folder.rec: Is a directory\n$");
  write("cut.rec", "blitmark input recording 1\nprofile host\nprogram p\n10 key 0x1e\n12");
  const std::string cut = path("cut.rec");
  EXPECT_EXIT(testing_sim::power_on({.replay_path = cut.c_str()}), ::testing::ExitedWithCode(1),
              "^blitmark: cannot replay .*cut.rec: line 5: not a machine time in nanoseconds and "
              "an input \\(key or end\\): 12\n$");
}

// A file past the largest a recording can be is refused before it is read whole: a file of 5 GB
// that holds nothing (sparse), and a device that never ends. A read that fails is said as such,
// never as an empty file.
TEST_F(InputRecordingDeathTest, AFileLargerThanAnyRecordingOrUnreadableIsRefusedAsSuch) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string sparse = path("sparse.rec");
  write("sparse.rec", "blitmark input recording 1\n");
  fs::resize_file(sparse, std::uintmax_t{5} << 30);
  const std::string past = path("past.rec");
  write("past.rec", std::string(sim::Recording::largest_file + 1, '#'));
  for (const std::string& file : {sparse, std::string("/dev/zero"), past}) {
    EXPECT_EXIT(testing_sim::power_on({.replay_path = file.c_str()}), ::testing::ExitedWithCode(1),
                "^blitmark: cannot replay .*: larger than any recording \\(33 MB\\)\n$")
        << file;
  }
  EXPECT_EXIT(testing_sim::power_on({.replay_path = "/proc/self/mem"}),
              ::testing::ExitedWithCode(1),
              "^blitmark: cannot replay /proc/self/mem: Input/output error\n$");
}

TEST_F(InputRecordingDeathTest, ARecordingThatEndsWhileTheProgramRunsEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string file = path("run.rec");
  testing_sim::power_on({.record_path = file.c_str()});
  run(true);
  testing_sim::shut_down();
  const sim::Recording recording = read_recording(file);
  const auto replay_past = [&](Nanoseconds time) {
    testing_sim::power_on({.replay_path = file.c_str()});
    run(false);
    testing_sim::step_to(time);
    testing_sim::shut_down();
    std::_Exit(0);
  };
  // A run that ends within a second of the recorded end is the recorded run, however it ends.
  EXPECT_EXIT(replay_past(recording.end + sim::nanoseconds_per_second - ms),
              ::testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(replay_past(recording.end + sim::nanoseconds_per_second + 60 * ms),
              ::testing::ExitedWithCode(1),
              "^blitmark: the recording .*run.rec ended at 0.100 s of machine time while the "
              "program still waits for input; the run ends\n$");
}

}  // namespace

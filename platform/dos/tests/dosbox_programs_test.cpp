// The DOS programs in DOSBox: the measurement run of BLITMARK.EXE, at a fixed speed and at the
// host's full speed, reported as the Linux build reports the same frame counts; the examples run
// and end, printing what they print on the simulated PC.

#include <cstdlib>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/dosbox_session.h"
#include "support/run_program.h"
#include "test_support/read_file.h"

namespace {

struct Measured {
  int write_frames = 0;
  int read_frames = 0;
  bool found = false;
};

// The count after "Timing results: " in the pass that `heading` begins, or nothing.
bool count_after(const std::string& report, const std::string& heading, int& frames) {
  const std::string timing = "\n\nTiming results: ";
  const std::size_t pass = report.find(heading + timing);
  if (pass == std::string::npos)
    return false;
  frames = std::atoi(report.c_str() + pass + heading.size() + timing.size());
  return true;
}

Measured measured_frames(const std::string& report) {
  Measured measured;
  measured.found = count_after(report, "were read from video memory", measured.read_frames) &&
                   count_after(report, "were written to video memory", measured.write_frames);
  return measured;
}

// The Linux build's report of the same counts (and clock, `speed` when given): every figure
// follows from them, so the DOS report must be the same text to the last digit.
void expect_report_of_its_counts(const DosRun& run, const std::string& speed = "") {
  ASSERT_EQ(run.exit_status, 0) << run.output;
  const Measured measured = measured_frames(run.output);
  ASSERT_TRUE(measured.found) << run.output;
  EXPECT_GT(measured.write_frames, 0);
  EXPECT_GT(measured.read_frames, 0);
  std::vector<std::string> counts = {"-w" + std::to_string(measured.write_frames),
                                     "-r" + std::to_string(measured.read_frames)};
  if (!speed.empty())
    counts.push_back(speed);
  const ProgramRun linux_run = run_program(BLITMARK_EXECUTABLE, counts);
  EXPECT_EQ(run.output, linux_run.output);
}

class DosProgramsTest : public testing::Test {
 public:
  static void SetUpTestSuite() {
    fixed_ = new DosboxSession(
        BLITMARK_DOS_TEST_DIR "/programs",
        {BLITMARK_DOS_EXE, DOS_BANDS_EXE, DOS_MARKER_EXE, DOS_SCROLLER_EXE, DOS_VGA_PROBE_EXE});
    measurement_ = fixed_->add_run("BLITMARK.EXE", {});
    bands_ = fixed_->add_run("BANDS.EXE", {});
    marker_ = fixed_->add_run("MARKER.EXE", {"40"});
    scroller_ = fixed_->add_run("SCROLLER.EXE", {"60"});
    marker_refused_ = fixed_->add_run("MARKER.EXE", {"0"});
    probe_ = fixed_->add_run("VGAPROBE.EXE", {});
    fixed_->run("20000", 600);

    full_speed_ = new DosboxSession(BLITMARK_DOS_TEST_DIR "/full_speed", {BLITMARK_DOS_EXE});
    full_speed_measurement_ = full_speed_->add_run("BLITMARK.EXE", {"-c33"});
    full_speed_->run("max", 600);
  }
  static void TearDownTestSuite() {
    delete fixed_;
    delete full_speed_;
  }

 protected:
  static DosboxSession* fixed_;
  static DosboxSession* full_speed_;
  static int measurement_, bands_, marker_, scroller_, marker_refused_, probe_,
      full_speed_measurement_;
};

DosboxSession* DosProgramsTest::fixed_ = nullptr;
DosboxSession* DosProgramsTest::full_speed_ = nullptr;
int DosProgramsTest::measurement_ = 0;
int DosProgramsTest::bands_ = 0;
int DosProgramsTest::marker_ = 0;
int DosProgramsTest::scroller_ = 0;
int DosProgramsTest::marker_refused_ = 0;
int DosProgramsTest::probe_ = 0;
int DosProgramsTest::full_speed_measurement_ = 0;

TEST_F(DosProgramsTest, MeasurementAtAFixedSpeedReportsItsCounts) {
  expect_report_of_its_counts(fixed_->result(measurement_));
}

// The two kernels are the same loop, one access an iteration: the write pass makes four times
// the read pass's accesses, and DOSBox at a fixed speed gives every instruction the same time,
// so it takes four times the frames, within the frame each count may gain or lose at its ends
// and the frame timer's own time, which both passes spend alike each frame.
TEST_F(DosProgramsTest, MeasurementAtAFixedSpeedTakesFourTimesTheFramesToWrite) {
  const Measured measured = measured_frames(fixed_->result(measurement_).output);
  ASSERT_TRUE(measured.found);
  const double ratio = static_cast<double>(measured.write_frames) / measured.read_frames;
  const double margin = 2.0 / measured.read_frames + 0.02;
  EXPECT_NEAR(ratio, 4.0, 4.0 * margin) << measured.write_frames << " / " << measured.read_frames;
}

// The frames are DOSBox's displayed frames, 70.086 a second of its time, which at a fixed speed
// is the time of its instructions: 20000 a millisecond. Each kernel's loop is four instructions an
// access (the access, the address's step, the compare and the branch), and the frame timer's
// handler holds from its tick until the retrace begins, 14.268 - 13.699 ms of each frame, in
// which the pass does not run. So the write pass's 16777216 accesses take 67108864 instructions,
// 3.355 s of work, in 4.0 % more time; the margin of 10 % is for the instructions of the outer
// loop and of the handler's own.
TEST_F(DosProgramsTest, MeasurementAtAFixedSpeedCountsFramesOfDosboxTime) {
  const Measured measured = measured_frames(fixed_->result(measurement_).output);
  ASSERT_TRUE(measured.found);
  constexpr double instructions_per_second = 20000.0 * 1000.0;
  constexpr double frame_s = 1.0 / 70.086;
  constexpr double held_share = (14.268 - 13.699) / 14.268;
  const auto expected_frames = [&](double accesses) {
    return 4.0 * accesses / instructions_per_second / (1.0 - held_share) / frame_s;
  };
  EXPECT_NEAR(measured.write_frames, expected_frames(16777216.0),
              0.1 * expected_frames(16777216.0));
  EXPECT_NEAR(measured.read_frames, expected_frames(4194304.0),
              0.1 * expected_frames(4194304.0) + 1);
}

TEST_F(DosProgramsTest, MeasurementAtFullSpeedReportsItsCounts) {
  expect_report_of_its_counts(full_speed_->result(full_speed_measurement_), "-c33");
}

TEST_F(DosProgramsTest, ExamplesRunAndEndAsOnTheSimulatedPc) {
  struct Case {
    int run;
    const char* linux_program;
    std::vector<std::string> arguments;
  };
  for (const Case& c :
       {Case{bands_, LINUX_BANDS, {}}, Case{marker_, LINUX_MARKER, {"40"}},
        Case{scroller_, LINUX_SCROLLER, {"60"}}, Case{marker_refused_, LINUX_MARKER, {"0"}}}) {
    const DosRun dos_run = fixed_->result(c.run);
    const ProgramRun linux_run = run_program(c.linux_program, c.arguments);
    EXPECT_EQ(dos_run.output, linux_run.output) << c.linux_program;
    EXPECT_EQ(dos_run.exit_status, linux_run.exit_status) << c.linux_program;
  }
}

// What the probe reads back of the VGA after mode 13h and the library's two unchained modes, and
// the retraces that begin in 36 ticks of the timer at the BIOS's rate, in DOSBox and on the
// simulated PC. One register is left out: DOSBox sets a BIOS mode in its own code, which leaves
// the sequencer's Reset register (index 0) at 00, where a VGA's BIOS, as the simulated PC's,
// leaves 03 (neither reset); the library's 240-line mode writes it itself, and then both read
// 03. A vector that holds the probe's handler reads back as that handler (through the DOS
// platform's entry), and as the system's once that is put back. The retraces may differ by the
// one that the ticks' phase against the frames takes or gives.
TEST_F(DosProgramsTest, RegistersAndRetraceRateAsOnTheSimulatedPc) {
  const DosRun dos_run = fixed_->result(probe_);
  ASSERT_EQ(dos_run.exit_status, 0) << dos_run.output;
  const ProgramRun linux_run = run_program(LINUX_VGA_PROBE, {});
  ASSERT_EQ(linux_run.exit_status, 0) << linux_run.output;
  std::vector<std::string> dos_lines = test_support::lines_of(dos_run.output);
  std::vector<std::string> linux_lines = test_support::lines_of(linux_run.output);
  ASSERT_EQ(dos_lines.size(), linux_lines.size()) << dos_run.output << linux_run.output;
  ASSERT_EQ(dos_lines.size(), 21u) << dos_run.output;
  for (std::size_t i = 0; i + 1 < dos_lines.size(); ++i) {
    for (std::string* line : {&dos_lines[i], &linux_lines[i]}) {
      const std::size_t reset = line->find(" sequencer: ");
      if (reset != std::string::npos && line->rfind("x240 ", 0) != 0) {
        line->replace(reset + 12, 2, "..");
      }
    }
    EXPECT_EQ(dos_lines[i], linux_lines[i]);
  }
  for (const char* answer : {"vector 8 reads back as the probe's handler: yes\n",
                             "vector 8 reads back as before once put back: yes\n"}) {
    EXPECT_NE(dos_run.output.find(answer), std::string::npos) << answer;
  }
  const std::string prefix = "retraces in 36 ticks: ";
  ASSERT_EQ(dos_lines.back().rfind(prefix, 0), 0u) << dos_lines.back();
  ASSERT_EQ(linux_lines.back().rfind(prefix, 0), 0u) << linux_lines.back();
  const int dos_retraces = std::atoi(dos_lines.back().c_str() + prefix.size());
  const int linux_retraces = std::atoi(linux_lines.back().c_str() + prefix.size());
  // 36 ticks of 65536 / 1193182 s are 1.977 s: 138.6 frames of 1 / 70.086 s.
  EXPECT_NEAR(dos_retraces, 138.6, 1.0);
  EXPECT_NEAR(dos_retraces, linux_retraces, 1);
}

}  // namespace

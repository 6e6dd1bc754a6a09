// The raster that the CRT controller's registers program, on the machine's stepped clock: frame
// period, vertical retrace and display enable as Input Status 1 shows them, and what a timing
// change does to the beam; and in real time, a loop that polls it.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ports.h"
#include "platform/video_bios.h"
#include "sim/core/clock.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "sim/vga/raster_timing.h"
#include "support/vga_ports.h"

namespace {

constexpr std::uint8_t vertical_retrace = 0x08;
constexpr std::uint8_t display_not_drawing = 0x01;

struct TimingCase {
  const char* name;
  std::uint8_t mode;
  bool lines_480;
  std::int64_t dot_clock_khz;
  unsigned line_clocks;
  unsigned display_clocks;
  unsigned total_lines;
  unsigned display_lines;
  unsigned retrace_start_line;
  double frames_per_second;
};

// clang-format off
constexpr TimingCase timing_cases[] = {
  //  name        mode  480    kHz    line disp total disp retrace frames a second
    {"mode13h",   0x13, false, 25175, 800, 640, 449, 400, 412, 70.086},
    {"mode03h",   0x03, false, 28322, 900, 720, 449, 400, 412, 70.087},
    {"lines480",  0x13, true,  25175, 800, 640, 527, 480, 490, 59.713},
};
// clang-format on

class RasterTiming : public ::testing::TestWithParam<TimingCase> {
 protected:
  void SetUp() override {
    sim::testing::power_on();
    platform::bios_set_video_mode(GetParam().mode);
    if (GetParam().lines_480) {
      vga_test::enter_480_lines();
    }
  }

  static std::uint8_t status() { return platform::in_byte(vga_test::input_status_1_port); }

  // Polls Input Status 1 as a program does, each read a bus cycle of the stepped clock, until
  // `bits` read as `wanted`; the time of that read.
  static sim::Nanoseconds poll_until(std::uint8_t bits, std::uint8_t wanted) {
    for (;;) {
      const sim::Nanoseconds time = sim::machine_time();
      if ((status() & bits) == wanted) {
        return time;
      }
    }
  }
  static sim::Nanoseconds next_retrace_start() {
    poll_until(vertical_retrace, 0);
    return poll_until(vertical_retrace, vertical_retrace);
  }
  static double line_ns() {
    return GetParam().line_clocks * 1e6 / double(GetParam().dot_clock_khz);
  }
};

TEST_P(RasterTiming, IsCountedFromTheRegisters) {
  const TimingCase& c = GetParam();
  const sim::RasterTiming& timing = sim::testing::adapter().timing();
  EXPECT_EQ(timing.dot_clock_khz, c.dot_clock_khz);
  EXPECT_EQ(timing.line_clocks, c.line_clocks);
  EXPECT_EQ(timing.display_clocks, c.display_clocks);
  EXPECT_EQ(timing.total_lines, c.total_lines);
  EXPECT_EQ(timing.display_lines, c.display_lines);
  EXPECT_EQ(timing.retrace_start_line, c.retrace_start_line);
  EXPECT_EQ(timing.retrace_lines, 2u);
  EXPECT_NEAR(timing.frames_per_second(), c.frames_per_second, 0.001);
}

TEST_P(RasterTiming, RetraceStartsOncePerFrameOnTheSteppedClock) {
  // Ten frames measured by polling at one read a microsecond: within a tenth of a microsecond.
  const sim::Nanoseconds first = next_retrace_start();
  sim::Nanoseconds last = first;
  for (int frame = 0; frame < 10; ++frame) {
    last = next_retrace_start();
  }
  EXPECT_NEAR(double(last - first) / 10, 1e9 / GetParam().frames_per_second, 150);
}

TEST_P(RasterTiming, RetraceLastsTwoLinesAndTheNextFrameDrawsAfterTheTotal) {
  const TimingCase& c = GetParam();
  const sim::Nanoseconds start = next_retrace_start();
  EXPECT_EQ(status() & display_not_drawing, display_not_drawing);
  const sim::Nanoseconds end = poll_until(vertical_retrace, 0);
  EXPECT_NEAR(double(end - start), 2 * line_ns(), 1100);
  // The first line of the next frame comes after the rest of the total.
  const sim::Nanoseconds drawing = poll_until(display_not_drawing, 0);
  EXPECT_NEAR(double(drawing - start), (c.total_lines - c.retrace_start_line) * line_ns(), 1100);
  // In a displayed line, the display enable lasts the displayed characters.
  const sim::Nanoseconds blank = poll_until(display_not_drawing, display_not_drawing);
  EXPECT_NEAR(double(blank - drawing), c.display_clocks * 1e6 / double(c.dot_clock_khz), 1100);
}

// Input Status 1 as the beam's position at `now` says it.
std::uint8_t status_at(const sim::Raster& raster, sim::Nanoseconds now) {
  const sim::RasterTiming& timing = raster.timing();
  const sim::RasterPosition beam = raster.position(now);
  std::uint8_t status = 0;
  if (beam.line >= timing.display_lines || beam.clock >= timing.display_clocks) {
    status |= display_not_drawing;
  }
  if (timing.in_vertical_retrace(beam.line)) {
    status |= vertical_retrace;
  }
  return status;
}

// The status is kept between reads over the span it holds for: each read is what the beam's
// position says at that very nanosecond, at every display end and line end, through the
// retrace, the frame's end and a change of timing.
TEST_P(RasterTiming, InputStatusIsWhereTheBeamIsAtEveryRead) {
  const TimingCase& given = GetParam();
  sim::RasterTiming timing;
  timing.dot_clock_khz = given.dot_clock_khz;
  timing.line_clocks = given.line_clocks;
  timing.display_clocks = given.display_clocks;
  timing.total_lines = given.total_lines;
  timing.display_lines = given.display_lines;
  timing.retrace_start_line = given.retrace_start_line;
  sim::RasterTiming retimed = timing;
  retimed.dot_clock_khz = given.dot_clock_khz == 25175 ? 28322 : 25175;

  sim::Raster raster;
  raster.start(timing, 123'457);
  const sim::Nanoseconds frame = static_cast<sim::Nanoseconds>(timing.frame_period_ns());
  const auto reads_agree = [&](sim::Nanoseconds from, sim::Nanoseconds to, sim::Nanoseconds step) {
    for (sim::Nanoseconds now = from; now < to; now += step) {
      if (raster.input_status(now) != status_at(raster, now)) {
        ADD_FAILURE() << "at " << now << " ns";
        return;
      }
    }
  };
  // Every nanosecond of a frame and on into the next; then reads that go back and forth.
  reads_agree(123'457, 123'457 + frame * 9 / 8, 1);
  reads_agree(200'000, 200'000 + frame * 3 / 2, 7);
  // A new timing in the middle of a line: what was kept for the old one is not read.
  const sim::Nanoseconds change = 200'000 + frame * 3 / 2 + 5'000;
  raster.input_status(change);
  raster.retime(retimed, change);
  reads_agree(change, change + 3 * static_cast<sim::Nanoseconds>(line_ns()), 1);
  reads_agree(change, change + frame * 3 / 2, 11);
}

INSTANTIATE_TEST_SUITE_P(Table, RasterTiming, ::testing::ValuesIn(timing_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RasterPhase, TheBeamStaysWhereItIsWhenTheTimingChanges) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  sim::testing::step(5'000'000);
  const sim::RasterPosition before = sim::testing::adapter().raster_position(sim::machine_time());
  platform::out_byte(0x3C2, 0x67);  // the 28.322 MHz dot clock
  const sim::RasterPosition after = sim::testing::adapter().raster_position(sim::machine_time());
  EXPECT_EQ(after.line, before.line);
  EXPECT_NEAR(double(after.clock), double(before.clock), 30);  // the one bus cycle of the write

  // From there the beam runs at the new rate.
  const auto clocks_of = [](const sim::RasterPosition& beam) {
    return std::int64_t{beam.line} * 800 + beam.clock;
  };
  const sim::Nanoseconds since = sim::machine_time();
  const std::int64_t from = clocks_of(sim::testing::adapter().raster_position(sim::machine_time()));
  sim::testing::step(300'000);
  const std::int64_t elapsed = (sim::machine_time() - since) * 28322 / 1'000'000;
  EXPECT_NEAR(double(clocks_of(sim::testing::adapter().raster_position(sim::machine_time()))),
              double((from + elapsed) % (800 * 449)), 1.0);
}

TEST(RasterPhase, ALineBeyondTheNewTotalStartsAFrame) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  vga_test::enter_480_lines();
  while (sim::testing::adapter().raster_position(sim::machine_time()).line < 470) {
    sim::testing::step(10'000);
  }
  platform::bios_set_video_mode(0x13);
  EXPECT_LT(sim::testing::adapter().raster_position(sim::machine_time()).line, 2u);
}

// Real time: a program that races the beam, polling Input Status 1 and changing DAC colour 0 in
// every horizontal blank, as raster bars do. Each poll is a port access of 1 us of machine time,
// so the beam moves by exactly that between two polls whatever the host does meanwhile, and the
// loop sees every one of mode 13h's 400 display-enable periods in every frame.
TEST(RasterPollingRealTime, ALoopThatRacesTheBeamSeesEveryLineOfEveryFrame) {
  const sim::Speed unpaced{.unpaced = true};
  sim::testing::power_on({.clock = sim::Clock::Kind::real, .machine = "vlb", .speed = &unpaced});
  platform::bios_set_video_mode(0x13);
  while ((platform::in_byte(0x3DA) & vertical_retrace) == 0) {
  }
  std::vector<int> lines_of_frames;
  int lines = 0;
  bool in_retrace = true;
  bool was_blank = true;
  while (lines_of_frames.size() < 60) {
    const std::uint8_t status = platform::in_byte(0x3DA);
    const bool retrace = (status & vertical_retrace) != 0;
    const bool blank = (status & display_not_drawing) != 0;
    if (retrace && !in_retrace) {
      lines_of_frames.push_back(lines);
      lines = 0;
    }
    if (blank && !was_blank) {
      ++lines;  // a line's display ended: its horizontal blank, where the bars change colour
      platform::out_byte(0x3C8, 0);
      platform::out_byte(0x3C9, static_cast<std::uint8_t>(lines & 0x3F));
      platform::out_byte(0x3C9, 0);
      platform::out_byte(0x3C9, 0);
    }
    in_retrace = retrace;
    was_blank = blank;
  }
  sim::testing::power_on();
  for (std::size_t frame = 0; frame < lines_of_frames.size(); ++frame) {
    EXPECT_EQ(lines_of_frames[frame], 400) << "frame " << frame;
  }
}

}  // namespace

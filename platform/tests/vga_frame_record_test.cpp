// The record of one frame that the picture is drawn from: its log of picture writes, and a log
// that fills.

#include <gtest/gtest.h>

#include "platform/video_bios.h"
#include "sim/display/frame_record.h"
#include "sim/display/picture.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"

namespace {

using sim::FrameRecord;
using sim::PictureChange;

PictureChange colour_zero(std::uint16_t order, std::uint8_t red, std::uint8_t green,
                          std::uint8_t blue) {
  return PictureChange{order, PictureChange::Target::dac_colour, 0, {red, green, blue}};
}

// Mode 13h from the video BIOS, its memory cleared to colour 0: the frame starts at the
// retrace, line 412, so display line L is `offset + L` lines into it.
class FrameRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on();
    platform::bios_set_video_mode(0x13);
    record.begin(sim::testing::adapter().picture_registers(), 449, 412);
  }
  static constexpr std::uint16_t offset = 449 - 412;
  static inline FrameRecord record;  // 64 KB of log: not on the stack
};

TEST_F(FrameRecordTest, AFullLogDrawsTheRestOfTheFrameWithTheRegistersItEndsWith) {
  for (unsigned change = 0; change < FrameRecord::capacity; ++change) {
    record.add(colour_zero(offset, 63, 0, 0));  // red from line 0
  }
  record.add(colour_zero(offset + 200, 0, 63, 0));  // green from line 200: no room for it
  record.add(colour_zero(offset + 300, 0, 0, 0));
  EXPECT_EQ(record.change_count, FrameRecord::capacity);
  EXPECT_EQ(record.full_from, offset + 200);
  record.last = record.first;
  record.last.dac.colours[0] = sim::DacColour{0, 0, 63};  // the frame ends with it blue

  const sim::Frame frame = sim::render_frame(record, sim::testing::adapter().memory().bytes());
  ASSERT_EQ(frame.height, 400u);
  for (unsigned line = 0; line < 400; ++line) {
    const sim::Frame::Rgb expected =
        line < 200 ? sim::Frame::Rgb{255, 0, 0} : sim::Frame::Rgb{0, 0, 255};
    ASSERT_EQ(frame.pixel(100, line), expected) << line;
  }
}

TEST_F(FrameRecordTest, AChangeNamingAnEarlierLineThanTheOneBeforeItComesAfterIt) {
  record.add(colour_zero(offset + 100, 63, 0, 0));
  record.add(colour_zero(offset + 50, 0, 63, 0));  // the timing changed under the frame
  const sim::Frame frame = sim::render_frame(record, sim::testing::adapter().memory().bytes());
  EXPECT_EQ(frame.pixel(0, 99), (sim::Frame::Rgb{0, 0, 0}));
  EXPECT_EQ(frame.pixel(0, 100), (sim::Frame::Rgb{0, 255, 0}));
}

TEST_F(FrameRecordTest, ACopyHoldsTheUsedLogAndTheRegisters) {
  record.add(colour_zero(offset + 10, 63, 0, 0));
  record.add(colour_zero(offset + 20, 0, 63, 0));
  static FrameRecord copy;
  copy.change_count = 77;
  record.copy_to(copy);
  ASSERT_EQ(copy.change_count, 2u);
  EXPECT_EQ(copy.changes[1].order, offset + 20);
  const std::uint8_t* planes = sim::testing::adapter().memory().bytes();
  EXPECT_EQ(sim::render_frame(copy, planes).rgb, sim::render_frame(record, planes).rgb);
}

}  // namespace

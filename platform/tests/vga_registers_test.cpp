// The adapter's registers as a program sees them through its ports: read-back, the bits that the
// IBM VGA implements, the CRT controller's write protection, the attribute controller's
// flip-flop and palette address source, the DAC, and addressing at 0x3Dx or 0x3Bx.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/ports.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "sim/vga/bios_modes.h"
#include "support/vga_ports.h"

namespace {

using platform::in_byte;
using platform::out_byte;
using vga_test::crtc_port;
using vga_test::graphics_port;
using vga_test::read_indexed;
using vga_test::sequencer_port;
using vga_test::write_indexed;

class VgaRegisters : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on();
    platform::bios_set_video_mode(0x13);
  }
};

struct ReadBackCase {
  const char* name;
  std::uint16_t index_port;
  std::uint8_t index;
  std::uint8_t written;
  std::uint8_t read;
};

class IndexedReadBack : public VgaRegisters, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(IndexedReadBack, KeepsTheImplementedBits) {
  const ReadBackCase& c = GetParam();
  write_indexed(c.index_port, c.index, c.written);
  EXPECT_EQ(read_indexed(c.index_port, c.index), c.read);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, IndexedReadBack, ::testing::Values(
    //           name                        port            index written read
    ReadBackCase{"clocking_mode",              sequencer_port, 0x01, 0xFF, 0x3D},
    ReadBackCase{"map_mask",                   sequencer_port, 0x02, 0xFF, 0x0F},
    ReadBackCase{"memory_mode",                sequencer_port, 0x04, 0xFF, 0x0E},
    ReadBackCase{"sequencer_07_no_register",   sequencer_port, 0x07, 0xFF, 0x00},
    ReadBackCase{"data_rotate",                graphics_port,  0x03, 0xFF, 0x1F},
    ReadBackCase{"read_map_select",            graphics_port,  0x04, 0xFF, 0x03},
    ReadBackCase{"graphics_mode",              graphics_port,  0x05, 0xFF, 0x7B},
    ReadBackCase{"bit_mask",                   graphics_port,  0x08, 0x5A, 0x5A},
    ReadBackCase{"offset",                     crtc_port,      0x13, 0x50, 0x50},
    ReadBackCase{"crtc_mode_control",          crtc_port,      0x17, 0xFF, 0xEF},
    ReadBackCase{"line_compare",               crtc_port,      0x18, 0x12, 0x12},
    ReadBackCase{"crtc_1f_no_register",        crtc_port,      0x1F, 0xFF, 0x00}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(VgaRegisters, IndexRegistersReadBackTheirImplementedBits) {
  out_byte(sequencer_port, 0xFC);
  EXPECT_EQ(in_byte(sequencer_port), 0x04);
  out_byte(graphics_port, 0xF8);
  EXPECT_EQ(in_byte(graphics_port), 0x08);
  out_byte(crtc_port, 0xF1);
  EXPECT_EQ(in_byte(crtc_port), 0x11);
}

TEST_F(VgaRegisters, MiscellaneousOutputWrittenAt3C2ReadsBackAt3CC) {
  out_byte(0x3C2, 0xE7);
  EXPECT_EQ(in_byte(0x3CC), 0xE7);
}

TEST_F(VgaRegisters, ProtectionKeepsCrtc00To07ButLineCompareBit8) {
  ASSERT_EQ(read_indexed(crtc_port, 0x11) & 0x80, 0x80);  // as the BIOS leaves it
  for (std::uint8_t index = 0x00; index <= 0x06; ++index) {
    const std::uint8_t before = read_indexed(crtc_port, index);
    write_indexed(crtc_port, index, static_cast<std::uint8_t>(~before));
    EXPECT_EQ(read_indexed(crtc_port, index), before) << int{index};
  }
  // Overflow 1F: only bit 4 (line compare bit 8) may change.
  write_indexed(crtc_port, 0x07, 0xE0);
  EXPECT_EQ(read_indexed(crtc_port, 0x07), 0x0F);
  write_indexed(crtc_port, 0x07, 0x10);
  EXPECT_EQ(read_indexed(crtc_port, 0x07), 0x1F);
  EXPECT_EQ(sim::testing::adapter().timing().total_lines, 449u);

  // Lifted, the writes land.
  write_indexed(crtc_port, 0x11, read_indexed(crtc_port, 0x11) & 0x7F);
  write_indexed(crtc_port, 0x06, 0x0D);
  write_indexed(crtc_port, 0x07, 0x3E);
  EXPECT_EQ(read_indexed(crtc_port, 0x06), 0x0D);
  EXPECT_EQ(read_indexed(crtc_port, 0x07), 0x3E);
}

TEST_F(VgaRegisters, InputStatusReadPutsTheAttributeFlipFlopBackToIndex) {
  vga_test::write_attribute(0x13, 0x06);
  EXPECT_EQ(in_byte(0x3C0), 0x33);  // the address register
  EXPECT_EQ(in_byte(0x3C1), 0x06);

  // Index, then data, then data again: the third write is an index.
  static_cast<void>(in_byte(0x3DA));
  out_byte(0x3C0, 0x31);
  out_byte(0x3C0, 0x05);
  out_byte(0x3C0, 0x34);
  EXPECT_EQ(in_byte(0x3C0), 0x34);
  EXPECT_EQ(in_byte(0x3C1), 0x00);  // Color Select, untouched

  // A read of 0x3DA between index and data makes the data land as an index.
  static_cast<void>(in_byte(0x3DA));
  out_byte(0x3C0, 0x33);
  static_cast<void>(in_byte(0x3DA));
  out_byte(0x3C0, 0x02);
  EXPECT_EQ(in_byte(0x3C0), 0x02);
  EXPECT_EQ(sim::testing::adapter().attribute_controller().bytes()[0x11],
            0x05);  // Overscan, from 0x31 0x05
  EXPECT_EQ(sim::testing::adapter().attribute_controller().bytes()[0x13],
            0x06);  // the panning never came
}

TEST_F(VgaRegisters, PaletteAddressSourceClearTurnsThePictureOffUntilSetAgain) {
  platform::window_store8(platform::video_window_base, 0x0F);  // a white pixel at 0, 0
  ASSERT_EQ(sim::testing::adapter().render_frame().pixel(0, 0), (sim::Frame::Rgb{255, 255, 255}));

  static_cast<void>(in_byte(0x3DA));
  out_byte(0x3C0, 0x10);  // Attribute Mode Control, PAS clear
  out_byte(0x3C0, 0x41);
  EXPECT_FALSE(sim::testing::adapter().attribute_controller().picture_on());
  EXPECT_EQ(sim::testing::adapter().render_frame().pixel(0, 0), (sim::Frame::Rgb{0, 0, 0}));

  out_byte(0x3C0, 0x20);
  EXPECT_EQ(sim::testing::adapter().render_frame().pixel(0, 0), (sim::Frame::Rgb{255, 255, 255}));
}

TEST_F(VgaRegisters, DacTakesThreeSixBitComponentsAColourAndMovesOn) {
  out_byte(0x3C8, 0x05);
  const std::uint8_t written[] = {0x01, 0x02, 0x03, 0xFF, 0x40, 0x3F, 0x11};
  for (const std::uint8_t value : written) {
    out_byte(0x3C9, value);
  }
  EXPECT_EQ(sim::testing::adapter().dac().colours[5], (sim::DacColour{0x01, 0x02, 0x03}));
  EXPECT_EQ(sim::testing::adapter().dac().colours[6], (sim::DacColour{0x3F, 0x00, 0x3F}));
  // A colour takes effect when its third component comes: colour 7 is still mode 13h's light
  // grey.
  EXPECT_EQ(sim::testing::adapter().dac().colours[7], (sim::DacColour{0x2A, 0x2A, 0x2A}));
  EXPECT_EQ(in_byte(0x3C8), 0x07);
  EXPECT_EQ(in_byte(0x3C7) & 0x03, 0x00);  // write mode

  out_byte(0x3C7, 0x05);
  EXPECT_EQ(in_byte(0x3C7) & 0x03, 0x03);  // read mode
  const std::uint8_t read[] = {0x01, 0x02, 0x03, 0x3F, 0x00, 0x3F};
  for (const std::uint8_t value : read) {
    EXPECT_EQ(in_byte(0x3C9), value);
  }

  // The index wraps from 0xFF to 0.
  out_byte(0x3C8, 0xFF);
  for (int i = 0; i < 6; ++i) {
    out_byte(0x3C9, 0x2A);
  }
  EXPECT_EQ(sim::testing::adapter().dac().colours[0], (sim::DacColour{0x2A, 0x2A, 0x2A}));
}

TEST_F(VgaRegisters, PelMaskReadsBackAndMasksTheColourIndex) {
  out_byte(0x3C6, 0x0F);
  EXPECT_EQ(in_byte(0x3C6), 0x0F);
  platform::window_store8(platform::video_window_base, 0x1F);  // shows as colour 0x0F: white
  EXPECT_EQ(sim::testing::adapter().render_frame().pixel(0, 0), (sim::Frame::Rgb{255, 255, 255}));
}

TEST_F(VgaRegisters, MonochromeAddressingMovesTheCrtcAndStatusTo3Bx) {
  out_byte(0x3C2, 0x62);  // I/O Address Select clear
  EXPECT_EQ(in_byte(0x3D5), 0xFF);
  EXPECT_EQ(in_byte(0x3DA), 0xFF);
  out_byte(0x3B4, 0x13);
  EXPECT_EQ(in_byte(0x3B5), 0x28);
  out_byte(0x3D4, 0x0C);  // not decoded: the index stays
  EXPECT_EQ(in_byte(0x3B4), 0x13);
  EXPECT_NE(in_byte(0x3BA) & 0xF6, 0xF6);

  out_byte(0x3C2, 0x63);
  EXPECT_EQ(in_byte(0x3B5), 0xFF);
  EXPECT_EQ(read_indexed(crtc_port, 0x13), 0x28);
}

TEST_F(VgaRegisters, AnyValueAtAnyPortKeepsTheAdapterSound) {
  std::mt19937 random(12345);
  for (int i = 0; i < 200'000; ++i) {
    const auto port = static_cast<std::uint16_t>(0x3B0 + random() % 0x30);
    const auto value = static_cast<std::uint8_t>(random());
    if (random() % 2 == 0) {
      out_byte(port, value);
    } else {
      static_cast<void>(in_byte(port));
    }
    if (i % 64 == 0) {
      // Anywhere in the window that the Memory Map Select puts: beyond it is a program's error.
      const sim::VideoWindow::Range range = sim::testing::adapter().window_range();
      const auto offset = range.first + static_cast<std::uint32_t>(random() % (range.size - 3));
      platform::window_store32(platform::video_window_base + offset,
                               static_cast<std::uint32_t>(random()));
      static_cast<void>(platform::window_load32(platform::video_window_base + offset));
      static_cast<void>(platform::window_load8(platform::video_window_base + offset + 3));
    }
    if (i % 4096 == 0) {
      // Whatever the registers say, the picture reads only the adapter's memory: the
      // sanitizers' build checks every access it makes.
      static_cast<void>(sim::testing::adapter().render_frame());
    }
  }
  // The BIOS puts everything back.
  platform::bios_set_video_mode(0x13);
  EXPECT_EQ(sim::testing::adapter().timing().total_lines, 449u);
  platform::window_store8(platform::video_window_base + 7, 0x42);
  EXPECT_EQ(sim::testing::adapter().memory().plane_byte(3, 4), 0x42);
}

}  // namespace

// The mode's size as the window's title says it, from the adapter's registers alone: a graphics
// mode's picture at the mode's own size, a text mode's characters and rows, so that a text mode of
// other cells or columns is named without anything outside the display knowing it.

#include "sim/display/mode_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "library/video_modes.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "support/vga_ports.h"

namespace {

using vga_test::crtc_port;
using vga_test::read_indexed;
using vga_test::write_indexed;

struct Case {
  const char* name;
  std::function<void()> set;
  const char* size;
};

// Mode 03h with the CRT controller's registers 0-7 writable (Vertical Retrace End bit 7 clear).
void text_mode_unprotected() {
  platform::bios_set_video_mode(0x03);
  write_indexed(crtc_port, 0x11, read_indexed(crtc_port, 0x11) & 0x7F);
}

TEST(ModeSize, IsThePicturesOfAGraphicsModeAndTheCharactersAndRowsOfAText) {
  const Case cases[] = {
      {"mode 13h", [] { platform::bios_set_video_mode(0x13); }, "320 x 200"},
      {"the unchained 320 x 240 mode", [] { set_mode_x_240(); }, "320 x 240"},
      {"mode 03h", [] { platform::bios_set_video_mode(0x03); }, "80 x 25 text"},
      // Cells of eight scan lines (Maximum Scan Line 7) in the 400 lines, as the 8 x 8 font gives.
      {"mode 03h with rows of 8 lines",
       [] {
         platform::bios_set_video_mode(0x03);
         write_indexed(crtc_port, 0x09,
                       static_cast<std::uint8_t>((read_indexed(crtc_port, 0x09) & 0xE0) | 7));
       },
       "80 x 50 text"},
      // Horizontal Display End 39: forty characters a row.
      {"mode 03h with 40 characters displayed",
       [] {
         text_mode_unprotected();
         write_indexed(crtc_port, 0x01, 39);
       },
       "40 x 25 text"},
  };
  for (const Case& c : cases) {
    sim::testing::power_on();
    c.set();
    const auto inside = sim::testing::adapter();
    EXPECT_EQ(sim::mode_size(inside.picture_registers(), inside.render_picture()), c.size)
        << c.name;
  }
}

}  // namespace

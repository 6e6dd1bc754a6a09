// A request that is held when a window access begins, on each of the window's paths: the access
// is made, and its end serves the request, before the program's next step.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dpmi.h"
#include "platform/ports.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "sim/testing/testing.h"
#include "sim/the_machine.h"
#include "support/vga_ports.h"

namespace {

using platform::FlatAddress;
using vga_test::graphics_port;
using vga_test::sequencer_port;
using vga_test::write_indexed;

constexpr FlatAddress window = platform::video_window_base;
constexpr std::uint8_t stored = 0x5A;
constexpr std::uint8_t stored_by_handler = 0xC3;

// What the timer handler found at the window's first byte, one entry a run of the handler.
std::vector<std::uint8_t> seen_by_handler;

void timer_handler() {
  seen_by_handler.push_back(platform::window_load8(window));
  platform::window_store8(window, stored_by_handler);
  platform::out_byte(0x20, 0x20);
}

struct Path {
  const char* name;
  const char* machine;  // a timed bus takes the timed paths
  bool unchained;
  bool one_plane;  // the general logic
};

void PrintTo(const Path& path, std::ostream* out) {
  *out << path.name;
}

class WindowHeldRequest : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    sim::testing::power_on({.machine = GetParam().machine});
    platform::bios_set_video_mode(0x13);
    if (GetParam().unchained) {
      write_indexed(sequencer_port, 0x04, 0x06);  // chain-4 off, odd/even off
    }
    if (GetParam().one_plane) {
      write_indexed(sequencer_port, 0x02, 0x01);  // Map Mask: plane 0
    }
    write_indexed(graphics_port, 0x04, 0x00);  // Read Map Select: plane 0
    seen_by_handler.clear();
    platform::dpmi_set_protected_mode_vector(
        8, {.selector = platform::program_code_selector(), .entry = timer_handler});
  }

  // The timer's edge passes between two instructions: its request is held for the next one.
  static void hold_a_timer_request() {
    sim::machine().clock.advance_to(sim::testing::next_timer_edge());
    ASSERT_TRUE(seen_by_handler.empty());
  }
};

TEST_P(WindowHeldRequest, StoreIsMadeThenTheRequestServedAtItsEnd) {
  platform::window_store8(window, 0);
  hold_a_timer_request();
  platform::window_store32(window, stored * 0x01010101u);
  EXPECT_EQ(seen_by_handler, std::vector<std::uint8_t>{stored});
}

TEST_P(WindowHeldRequest, ByteStoreIsMadeThenTheRequestServedAtItsEnd) {
  platform::window_store8(window, 0);
  hold_a_timer_request();
  platform::window_store8(window, stored);
  EXPECT_EQ(seen_by_handler, std::vector<std::uint8_t>{stored});
}

TEST_P(WindowHeldRequest, LoadReadsBeforeTheRequestIsServedAtItsEnd) {
  platform::window_store8(window, stored);
  hold_a_timer_request();
  const std::uint32_t loaded = platform::window_load32(window);
  EXPECT_EQ(loaded & 0xFFu, stored);
  EXPECT_EQ(seen_by_handler, std::vector<std::uint8_t>{stored});
  EXPECT_EQ(platform::window_load8(window), stored_by_handler);
}

INSTANTIATE_TEST_SUITE_P(EachPath, WindowHeldRequest,
                         ::testing::Values(Path{"chain4", "host", false, false},
                                           Path{"planar", "host", true, false},
                                           Path{"general", "host", true, true},
                                           Path{"chain4_timed", "vlb", false, false},
                                           Path{"planar_timed", "vlb", true, false},
                                           Path{"general_timed", "vlb", true, true}),
                         [](const ::testing::TestParamInfo<Path>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

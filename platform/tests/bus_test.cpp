// The bus of each machine profile: what an access costs on the machine's clock, and the same
// access as on the host's bus. An interrupt held until the bus access it came in ends is tested
// with the window's other interrupts.
#include "sim/core/bus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ports.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"

namespace {

namespace testing_sim = sim::testing;
using sim::Nanoseconds;

constexpr platform::FlatAddress window = platform::video_window_base;

TEST(MachineProfiles, NamesTheBusesAndDefaultsToTheLocalBus) {
  EXPECT_STREQ(sim::find_machine_profile(nullptr)->name, "vlb");
  EXPECT_STREQ(sim::find_machine_profile("")->name, "vlb");
  EXPECT_EQ(sim::find_machine_profile("isa32"), nullptr);
  // In either case, as the program's options are; the profile keeps its own name.
  EXPECT_STREQ(sim::find_machine_profile("VLB")->name, "vlb");
  EXPECT_STREQ(sim::find_machine_profile("Isa16")->name, "isa16");
  EXPECT_FALSE(sim::find_machine_profile("host")->window_timed());
  for (const char* timed : {"isa8", "isa16", "vlb", "pci"}) {
    EXPECT_TRUE(sim::find_machine_profile(timed)->window_timed()) << timed;
  }
}

// What the clock moved by for each kind of access, on the stepped clock.
struct Costs {
  Nanoseconds store32 = 0;
  Nanoseconds load32 = 0;
  Nanoseconds store8 = 0;
  Nanoseconds load8 = 0;
  Nanoseconds fill_of_ten = 0;
  Nanoseconds port = 0;
};

Costs costs_on(const char* profile) {
  testing_sim::power_on({.capture_trace = false, .machine = profile});
  platform::bios_set_video_mode(0x13);
  Costs costs;
  const auto cost_of = [](auto&& access) {
    const Nanoseconds before = sim::machine_time();
    access();
    return sim::machine_time() - before;
  };
  costs.store32 = cost_of([] { platform::window_store32(window, 0x01020304); });
  costs.load32 = cost_of([] { platform::window_load32(window); });
  costs.store8 = cost_of([] { platform::window_store8(window + 5, 0x05); });
  costs.load8 = cost_of([] { platform::window_load8(window + 5); });
  costs.fill_of_ten = cost_of([] { platform::window_fill32(window + 16, 0x0A0B0C0D, 10); });
  costs.port = cost_of([] { platform::in_byte(0x3CC); });
  return costs;
}

struct ProfileCosts {
  const char* profile;
  Nanoseconds store32;
  Nanoseconds load32;
  Nanoseconds store8;
  Nanoseconds load8;
};

class BusCosts : public ::testing::TestWithParam<ProfileCosts> {};

TEST_P(BusCosts, EachAccessMovesTheSteppedClockByItsCost) {
  const Costs costs = costs_on(GetParam().profile);
  const ProfileCosts& expected = GetParam();
  EXPECT_EQ(costs.store32, expected.store32);
  EXPECT_EQ(costs.load32, expected.load32);
  EXPECT_EQ(costs.store8, expected.store8);
  EXPECT_EQ(costs.load8, expected.load8);
  EXPECT_EQ(costs.fill_of_ten, 10 * expected.store32);
  // A port access is one ISA I/O cycle on every stepped machine.
  EXPECT_EQ(costs.port, 1000);
}

// The bus times from the clocks of each bus: an 8.33 MHz ISA clock is 120 ns, a 33.3 MHz local
// bus or PCI clock 30 ns.
INSTANTIATE_TEST_SUITE_P(Profiles, BusCosts,
                         ::testing::Values(ProfileCosts{"host", 0, 0, 0, 0},
                                           ProfileCosts{"isa8", 2880, 2880, 720, 720},
                                           ProfileCosts{"isa16", 720, 960, 360, 480},
                                           ProfileCosts{"vlb", 90, 330, 90, 330},
                                           ProfileCosts{"pci", 60, 360, 60, 360}),
                         [](const auto& info) { return std::string(info.param.profile); });

// The timed path does what the host's paths do: the same planes, the same loads, the same
// latches, in chain-4 and unchained modes alike.
TEST(BusAccesses, ReachThePlanesAsOnTheHostsBus) {
  const auto run = [](const char* profile) {
    testing_sim::power_on({.capture_trace = false, .machine = profile});
    platform::bios_set_video_mode(0x13);
    std::vector<std::uint32_t> seen;
    for (const std::uint8_t memory_mode : {0x0E, 0x06}) {  // chain-4, then unchained
      platform::out_word(0x3C4, static_cast<std::uint16_t>(memory_mode << 8 | 0x04));
      platform::window_store32(window + 0x40, 0x44332211);
      platform::window_store8(window + 0x45, 0x55);
      platform::window_fill32(window + 0x80, 0x88776655, 3);
      platform::out_word(0x3CE, 0x0204);  // Read Map Select: plane 2
      seen.push_back(platform::window_load32(window + 0x40));
      seen.push_back(platform::window_load8(window + 0x45));
      seen.push_back(platform::window_load32(window + 0x84));
      seen.push_back(sim::testing::adapter().latches());
    }
    for (std::uint32_t offset = 0x40; offset < 0x90; ++offset) {
      for (unsigned plane = 0; plane < 4; ++plane) {
        seen.push_back(sim::testing::adapter().memory().plane_byte(plane, offset));
      }
    }
    seen.push_back(static_cast<std::uint32_t>(sim::testing::adapter().window_stores()));
    seen.push_back(static_cast<std::uint32_t>(sim::testing::adapter().window_loads()));
    return seen;
  };
  const std::vector<std::uint32_t> on_host = run("host");
  EXPECT_EQ(run("isa16"), on_host);
  EXPECT_EQ(run("vlb"), on_host);
}

}  // namespace

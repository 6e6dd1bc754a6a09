#include "sim/core/bus.h"

#include <cstring>

#include "sim/core/cpu.h"

namespace sim {
namespace {

// An 8.33 MHz ISA clock is 120 ns; a 33.3 MHz local bus or PCI clock is 30 ns.
// clang-format off
constexpr MachineProfile profiles[] = {
    //  name     bus                                                    st32  ld32  st8  ld8
    {"vlb",   "32-bit VESA local bus, 33.3 MHz, 3 clocks a store, 11 a load",  90,  330,  90, 330},
    host_profile,
    {"isa8",  "8-bit ISA, 8.33 MHz, 6 clocks a transfer",                    2880, 2880, 720, 720},
    {"isa16", "16-bit ISA, 8.33 MHz, 3 clocks a store, 4 a load",             720,  960, 360, 480},
    {"pci",   "32-bit PCI, 33.3 MHz, posted stores 2 clocks, loads 12",        60,  360,  60, 360},
};
// clang-format on

}  // namespace

const MachineProfile* machine_profiles(std::size_t& count) noexcept {
  count = sizeof profiles / sizeof profiles[0];
  return profiles;
}

const MachineProfile& default_machine_profile() noexcept {
  return profiles[0];
}

const MachineProfile* find_machine_profile(const char* name) noexcept {
  if (name == nullptr || name[0] == '\0') {
    return &default_machine_profile();
  }
  for (const MachineProfile& profile : profiles) {
    if (std::strcmp(profile.name, name) == 0) {
      return &profile;
    }
  }
  return nullptr;
}

void Bus::reset(const MachineProfile& profile, bool stepped_clock) noexcept {
  profile_ = profile;
  stepped_ = stepped_clock;
  free_at_ = machine_time();
  waited_to_ = free_at_;
}

void Bus::occupy(Nanoseconds cost_ns) noexcept {
  if (cost_ns == 0) {
    return;
  }
  if (stepped_) {
    // The clock moves by the cost; a tick that comes due meanwhile is served at the access's end.
    clock::advance(cost_ns);
    cpu::request_attention();
    return;
  }
  free_at_ += cost_ns;
  if (free_at_ - waited_to_ < wait_granularity_ns) {
    return;
  }
  Nanoseconds now = machine_time();
  if (now > free_at_ + host_stall_ns) {
    free_at_ = now;
  }
  while (now < free_at_) {
    now = machine_time();
  }
  waited_to_ = free_at_;
}

}  // namespace sim

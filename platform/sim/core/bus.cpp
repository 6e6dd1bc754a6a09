#include "sim/core/bus.h"

#include <strings.h>

#include <cstring>

namespace sim {
namespace {

// An 8.33 MHz ISA clock is 120 ns; a 33.3 MHz local bus or PCI clock is 30 ns. The local bus takes
// 3 clocks a store and 11 a load; the 8-bit ISA bus 6 clocks a transfer; the 16-bit ISA bus 3
// clocks a store and 4 a load; PCI posts a store in 2 clocks and takes 12 a load.
// clang-format off
constexpr MachineProfile profiles[] = {
    //  name     bus                                 st32  ld32  st8  ld8
    {"vlb",   "32-bit VESA local bus, 33.3 MHz",    90,  330,  90, 330},
    host_profile,
    {"isa8",  "8-bit ISA, 8.33 MHz",              2880, 2880, 720, 720},
    {"isa16", "16-bit ISA, 8.33 MHz",              720,  960, 360, 480},
    {"pci",   "32-bit PCI, 33.3 MHz",               60,  360,  60, 360},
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
  // In either case, as the program's own options are: VLB is vlb.
  for (const MachineProfile& profile : profiles) {
    if (strcasecmp(profile.name, name) == 0) {
      return &profile;
    }
  }
  return nullptr;
}

}  // namespace sim

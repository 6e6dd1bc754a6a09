#include "sim/machine/profile_from_environment.h"

#include <cstdio>
#include <cstdlib>

#include "sim/host/quoted_text.h"

namespace sim {

const MachineProfile& profile_from_environment() {
  const char* name = std::getenv("BLITMARK_MACHINE");
  if (const MachineProfile* profile = find_machine_profile(name)) {
    return *profile;
  }
  std::size_t count = 0;
  const MachineProfile* profiles = machine_profiles(count);
  std::fprintf(stderr, "blitmark: unknown machine profile BLITMARK_MACHINE=%s; known profiles:",
               QuotedName(name).c_str());
  // Each with its bus, which is how the scripts that compare them name them too.
  for (std::size_t i = 0; i < count; ++i) {
    std::fprintf(stderr, "%s %s (%s)", i == 0 ? "" : ",", profiles[i].name, profiles[i].bus);
  }
  std::fputc('\n', stderr);
  std::exit(1);
}

}  // namespace sim

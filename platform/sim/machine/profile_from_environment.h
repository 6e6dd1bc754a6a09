#pragma once

#include "sim/core/bus.h"

namespace sim {

// The profile that BLITMARK_MACHINE names. An unknown name ends the program before it has done
// anything, with the names it could have given.
const MachineProfile& profile_from_environment();

}  // namespace sim

#pragma once

// What the extender told the program at its start, for the platform under the program.

#include <stdint.h>

#include "start_info.h"

namespace dos {

// The extender's start information: valid from the program's first instruction to its end.
const DosStartInfo& start_info();

// The program's own data selector, kept where interrupt entries can load it through CS.
extern "C" uint16_t dos_program_data_selector;

// Whether the program runs under a DPMI host (at ring 3, where HLT and port access may fault)
// rather than the extender's own protected mode at ring 0.
inline bool under_dpmi_host() {
  return start_info().host == DOS_HOST_DPMI;
}

}  // namespace dos

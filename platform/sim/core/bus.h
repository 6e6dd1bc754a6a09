#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/core/clock.h"

namespace sim {

// One I/O cycle of the ISA bus, where every port of the PC sits: about a microsecond.
inline constexpr Nanoseconds isa_io_cycle_ns = 1000;

// What a call to the DPMI host (interrupt 31h) or to the video BIOS (interrupt 10h) costs, under
// every profile: the switch into the host or the BIOS and back, and the service, some thousands
// of a 386's clocks. (A mode set's clearing of the display memory is not timed.)
inline constexpr Nanoseconds dpmi_call_ns = 10'000;
inline constexpr Nanoseconds bios_call_ns = 10'000;

// What one access costs on the bus between the processor and the devices, for one kind of PC.
// The window's costs come from the bus the adapter sits on: its clock and the clocks of one
// transfer, a 32-bit access on a narrower bus being several transfers. A port access is one ISA
// I/O cycle wherever the device sits.
struct MachineProfile {
  const char* name = "";
  const char* bus = "";  // as a user is told it: its width, its kind and its clock
  Nanoseconds window_store32_ns = 0;
  Nanoseconds window_load32_ns = 0;
  Nanoseconds window_store8_ns = 0;
  Nanoseconds window_load8_ns = 0;
  Nanoseconds port_ns = isa_io_cycle_ns;

  bool window_timed() const noexcept {
    return window_store32_ns != 0 || window_load32_ns != 0 || window_store8_ns != 0 ||
           window_load8_ns != 0;
  }
};

// The host's own bus: a window access costs nothing. A port access still takes its I/O cycle, so
// that machine time moves while a program polls a device (a retrace wait ends).
inline constexpr MachineProfile host_profile{.name = "host", .bus = "none: the host's own speed"};

// The profiles a user may choose with BLITMARK_MACHINE, the default first.
const MachineProfile* machine_profiles(std::size_t& count) noexcept;
const MachineProfile& default_machine_profile() noexcept;
// The profile of that name; the default for an empty name; nullptr when there is none.
const MachineProfile* find_machine_profile(const char* name) noexcept;

// The bus: every access occupies it for its cost, and machine time moves on by that cost inside
// the instruction, so an interrupt that comes due meanwhile is taken at the access's end, as a
// bus cycle cannot be interrupted.
class Bus {
 public:
  constexpr explicit Bus(Clock& clock) noexcept : clock_(clock) {}
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  void reset(const MachineProfile& profile) noexcept { profile_ = profile; }
  const MachineProfile& profile() const noexcept { return profile_; }

  // One access of `cost_ns`.
  void occupy(Nanoseconds cost_ns) noexcept { clock_.advance(cost_ns); }

  // One port access: an ISA I/O cycle under every profile.
  void port_cycle() noexcept { occupy(profile_.port_ns); }

 private:
  Clock& clock_;
  MachineProfile profile_ = host_profile;
};

}  // namespace sim

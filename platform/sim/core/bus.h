#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/core/clock.h"

namespace sim {

// One I/O cycle of the ISA bus, where every port of the PC sits: about a microsecond.
inline constexpr Nanoseconds isa_io_cycle_ns = 1000;

// What one access costs on the bus between the processor and the devices, for one kind of PC.
// The window's costs come from the bus the adapter sits on: its clock and the clocks of one
// transfer, a 32-bit access on a narrower bus being several transfers. A port access is one ISA
// I/O cycle wherever the device sits.
struct MachineProfile {
  const char* name = "";
  const char* bus = "";
  Nanoseconds window_store32_ns = 0;
  Nanoseconds window_load32_ns = 0;
  Nanoseconds window_store8_ns = 0;
  Nanoseconds window_load8_ns = 0;
  Nanoseconds port_ns = isa_io_cycle_ns;

  bool window_timed() const noexcept {
    return window_store32_ns != 0 || window_load32_ns != 0 || window_store8_ns != 0 ||
           window_load8_ns != 0;
  }
  bool timed() const noexcept { return window_timed() || port_ns != 0; }
};

// The host's own bus: no access costs anything.
inline constexpr MachineProfile host_profile{
    .name = "host", .bus = "none: the host's own speed", .port_ns = 0};

// The profiles a user may choose with BLITMARK_MACHINE, the default first.
const MachineProfile* machine_profiles(std::size_t& count) noexcept;
const MachineProfile& default_machine_profile() noexcept;
// The profile of that name; the default for an empty name; nullptr when there is none.
const MachineProfile* find_machine_profile(const char* name) noexcept;

// The bus: every timed access occupies it for its cost, and the processor waits until the access
// is done. The wait happens inside the instruction, so an interrupt that comes meanwhile is held
// until the access ends, as a bus cycle cannot be interrupted.
class Bus {
 public:
  void reset(const MachineProfile& profile, bool stepped_clock) noexcept;
  const MachineProfile& profile() const noexcept { return profile_; }

  // One access of `cost_ns`.
  void occupy(Nanoseconds cost_ns) noexcept;

  // One port access: what the profile says, and on the stepped clock an ISA I/O cycle whatever
  // the profile, so that a handler that polls input status 1 sees the raster move.
  void port_cycle() noexcept { occupy(stepped_ ? isa_io_cycle_ns : profile_.port_ns); }

  // The time that the host takes from the process (another process's turn, a stop) is no
  // machine time, but some short stalls are: the host serves its own interrupts on the
  // processor's thread, a hypervisor takes the virtual processor for some microseconds, and the
  // thread's CPU clock counts both as the thread's (as it counts any stall shorter than
  // clock::gap_ns). No PC of the era had them: the timeline keeps its place through such a stall
  // and the accesses after it make the time up. When the processor was away for longer (the
  // program did other work, or the host is slower than the bus) the bus was idle meanwhile, and
  // the next access starts from now.
  static constexpr Nanoseconds host_stall_ns = 100'000;

 private:
  // In real time the bus keeps a timeline of when it is next free, so that the time of the
  // clock reads does not add up over millions of accesses; the processor waits for it once the
  // time it owes passes this.
  static constexpr Nanoseconds wait_granularity_ns = 1000;

  MachineProfile profile_ = host_profile;
  bool stepped_ = false;
  Nanoseconds free_at_ = 0;    // when the bus is next free, on the machine's clock
  Nanoseconds waited_to_ = 0;  // the timeline's point when the processor last waited for it
};

}  // namespace sim

#pragma once

#include <atomic>
#include <csignal>

namespace sim::cpu {

// The one processor. Interrupt requests arrive as POSIX signals on the main thread; a platform
// operation of the main line (one port access, one window access, one DPMI or BIOS call) is one
// instruction of the real machine, so a request that arrives during it is held and served when
// it ends. The depth counts nested operations of the simulation itself; a signal handler that
// runs while it is above zero only marks the request held.
//
// These are plain loads and stores of volatile sig_atomic_t, never locked read-modify-writes:
// a signal that lands between the load and the store of `operation_depth = operation_depth + 1`
// leaves the depth as it found it, so the count stays right.
inline volatile std::sig_atomic_t operation_depth = 0;
inline volatile std::sig_atomic_t request_held = 0;

// The interrupt flag (IF of EFLAGS): CLI clears it, STI sets it, and the processor clears it on
// entry to an interrupt handler and restores it with the IRET.
inline volatile std::sig_atomic_t interrupts_enabled = 1;

// Set from the entry of an interrupt handler to its return: a handler never nests, whichever
// path (signal or deferred) started it.
inline volatile std::sig_atomic_t handler_running = 0;

// Serves the requests that were held while an operation ran. Out of line: it is the rare path.
void serve_held_requests();

class AtomicOperation {
 public:
  AtomicOperation() noexcept {
    operation_depth = operation_depth + 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~AtomicOperation() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    operation_depth = operation_depth - 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (request_held != 0 && operation_depth == 0) [[unlikely]] {
      serve_held_requests();
    }
  }
  AtomicOperation(const AtomicOperation&) = delete;
  AtomicOperation& operator=(const AtomicOperation&) = delete;
};

}  // namespace sim::cpu

#pragma once

// The simulated PC's processor, as far as the inline platform operations need it: how one
// instruction of the real machine (a port access, a video window access, a DPMI or BIOS call)
// stays atomic with respect to interrupts.

#include <atomic>
#include <cstdint>

namespace sim::cpu {

// Interrupt requests arrive as POSIX signals on the main thread. Each kind of instruction has a
// sequence word: twice the instructions of that kind since power-on, plus one while one is under
// way. A signal that finds any sequence odd only marks the request held, and the instruction's
// end serves it. One word is both the count and the mark, so an instruction costs two stores of
// its own.
using InstructionSequence = volatile std::uint64_t;

// The doorbell: rung when a request is waiting for the end of the instruction under way, or for
// the main line to come back from a handler; also when the machine wants the main line's attention
// (a timer edge passed on the stepped clock, the trace buffer filling). Its word also holds the
// paths that the window's inline accesses take, in its two low bytes (set by the adapter,
// platform_implementation/video_window.h), and a ring sets the top bit of each: a window access
// reads its path and the doorbell in one load, and a held request makes the path one that no
// inline access serves, so that the access goes out of line and its end serves the request. A
// lock-free atomic, so that a signal or another thread rings it while the main line changes the
// paths; relaxed, for it orders nothing else.
class Doorbell {
 public:
  static constexpr std::uint32_t rung_bits = 0x8080;

  void ring() noexcept { word_.fetch_or(rung_bits, relaxed); }
  bool held() const noexcept { return (word() & rung_bits) != 0; }
  void clear() noexcept { word_.fetch_and(~rung_bits, relaxed); }
  std::uint32_t word() const noexcept { return word_.load(relaxed); }
  // The two low bytes, the doorbell kept as it is.
  void set_paths(std::uint8_t low, std::uint8_t high) noexcept {
    const std::uint32_t paths = std::uint32_t{low} | std::uint32_t{high} << 8;
    std::uint32_t before = word();
    while (!word_.compare_exchange_weak(before, (before & rung_bits) | paths, relaxed)) {
    }
  }

 private:
  static constexpr auto relaxed = std::memory_order_relaxed;
  static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

  std::atomic<std::uint32_t> word_{0};
};

inline Doorbell doorbell;

inline bool request_held() noexcept {
  return doorbell.held();
}

// Asks the machine for the main line's attention at the end of the instruction under way (or at
// once, between two): whatever the reason, a request from a device or something the machine
// must see to, this is the one way to ring.
inline void request_attention() noexcept {
  doorbell.ring();
}

// Serves what is held. Out of line: it is the rare path.
void serve_held_requests() noexcept;

inline bool in_progress(const InstructionSequence& sequence) noexcept {
  return (sequence & 1) != 0;
}

// Adds to a sequence in one instruction, without a lock: a signal on this thread, the only one
// that runs instructions, sees the addition done or not done, never half done.
inline void advance(InstructionSequence& sequence, std::uint64_t amount) noexcept {
#if defined(__x86_64__)
  asm volatile("addq %1, %0" : "+m"(sequence) : "er"(amount));
#else
  __atomic_fetch_add(&sequence, amount, __ATOMIC_RELAXED);
#endif
}

// The signal fences keep every instruction in its place: the optimiser may neither hoist a test
// out of a loop nor merge or drop accesses.
inline void begin_instruction(InstructionSequence& sequence) noexcept {
  advance(sequence, 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// A window access, the instruction that programs make most, costs one addition of its own: it
// counts itself as it begins (an access count, not a sequence), then reads its path and the
// doorbell in one word; an access served inline tests nothing at its end (a request rung while it
// was under way is served at the end of the next instruction, as if it had come a moment later),
// one served out of line ends with end_access. No signal delivers inside one: the spin check, the
// only one that runs a handler from the signal, takes the main line to be waiting only when no
// instruction began since the check before, 20 ms of the main thread's processor time earlier, and
// an access is over in nanoseconds; every other request waits for an instruction's end.
inline void begin_access(InstructionSequence& count, std::uint64_t accesses = 1) noexcept {
  advance(count, accesses);
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

inline void end_access() noexcept {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (request_held()) [[unlikely]] {
    serve_held_requests();
  }
}

// `count` instructions end (a REP string instruction between two of its interruptible points);
// the sequence was made odd by their begin_instruction.
inline void end_instruction(InstructionSequence& sequence, std::uint64_t count = 1) noexcept {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  advance(sequence, 2 * count - 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (request_held()) [[unlikely]] {
    serve_held_requests();
  }
}

}  // namespace sim::cpu

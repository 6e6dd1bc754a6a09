#pragma once

#include <atomic>
#include <cstdint>

namespace sim {

// Key bytes from a keyboard source's thread (the terminal's reader, the monitor's window) to the
// machine: one producer, one consumer, no lock.
class KeyRing {
 public:
  // Producer. All of `bytes` or none, so a key's sequence is never cut: false when it is full.
  bool put(const std::uint8_t* bytes, int count) noexcept {
    const std::uint32_t written = written_.load(std::memory_order_relaxed);
    if (size - (written - taken_.load(std::memory_order_acquire)) < std::uint32_t(count)) {
      return false;
    }
    for (int i = 0; i < count; ++i) {
      ring_[(written + std::uint32_t(i)) % size] = bytes[i];
    }
    written_.store(written + std::uint32_t(count), std::memory_order_release);
    return true;
  }

  // Consumer. Async-signal-safe.
  bool take(std::uint8_t& byte) noexcept {
    const std::uint32_t taken = taken_.load(std::memory_order_relaxed);
    if (taken == written_.load(std::memory_order_acquire)) {
      return false;
    }
    byte = ring_[taken % size];
    taken_.store(taken + 1, std::memory_order_release);
    return true;
  }

 private:
  static constexpr std::uint32_t size = 1024;
  std::uint8_t ring_[size] = {};
  std::atomic<std::uint32_t> written_{0};
  std::atomic<std::uint32_t> taken_{0};
};

}  // namespace sim

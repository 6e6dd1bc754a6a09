#pragma once

#include <atomic>

namespace sim {

// A field that the IRQ signal handler and the main line share. Both run on the one main
// thread, so no processor ever reorders them: the atomic keeps a signal from finding the field
// half written and the optimiser from caching or merging its accesses, and the signal fences
// around each store keep it in program order with the accesses before and after it, which is
// the order a signal that lands between two of them sees.
template <typename T>
class SignalShared {
 public:
  static_assert(std::atomic<T>::is_always_lock_free);

  // Not explicit, so that a field and an array of them take plain initialisers.
  constexpr SignalShared(T value) noexcept : value_(value) {}
  SignalShared(const SignalShared&) = delete;
  SignalShared& operator=(const SignalShared&) = delete;

  T get() const noexcept { return value_.load(std::memory_order_relaxed); }

  void set(T value) noexcept {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    value_.store(value, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }

  // One more: a handler never nests, so nothing comes between the load and the store.
  void increment() noexcept { set(get() + 1); }

 private:
  std::atomic<T> value_;
};

}  // namespace sim

#pragma once

#include <cstdint>

namespace platform {

// The entry point of a protected-mode interrupt handler. The DPMI host enters it with interrupts
// disabled and saves and restores the registers and the data selector around it, so on this
// machine a handler is an ordinary function that returns when its work is done.
using InterruptEntry = void (*)();

// A protected-mode handler address: a code selector and an entry point in that segment.
struct HandlerAddress {
  std::uint16_t selector = 0;
  InterruptEntry entry = nullptr;

  friend bool operator==(const HandlerAddress&, const HandlerAddress&) = default;
};

}  // namespace platform

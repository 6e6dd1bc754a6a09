#pragma once

#include <cstdint>

#include "platform_implementation/processor.h"
#include "platform_implementation/video_window.h"
#include "sim/vga/general_logic.h"
#include "sim/vga/video_memory.h"

namespace sim {

class Bus;

// The VGA's memory window at 0xA0000: the planes, the latches, and how processor accesses reach
// them. It belongs to the adapter, which chooses its paths whenever a mode register changes. The
// inline accesses of platform/video_window.h take the fast paths through the window's
// WindowFastPath; the rest comes here: the general path, which takes the sequencer's and the
// graphics controller's logic, as worked out from their registers, byte by byte, and on a bus
// with a cost every access, which takes the mode's path and then waits for the bus.
class VideoWindow {
 public:
  // `fast` and `planes` are the process's, where the inline accesses find them.
  VideoWindow(WindowFastPath& fast, std::uint8_t* planes, Bus& bus) noexcept
      : memory_(planes), fast_(&fast), bus_(&bus) {}
  VideoWindow(const VideoWindow&) = delete;
  VideoWindow& operator=(const VideoWindow&) = delete;

  // What the inline accesses leave to the adapter, inside their instruction: an access of `size`
  // bytes (1 or 4) at `offset` in the window (checked by the caller).
  void store(std::uint32_t offset, std::uint32_t value, unsigned size) noexcept {
    if (timed_) {
      timed_store(offset, value, size);
    } else {
      general_store(offset, value, size);
    }
  }
  std::uint32_t load(std::uint32_t offset, unsigned size) noexcept {
    return timed_ ? timed_load(offset, size) : general_load(offset, size);
  }
  // `count` doubleword stores from `offset`, interruptible between runs of stores as REP STOSD.
  void fill32(std::uint32_t offset, std::uint32_t value, std::uint32_t count) noexcept;

  // The adapter's side, whenever a mode register changes. `store` and `load` are what the mode
  // registers allow (out_of_line: the general logic).
  void choose_paths(WindowPath store, WindowPath load, bool decoded, unsigned read_plane) noexcept;
  GeneralLogic& general_logic() noexcept { return logic_; }
  // The bus is powered on first: the window's costs are those of the bus's profile.
  void power_on() noexcept;
  bool timed() const noexcept { return timed_; }
  // The accesses begun since power-on; each is over in nanoseconds.
  std::uint64_t stores() const noexcept { return fast_->store_count; }
  std::uint64_t loads() const noexcept { return fast_->load_count; }
  std::uint32_t latches() const noexcept { return fast_->latches; }
  VideoMemory& memory() noexcept { return memory_; }
  const VideoMemory& memory() const noexcept { return memory_; }

  // The general path of one access of `size` bytes (1 or 4): a doubleword reaches the adapter as
  // four byte accesses in ascending order. Not an instruction of its own; tests compare it with
  // the fast paths.
  void general_store(std::uint32_t offset, std::uint32_t value, unsigned size) noexcept;
  std::uint32_t general_load(std::uint32_t offset, unsigned size) noexcept;

  // For tests of what an interrupt sees: an access begun and not yet ended.
  cpu::InstructionSequence& store_count() noexcept { return fast_->store_count; }

 private:
  // On a bus with a cost: the mode's own path, then the wait for the bus.
  void timed_store(std::uint32_t offset, std::uint32_t value, unsigned size) noexcept;
  std::uint32_t timed_load(std::uint32_t offset, unsigned size) noexcept;

  VideoMemory memory_;
  WindowFastPath* fast_;
  // What the mode registers choose; the paths that the inline accesses take unless the bus is
  // timed.
  WindowPath mode_store_path_ = WindowPath::out_of_line;
  WindowPath mode_load_path_ = WindowPath::out_of_line;
  bool decoded_ = true;
  bool timed_ = false;
  Bus* bus_;
  GeneralLogic logic_;
};

}  // namespace sim

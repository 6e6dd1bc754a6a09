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

  // The addresses the Graphics Controller's Memory Map Select decodes, as offsets from 0xA0000:
  // 0-0x1FFFF, 0-0xFFFF, 0x10000-0x17FFF or 0x18000-0x1FFFF.
  struct Range {
    std::uint32_t first = 0;
    std::uint32_t size = 0x10000;
  };
  Range mapped() const noexcept { return mapped_; }
  // Whether an access of `size` bytes at `offset` from 0xA0000 lies in it.
  bool maps(std::uint32_t offset, std::uint32_t size) const noexcept {
    return offset >= mapped_.first && offset - mapped_.first <= mapped_.size - size &&
           size <= mapped_.size;
  }

  // What the inline accesses leave to the adapter, inside their instruction: an access of `size`
  // bytes (1 or 4) at `offset` from 0xA0000, in the mapped range (checked by the caller). The
  // planes are 64 KB: the 128 KB map's upper half reaches them again, and a doubleword across
  // their end is four bytes, the last ones from their start.
  void store(std::uint32_t offset, std::uint32_t value, unsigned size) noexcept {
    offset = (offset - mapped_.first) % VideoMemory::plane_size;
    if (offset > VideoMemory::plane_size - size) [[unlikely]] {
      return store_bytes(offset, value, size);
    }
    store_at_base(offset, value, size);
  }
  std::uint32_t load(std::uint32_t offset, unsigned size) noexcept {
    offset = (offset - mapped_.first) % VideoMemory::plane_size;
    if (offset > VideoMemory::plane_size - size) [[unlikely]] {
      return load_bytes(offset, size);
    }
    return load_at_base(offset, size);
  }
  // The same for an access within the first 64 KB of a range that starts at 0xA0000, as the
  // inline accesses leave them: the offset is the planes' own. (An access that found a request
  // held takes the general logic, which does what the mode's path does.)
  void store_at_base(std::uint32_t offset, std::uint32_t value, unsigned size) noexcept {
    if (timed_) {
      timed_store(offset, value, size);
    } else {
      general_store(offset, value, size);
    }
  }
  std::uint32_t load_at_base(std::uint32_t offset, unsigned size) noexcept {
    return timed_ ? timed_load(offset, size) : general_load(offset, size);
  }
  // `count` doubleword stores from `offset`, interruptible between runs of stores as REP STOSD.
  void fill32(std::uint32_t offset, std::uint32_t value, std::uint32_t count) noexcept;

  // The adapter's side, whenever a mode register changes. `store` and `load` are what the mode
  // registers allow (out_of_line: the general logic).
  void choose_paths(WindowPath store, WindowPath load, bool decoded, unsigned read_plane) noexcept;
  GeneralLogic& general_logic() noexcept { return logic_; }
  void map(Range mapped) noexcept { mapped_ = mapped; }
  // The bus is powered on first: the window's costs are those of the bus's profile.
  void power_on() noexcept;
  bool timed() const noexcept { return timed_; }
  // The accesses begun since power-on; each is over in nanoseconds.
  std::uint64_t stores() const noexcept { return fast_->store_count; }
  std::uint64_t loads() const noexcept { return fast_->load_count; }
  std::uint32_t latches() const noexcept { return fast_->latches; }
  VideoMemory& memory() noexcept { return memory_; }
  const VideoMemory& memory() const noexcept { return memory_; }

  // The general path of one access of `size` bytes (1 or 4) at `offset` from the mapped range's
  // start: a doubleword reaches the adapter as four byte accesses in ascending order. Not an
  // instruction of its own; tests compare it with the fast paths.
  void general_store(std::uint32_t offset, std::uint32_t value, unsigned size) noexcept;
  std::uint32_t general_load(std::uint32_t offset, unsigned size) noexcept;

  // For tests of what an interrupt sees: an access begun and not yet ended.
  cpu::InstructionSequence& store_count() noexcept { return fast_->store_count; }

 private:
  // A doubleword across the planes' end, from plane offset `offset`: a byte at a time.
  [[gnu::noinline]] void store_bytes(std::uint32_t offset, std::uint32_t value,
                                     unsigned size) noexcept;
  [[gnu::noinline]] std::uint32_t load_bytes(std::uint32_t offset, unsigned size) noexcept;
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
  Range mapped_;
  Bus* bus_;
  GeneralLogic logic_;
};

}  // namespace sim

#pragma once

// How the simulated PC serves the window operations of platform/video_window.h. On a DOS extender
// each of them would be one MOV to or from the fixed address; here the VGA is simulated in the
// same process, and the operations are inline so that the common cases cost little more than
// that MOV: the adapter picks a path whenever its mode registers change, and each access tests
// it, holds interrupts off for its length and counts itself.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/video_window.h"
#include "platform_implementation/processor.h"

namespace sim {

class Bus;
struct GraphicsControllerRegisters;
struct SequencerRegisters;

// The adapter's 256 KB: four planes of 64 KB, kept interleaved (byte plane offset x 4 + plane) so
// that the four planes at one offset are one 32-bit word, as the latches hold them.
class VideoMemory {
 public:
  static constexpr std::uint32_t plane_size = 0x10000;

  // A byte repeated for each plane.
  static constexpr std::uint32_t each_plane(std::uint8_t value) { return value * 0x01010101u; }
  // Bit p of `planes` widened to all of plane p's byte.
  static constexpr std::uint32_t plane_bytes(unsigned planes) {
    return ((planes & 1u) ? 0x000000FFu : 0u) | ((planes & 2u) ? 0x0000FF00u : 0u) |
           ((planes & 4u) ? 0x00FF0000u : 0u) | ((planes & 8u) ? 0xFF000000u : 0u);
  }

  std::uint8_t plane_byte(unsigned plane, std::uint32_t offset) const {
    return bytes_[(offset % plane_size) * 4 + plane % 4];
  }
  void set_plane_byte(unsigned plane, std::uint32_t offset, std::uint8_t value) {
    bytes_[(offset % plane_size) * 4 + plane % 4] = value;
  }
  // The four planes at `offset`, plane p in byte p.
  std::uint32_t planes_at(std::uint32_t offset) const {
    std::uint32_t planes = 0;
    std::memcpy(&planes, at(offset % plane_size), sizeof planes);
    return planes;
  }
  void set_planes_at(std::uint32_t offset, std::uint32_t planes) {
    std::memcpy(at(offset % plane_size), &planes, sizeof planes);
  }
  void fill(std::uint8_t value) { std::memset(bytes_, value, sizeof bytes_); }
  // All 256 KB in their interleaved order, for a copy of the picture.
  static constexpr std::size_t size_bytes = 4 * plane_size;
  const std::uint8_t* bytes() const { return bytes_; }

  // The four plane bytes at `offset` (below plane_size) and those of the offsets after it, for
  // the fast paths.
  std::uint8_t* at(std::uint32_t offset) { return &bytes_[4 * offset]; }
  const std::uint8_t* at(std::uint32_t offset) const { return &bytes_[4 * offset]; }

 private:
  alignas(64) std::uint8_t bytes_[4 * plane_size] = {};
};

// The VGA's memory window at 0xA0000: the planes, the latches, and how processor accesses reach
// them. It belongs to the adapter, which chooses its paths whenever a mode register changes; the
// general path runs the sequencer's and the graphics controller's logic byte by byte.
class VideoWindow {
 public:
  // How the window is served, for stores and for loads apart.
  enum class Path : std::uint8_t {
    // The sequencer's and graphics controller's full logic, byte by byte.
    general = 0,
    // Chain-4: a store writes its bytes as they are (write mode 0, all planes, no set/reset, no
    // rotation or logical operation, bit mask 0xFF); a load is in read mode 0.
    chain4,
    // Unchained, odd/even off: the same for a store, which goes to all four planes; a load
    // returns the plane that Read Map Select names.
    planar,
    // The memory is mapped elsewhere or disabled: stores go nowhere, loads read 0xFF.
    not_decoded,
    // The bus has a cost: the access takes one of the paths above, out of line, and then waits
    // for the bus. Chosen when the machine powers on with a timed profile, so that the host's
    // paths test nothing more per access.
    timed,
  };

  // What an access costs on the bus; all 0 on the host's own bus.
  struct Costs {
    std::int64_t store32_ns = 0;
    std::int64_t load32_ns = 0;
    std::int64_t store8_ns = 0;
    std::int64_t load8_ns = 0;
    bool any() const noexcept {
      return store32_ns != 0 || load32_ns != 0 || store8_ns != 0 || load8_ns != 0;
    }
  };

  constexpr VideoWindow(const SequencerRegisters& sequencer,
                        const GraphicsControllerRegisters& graphics, Bus& bus) noexcept
      : sequencer_(&sequencer), graphics_(&graphics), bus_(&bus) {}
  VideoWindow(const VideoWindow&) = delete;
  VideoWindow& operator=(const VideoWindow&) = delete;

  // Processor accesses at `offset` in the window (checked by the caller).
  void store32(std::uint32_t offset, std::uint32_t value) noexcept;
  void store8(std::uint32_t offset, std::uint8_t value) noexcept;
  std::uint32_t load32(std::uint32_t offset) noexcept;
  std::uint8_t load8(std::uint32_t offset) noexcept;
  // `count` doubleword stores from `offset`, interruptible between runs of stores as REP STOSD.
  void fill32(std::uint32_t offset, std::uint32_t value, std::uint32_t count) noexcept;

  // The adapter's side.
  void choose_paths(Path store, Path load, bool decoded, unsigned read_plane) noexcept;
  void power_on(const Costs& costs) noexcept;
  bool timed() const noexcept { return costs_.any(); }
  bool access_in_progress() const noexcept {
    return cpu::in_progress(store_sequence_) || cpu::in_progress(load_sequence_);
  }
  std::uint64_t stores() const noexcept { return store_sequence_ >> 1; }
  std::uint64_t loads() const noexcept { return load_sequence_ >> 1; }
  std::uint32_t latches() const noexcept { return latches_; }
  VideoMemory& memory() noexcept { return memory_; }
  const VideoMemory& memory() const noexcept { return memory_; }

  // The general path of one access of `size` bytes (1 or 4): a doubleword reaches the adapter as
  // four byte accesses in ascending order. Not an instruction of its own; tests compare it with
  // the fast paths.
  void general_store(std::uint32_t offset, std::uint32_t value, unsigned size) noexcept;
  std::uint32_t general_load(std::uint32_t offset, unsigned size) noexcept;

  // For tests of what an interrupt sees: an access begun and not yet ended.
  cpu::InstructionSequence& store_sequence() noexcept { return store_sequence_; }

 private:
  static std::uint32_t load_word(const std::uint8_t* bytes) noexcept {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }
  static void store_word(std::uint8_t* bytes, std::uint32_t value) noexcept {
    std::memcpy(bytes, &value, sizeof value);
  }
  static void store_all_planes(std::uint8_t* bytes, std::uint32_t value) noexcept;
  static std::uint32_t load_one_plane(const std::uint8_t* bytes, unsigned shift) noexcept;

  // One access on `path`, without the instruction around it.
  void put32(Path path, std::uint32_t offset, std::uint32_t value) noexcept;
  void put8(Path path, std::uint32_t offset, std::uint8_t value) noexcept;
  std::uint32_t get32(Path path, std::uint32_t offset) noexcept;
  std::uint8_t get8(Path path, std::uint32_t offset) noexcept;
  // The paths out of line: the general logic, or (timed) the mode's path and then the wait for
  // the bus.
  void slow_store(Path path, std::uint32_t offset, std::uint32_t value, unsigned size) noexcept;
  std::uint32_t slow_load(Path path, std::uint32_t offset, unsigned size) noexcept;

  VideoMemory memory_;
  Path store_path_ = Path::general;
  Path load_path_ = Path::general;
  // What the mode registers choose; the path taken unless the bus is timed.
  Path mode_store_path_ = Path::general;
  Path mode_load_path_ = Path::general;
  bool decoded_ = true;
  std::uint8_t read_plane_shift_ = 0;  // 8 x Read Map Select
  std::uint32_t latches_ = 0;          // plane p in byte p
  cpu::InstructionSequence store_sequence_ = 0;
  cpu::InstructionSequence load_sequence_ = 0;
  Costs costs_;
  const SequencerRegisters* sequencer_;
  const GraphicsControllerRegisters* graphics_;
  Bus* bus_;
};

// The machine's adapter's window.
extern VideoWindow& video_window;

// Four window bytes, each to all four planes at its offset: sixteen plane bytes in a row.
inline void VideoWindow::store_all_planes(std::uint8_t* bytes, std::uint32_t value) noexcept {
#if defined(__SSE2__)
  __m128i planes = _mm_cvtsi32_si128(static_cast<int>(value));
  planes = _mm_unpacklo_epi8(planes, planes);
  planes = _mm_unpacklo_epi16(planes, planes);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), planes);
#else
  for (unsigned i = 0; i < 4; ++i) {
    store_word(bytes + 4 * i, (value >> (8 * i) & 0xFFu) * 0x01010101u);
  }
#endif
}

// One plane's bytes at four offsets in a row.
inline std::uint32_t VideoWindow::load_one_plane(const std::uint8_t* bytes,
                                                 unsigned shift) noexcept {
#if defined(__SSE2__)
  __m128i planes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  planes = _mm_srl_epi32(planes, _mm_cvtsi32_si128(static_cast<int>(shift)));
  planes = _mm_and_si128(planes, _mm_set1_epi32(0xFF));
  planes = _mm_packs_epi32(planes, planes);
  planes = _mm_packus_epi16(planes, planes);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(planes));
#else
  std::uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i) value |= (load_word(bytes + 4 * i) >> shift & 0xFFu) << (8 * i);
  return value;
#endif
}

inline void VideoWindow::put32(Path path, std::uint32_t offset, std::uint32_t value) noexcept {
  if (path == Path::chain4 && (offset & 3) == 0) [[likely]] {
    store_word(memory_.at(offset), value);
  } else if (path == Path::planar) {
    store_all_planes(memory_.at(offset), value);
  } else if (path != Path::not_decoded) {
    slow_store(path, offset, value, 4);
  }
}

inline void VideoWindow::put8(Path path, std::uint32_t offset, std::uint8_t value) noexcept {
  if (path == Path::chain4) [[likely]] {
    memory_.at(offset & ~3u)[offset & 3] = value;
  } else if (path == Path::planar) {
    store_word(memory_.at(offset), value * 0x01010101u);
  } else if (path != Path::not_decoded) {
    slow_store(path, offset, value, 1);
  }
}

inline std::uint32_t VideoWindow::get32(Path path, std::uint32_t offset) noexcept {
  if (path == Path::chain4 && (offset & 3) == 0) [[likely]] {
    const std::uint32_t value = load_word(memory_.at(offset));
    latches_ = value;
    return value;
  }
  if (path == Path::planar) {
    // The latches keep the four planes of the last of the four bytes.
    latches_ = load_word(memory_.at(offset) + 12);
    return load_one_plane(memory_.at(offset), read_plane_shift_);
  }
  if (path != Path::not_decoded) {
    return slow_load(path, offset, 4);
  }
  return 0xFFFFFFFFu;
}

inline std::uint8_t VideoWindow::get8(Path path, std::uint32_t offset) noexcept {
  if (path == Path::chain4) [[likely]] {
    latches_ = load_word(memory_.at(offset & ~3u));
    return static_cast<std::uint8_t>(latches_ >> (8 * (offset & 3)));
  }
  if (path == Path::planar) {
    latches_ = load_word(memory_.at(offset));
    return static_cast<std::uint8_t>(latches_ >> read_plane_shift_);
  }
  if (path != Path::not_decoded) {
    return static_cast<std::uint8_t>(slow_load(path, offset, 1));
  }
  return 0xFF;
}

inline void VideoWindow::store32(std::uint32_t offset, std::uint32_t value) noexcept {
  cpu::begin_instruction(store_sequence_);
  put32(store_path_, offset, value);
  cpu::end_instruction(store_sequence_);
}

inline void VideoWindow::store8(std::uint32_t offset, std::uint8_t value) noexcept {
  cpu::begin_instruction(store_sequence_);
  put8(store_path_, offset, value);
  cpu::end_instruction(store_sequence_);
}

inline std::uint32_t VideoWindow::load32(std::uint32_t offset) noexcept {
  cpu::begin_instruction(load_sequence_);
  const std::uint32_t value = get32(load_path_, offset);
  cpu::end_instruction(load_sequence_);
  return value;
}

inline std::uint8_t VideoWindow::load8(std::uint32_t offset) noexcept {
  cpu::begin_instruction(load_sequence_);
  const std::uint8_t value = get8(load_path_, offset);
  cpu::end_instruction(load_sequence_);
  return value;
}

namespace window_operations {

// The rare path, out of line.
[[noreturn]] void report_outside_window(platform::FlatAddress address, unsigned size) noexcept;

// The offset in the window of an access of `size` bytes at `address`.
inline std::uint32_t offset_of(platform::FlatAddress address, unsigned size) noexcept {
  const platform::FlatAddress offset = address - platform::video_window_base;
  if (offset > platform::video_window_size - size) [[unlikely]] {
    report_outside_window(address, size);
  }
  return static_cast<std::uint32_t>(offset);
}

}  // namespace window_operations
}  // namespace sim

namespace platform {

inline void window_store32(FlatAddress address, std::uint32_t value) {
  sim::video_window.store32(sim::window_operations::offset_of(address, 4), value);
}

inline void window_store8(FlatAddress address, std::uint8_t value) {
  sim::video_window.store8(sim::window_operations::offset_of(address, 1), value);
}

inline std::uint32_t window_load32(FlatAddress address) {
  return sim::video_window.load32(sim::window_operations::offset_of(address, 4));
}

inline std::uint8_t window_load8(FlatAddress address) {
  return sim::video_window.load8(sim::window_operations::offset_of(address, 1));
}

}  // namespace platform

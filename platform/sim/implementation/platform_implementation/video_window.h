#pragma once

// How the simulated PC serves the window operations of platform/video_window.h. On a DOS extender
// each of them would be one MOV to or from the fixed address; here the VGA is simulated in the
// same process, and the operations are inline so that the common cases cost little more than
// that MOV. The adapter keeps the path that its mode registers allow for stores and for loads in
// the processor's doorbell word; each access counts itself, reads its path and the doorbell in
// one load, and holds interrupts off for its length. The rest is out of line: the adapter's general
// logic, a bus that has a cost, and the machine's power-on at a program's first access.

#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/video_window.h"
#include "platform_implementation/machine_clock.h"
#include "platform_implementation/processor.h"

namespace sim {

// How the window serves an access.
enum class WindowPath : std::uint8_t {
  // Out of line, in the adapter: the sequencer's and graphics controller's full logic byte by
  // byte, a bus that has a cost, or a machine that is not yet powered on (so that the first
  // access powers it on).
  out_of_line = 0,
  // Chain-4: a store writes its bytes as they are (write mode 0, all planes, no set/reset, no
  // rotation or logical operation, bit mask 0xFF); a load is in read mode 0.
  chain4,
  // Unchained, odd/even off: the same for a store, which goes to all four planes; a load returns
  // the plane that Read Map Select names.
  planar,
  // The memory is mapped elsewhere or disabled: stores go nowhere, loads read 0xFF.
  not_decoded,
  // On a bus with a cost: chain-4 or unchained as above, each access adding its cost to machine
  // time.
  chain4_timed,
  planar_timed,
};

// What the inline accesses read and write of the adapter's window, but for its paths, which the
// adapter sets in the doorbell's word (window_paths::store_path) whenever its mode registers
// change; until the machine powers on both are out of line.
struct WindowFastPath {
  std::uint8_t read_plane_shift = 0;  // 8 x Read Map Select
  std::uint32_t latches = 0;          // plane p in byte p
  // What an access costs on the timed paths, in nanoseconds of machine time.
  std::int64_t store32_ns = 0;
  std::int64_t load32_ns = 0;
  std::int64_t store8_ns = 0;
  std::int64_t load8_ns = 0;
  // The window's accesses begun since power-on, stores and loads apart (cpu::begin_access).
  cpu::InstructionSequence store_count = 0;
  cpu::InstructionSequence load_count = 0;
};

// The machine's adapter's.
extern WindowFastPath window_fast_path;
// Its 256 KB: four planes of 64 KB interleaved, the four plane bytes of offset o at 4 x o, as the
// latches hold them. The pointer never changes, so a loop of accesses reads it once.
extern std::uint8_t* const window_planes;

// The adapter's side of an access of `size` bytes (1 or 4), inside the access's instruction,
// which has counted itself; its end ends the instruction.
// `address` is in 0xA0000-0xAFFFF.
void window_store_out_of_line(platform::FlatAddress address, std::uint32_t value,
                              unsigned size) noexcept;
std::uint32_t window_load_out_of_line(platform::FlatAddress address, unsigned size) noexcept;
// A whole access, its instruction included, at an address beyond the window at 0xA0000: in the
// range that the adapter's Memory Map Select decodes (the text buffer at 0xB8000 in mode 03h),
// or a programming error, which reports itself.
[[gnu::cold]] void window_store_beyond(platform::FlatAddress address, std::uint32_t value,
                                       unsigned size) noexcept;
[[gnu::cold]] std::uint32_t window_load_beyond(platform::FlatAddress address,
                                               unsigned size) noexcept;
[[noreturn]] void report_outside_window(platform::FlatAddress address, unsigned size) noexcept;

// The VGA's addresses: whatever its Memory Map Select decodes lies in 0xA0000-0xBFFFF.
inline constexpr platform::FlatAddress adapter_addresses_end = 0xC0000;

namespace window_paths {

// The paths in the doorbell's word: the store path in its low byte, the load path in the next. A
// held request sets the top bit of each, which makes them none of the paths (cpu::Doorbell).
inline WindowPath store_path(std::uint32_t doorbell_word) noexcept {
  return static_cast<WindowPath>(doorbell_word & 0xFFu);
}

inline WindowPath load_path(std::uint32_t doorbell_word) noexcept {
  return static_cast<WindowPath>(doorbell_word >> 8 & 0xFFu);
}

inline void set_paths(WindowPath store, WindowPath load) noexcept {
  cpu::doorbell.set_paths(static_cast<std::uint8_t>(store), static_cast<std::uint8_t>(load));
}

inline std::uint32_t load_word(const std::uint8_t* bytes) noexcept {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

inline void store_word(std::uint8_t* bytes, std::uint32_t value) noexcept {
  std::memcpy(bytes, &value, sizeof value);
}

// Four window bytes, each to all four planes at its offset: sixteen plane bytes in a row.
inline void store_all_planes(std::uint8_t* bytes, std::uint32_t value) noexcept {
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
inline std::uint32_t load_one_plane(const std::uint8_t* bytes, unsigned shift) noexcept {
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

// One access at `offset` (checked by the caller) on `path` to the adapter's `planes`, without the
// instruction around it: false when the path does not serve it here (out of line, or a
// doubleword across a chain-4 word), and nothing is done. The inline accesses count each access
// that a path serves here, as it begins; the out-of-line side counts the rest.
inline bool put32(std::uint8_t* planes, WindowPath path, std::uint32_t offset,
                  std::uint32_t value) noexcept {
  if (path == WindowPath::chain4 && (offset & 3) == 0) [[likely]] {
    store_word(planes + 4 * offset, value);
  } else if (path == WindowPath::planar) {
    store_all_planes(planes + 4 * offset, value);
  } else if (path != WindowPath::not_decoded) {
    return false;
  }
  return true;
}

inline bool put8(std::uint8_t* planes, WindowPath path, std::uint32_t offset,
                 std::uint8_t value) noexcept {
  if (path == WindowPath::chain4) [[likely]] {
    planes[4 * (offset & ~3u) + (offset & 3)] = value;
  } else if (path == WindowPath::planar) {
    store_word(planes + 4 * offset, value * 0x01010101u);
  } else if (path != WindowPath::not_decoded) {
    return false;
  }
  return true;
}

inline bool get32(WindowFastPath& window, const std::uint8_t* planes, WindowPath path,
                  std::uint32_t offset, std::uint32_t& value) noexcept {
  if (path == WindowPath::chain4 && (offset & 3) == 0) [[likely]] {
    value = load_word(planes + 4 * offset);
    window.latches = value;
  } else if (path == WindowPath::planar) {
    // The latches keep the four planes of the last of the four bytes.
    window.latches = load_word(planes + 4 * offset + 12);
    value = load_one_plane(planes + 4 * offset, window.read_plane_shift);
  } else if (path == WindowPath::not_decoded) {
    value = 0xFFFFFFFFu;
  } else {
    return false;
  }
  return true;
}

inline bool get8(WindowFastPath& window, const std::uint8_t* planes, WindowPath path,
                 std::uint32_t offset, std::uint8_t& value) noexcept {
  if (path == WindowPath::chain4) [[likely]] {
    window.latches = load_word(planes + 4 * (offset & ~3u));
    value = static_cast<std::uint8_t>(window.latches >> (8 * (offset & 3)));
  } else if (path == WindowPath::planar) {
    window.latches = load_word(planes + 4 * offset);
    value = static_cast<std::uint8_t>(window.latches >> window.read_plane_shift);
  } else if (path == WindowPath::not_decoded) {
    value = 0xFF;
  } else {
    return false;
  }
  return true;
}

// The same on the timed paths, each access's cost added to machine time: false when `path` is
// none of them.
inline bool put32_timed(WindowFastPath& window, std::uint8_t* planes, WindowPath path,
                        std::uint32_t offset, std::uint32_t value) noexcept {
  if (path == WindowPath::chain4_timed && (offset & 3) == 0) {
    store_word(planes + 4 * offset, value);
  } else if (path == WindowPath::planar_timed) {
    store_all_planes(planes + 4 * offset, value);
  } else {
    return false;
  }
  advance_clock(window.store32_ns);
  return true;
}

inline bool put8_timed(WindowFastPath& window, std::uint8_t* planes, WindowPath path,
                       std::uint32_t offset, std::uint8_t value) noexcept {
  const WindowPath untimed = path == WindowPath::chain4_timed   ? WindowPath::chain4
                             : path == WindowPath::planar_timed ? WindowPath::planar
                                                                : WindowPath::out_of_line;
  if (untimed == WindowPath::out_of_line) {
    return false;
  }
  put8(planes, untimed, offset, value);
  advance_clock(window.store8_ns);
  return true;
}

inline bool get32_timed(WindowFastPath& window, const std::uint8_t* planes, WindowPath path,
                        std::uint32_t offset, std::uint32_t& value) noexcept {
  if (path == WindowPath::chain4_timed && (offset & 3) == 0) {
    value = load_word(planes + 4 * offset);
    window.latches = value;
  } else if (path == WindowPath::planar_timed) {
    window.latches = load_word(planes + 4 * offset + 12);
    value = load_one_plane(planes + 4 * offset, window.read_plane_shift);
  } else {
    return false;
  }
  advance_clock(window.load32_ns);
  return true;
}

inline bool get8_timed(WindowFastPath& window, const std::uint8_t* planes, WindowPath path,
                       std::uint32_t offset, std::uint8_t& value) noexcept {
  const WindowPath untimed = path == WindowPath::chain4_timed   ? WindowPath::chain4
                             : path == WindowPath::planar_timed ? WindowPath::planar
                                                                : WindowPath::out_of_line;
  if (untimed == WindowPath::out_of_line) {
    return false;
  }
  get8(window, planes, untimed, offset, value);
  advance_clock(window.load8_ns);
  return true;
}

// Whether an access of `size` bytes `from_base` bytes above 0xA0000 (below it: a very large
// count) goes beyond the window there.
inline bool beyond(platform::FlatAddress from_base, unsigned size) noexcept {
  return from_base > platform::video_window_size - size;
}

}  // namespace window_paths
}  // namespace sim

namespace platform {

// Each access ends with a signal fence alone: an access served inline leaves a request rung while
// it was under way to the end of the next instruction, and one served out of line ends its
// instruction there (cpu::begin_access). An aligned chain-4 doubleword is the one test's
// fallthrough, so that a loop of them branches once an access, on the test itself; the others
// leave the loop's line, an unchained store first (one taken branch an access). How a loop of
// accesses falls on the processor's fetch blocks moves these figures by a third: the layout is
// the one measured fastest (docs/performance.md).
inline void window_store32(FlatAddress address, std::uint32_t value) {
  const FlatAddress from_base = address - video_window_base;
  if (sim::window_paths::beyond(from_base, 4)) [[unlikely]] {
    return sim::window_store_beyond(address, value, 4);
  }
  const auto offset = static_cast<std::uint32_t>(from_base);
  sim::WindowFastPath& window = sim::window_fast_path;
  sim::cpu::begin_access(window.store_count);
  const sim::WindowPath path = sim::window_paths::store_path(sim::cpu::doorbell.word());
  if (path != sim::WindowPath::chain4 || (offset & 3) != 0) [[unlikely]] {
    if (path == sim::WindowPath::planar) [[likely]] {
      sim::window_paths::store_all_planes(sim::window_planes + 4 * offset, value);
    } else if (!sim::window_paths::put32(sim::window_planes, path, offset, value) &&
               !sim::window_paths::put32_timed(window, sim::window_planes, path, offset, value)) {
      sim::window_store_out_of_line(address, value, 4);
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return;
  }
  sim::window_paths::store_word(sim::window_planes + 4 * offset, value);
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

inline void window_store8(FlatAddress address, std::uint8_t value) {
  const FlatAddress from_base = address - video_window_base;
  if (sim::window_paths::beyond(from_base, 1)) [[unlikely]] {
    return sim::window_store_beyond(address, value, 1);
  }
  const auto offset = static_cast<std::uint32_t>(from_base);
  sim::WindowFastPath& window = sim::window_fast_path;
  sim::cpu::begin_access(window.store_count);
  const sim::WindowPath path = sim::window_paths::store_path(sim::cpu::doorbell.word());
  if (!sim::window_paths::put8(sim::window_planes, path, offset, value) &&
      !sim::window_paths::put8_timed(window, sim::window_planes, path, offset, value)) {
    sim::window_store_out_of_line(address, value, 1);
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

inline std::uint32_t window_load32(FlatAddress address) {
  const FlatAddress from_base = address - video_window_base;
  if (sim::window_paths::beyond(from_base, 4)) [[unlikely]] {
    return sim::window_load_beyond(address, 4);
  }
  const auto offset = static_cast<std::uint32_t>(from_base);
  sim::WindowFastPath& window = sim::window_fast_path;
  sim::cpu::begin_access(window.load_count);
  const sim::WindowPath path = sim::window_paths::load_path(sim::cpu::doorbell.word());
  std::uint32_t value = 0;
  if (path != sim::WindowPath::chain4 || (offset & 3) != 0) [[unlikely]] {
    if (!sim::window_paths::get32(window, sim::window_planes, path, offset, value) &&
        !sim::window_paths::get32_timed(window, sim::window_planes, path, offset, value)) {
      value = sim::window_load_out_of_line(address, 4);
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return value;
  }
  value = sim::window_paths::load_word(sim::window_planes + 4 * offset);
  window.latches = value;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return value;
}

inline std::uint8_t window_load8(FlatAddress address) {
  const FlatAddress from_base = address - video_window_base;
  if (sim::window_paths::beyond(from_base, 1)) [[unlikely]] {
    return static_cast<std::uint8_t>(sim::window_load_beyond(address, 1));
  }
  const auto offset = static_cast<std::uint32_t>(from_base);
  sim::WindowFastPath& window = sim::window_fast_path;
  sim::cpu::begin_access(window.load_count);
  const sim::WindowPath path = sim::window_paths::load_path(sim::cpu::doorbell.word());
  std::uint8_t value = 0;
  if (!sim::window_paths::get8(window, sim::window_planes, path, offset, value) &&
      !sim::window_paths::get8_timed(window, sim::window_planes, path, offset, value)) {
    value = static_cast<std::uint8_t>(sim::window_load_out_of_line(address, 1));
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return value;
}

}  // namespace platform

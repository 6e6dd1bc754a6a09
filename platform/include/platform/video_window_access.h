#pragma once

// How this machine serves the window operations of video_window.h. On a DOS extender each of them
// would be one MOV to or from the fixed address; here the adapter is simulated in the same process,
// and the operations are inline so that the common cases cost little more than that MOV: the
// adapter picks a path whenever its mode registers change, and each access tests it, holds the
// processor off interrupts for its length and counts itself.

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/video_window.h"

namespace platform::window_access {

// How the adapter lets the window be served, for stores and for loads apart.
enum class Path : std::uint8_t {
  // The graphics controller's full logic, byte by byte.
  general = 0,
  // Chain-4: a store writes its bytes as they are (write mode 0, all planes, no set/reset, no
  // rotation or logical operation, bit mask 0xFF); a load is in read mode 0.
  chain4,
  // Unchained, odd/even off: the same for a store, which goes to all four planes; a load returns
  // the plane that Read Map Select names.
  planar,
  // The memory is mapped elsewhere or disabled: stores go nowhere, loads read 0xFF.
  not_decoded,
};

// The adapter's 256 KB: byte (plane offset x 4 + plane), so that the four planes at one offset
// are one 32-bit word. At a fixed address, so that an access needs no pointer to reach it.
inline constexpr std::size_t plane_memory_size = 0x40000;
extern std::uint8_t planes[plane_memory_size];

struct State {
  Path store_path = Path::general;
  Path load_path = Path::general;
  std::uint8_t read_plane_shift = 0;  // 8 x Read Map Select
  std::uint32_t latches = 0;          // plane p in byte p
  // Twice the stores (loads) since power-on, plus one while one is under way: one word is both
  // the access count and the mark that an access is in progress, so an access costs two stores
  // of its own besides its data.
  volatile std::uint64_t store_sequence = 0;
  volatile std::uint64_t load_sequence = 0;
  // Set by the machine when an interrupt request came during an access; the access's end
  // serves it.
  volatile std::sig_atomic_t request_held = 0;
};

extern State state;

// The rare paths, out of line.
[[noreturn]] void report_outside_window(FlatAddress address, unsigned size) noexcept;
void serve_held_requests() noexcept;
void general_store32(std::uint32_t offset, std::uint32_t value) noexcept;
void general_store8(std::uint32_t offset, std::uint8_t value) noexcept;
std::uint32_t general_load32(std::uint32_t offset) noexcept;
std::uint8_t general_load8(std::uint32_t offset) noexcept;

// One window access is one instruction of the processor: an interrupt comes before it or after
// it, never inside. While a sequence is odd the machine holds an interrupt request instead of
// delivering it, and the access's end serves it.
inline bool access_in_progress() noexcept {
  return ((state.store_sequence | state.load_sequence) & 1) != 0;
}

// Adds to a sequence in one instruction, without a lock: a signal on this thread, which is the
// only one that touches the window, sees the addition done or not done, never half done.
inline void advance_sequence(volatile std::uint64_t& sequence, std::uint64_t amount) noexcept {
#if defined(__x86_64__)
  asm volatile("addq %1, %0" : "+m"(sequence) : "er"(amount));
#else
  __atomic_fetch_add(&sequence, amount, __ATOMIC_RELAXED);
#endif
}

// The signal fences keep every access in its place: the optimiser may neither hoist the path
// test out of a loop nor merge or drop accesses.
inline void begin_access(volatile std::uint64_t& sequence) noexcept {
  advance_sequence(sequence, 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

// `count` accesses end; the sequence was made odd by their begin_access.
inline void end_access(volatile std::uint64_t& sequence, std::uint64_t count = 1) noexcept {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  advance_sequence(sequence, 2 * count - 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (state.request_held != 0) [[unlikely]] {
    serve_held_requests();
  }
}

// The offset in the window of an access of `size` bytes at `address`.
inline std::uint32_t window_offset(FlatAddress address, unsigned size) {
  const FlatAddress offset = address - video_window_base;
  if (offset > video_window_size - size) [[unlikely]] {
    report_outside_window(address, size);
  }
  return static_cast<std::uint32_t>(offset);
}

inline std::uint32_t load_word(const std::uint8_t* bytes) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

inline void store_word(std::uint8_t* bytes, std::uint32_t value) {
  std::memcpy(bytes, &value, sizeof value);
}

// Four window bytes, each to all four planes at its offset: sixteen plane bytes in a row.
inline void store_all_planes(std::uint8_t* bytes, std::uint32_t value) {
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
inline std::uint32_t load_one_plane(const std::uint8_t* bytes, unsigned shift) {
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

}  // namespace platform::window_access

namespace platform {

inline void window_store32(FlatAddress address, std::uint32_t value) {
  using namespace window_access;
  const std::uint32_t offset = window_offset(address, 4);
  begin_access(state.store_sequence);
  const Path path = state.store_path;
  if (path == Path::chain4 && (offset & 3) == 0) [[likely]] {
    store_word(planes + 4 * offset, value);
  } else if (path == Path::planar) {
    store_all_planes(planes + 4 * offset, value);
  } else if (path != Path::not_decoded) {
    general_store32(offset, value);
  }
  end_access(state.store_sequence);
}

inline void window_store8(FlatAddress address, std::uint8_t value) {
  using namespace window_access;
  const std::uint32_t offset = window_offset(address, 1);
  begin_access(state.store_sequence);
  const Path path = state.store_path;
  if (path == Path::chain4) [[likely]] {
    planes[4 * (offset & ~3u) + (offset & 3)] = value;
  } else if (path == Path::planar) {
    store_word(planes + 4 * offset, value * 0x01010101u);
  } else if (path != Path::not_decoded) {
    general_store8(offset, value);
  }
  end_access(state.store_sequence);
}

inline std::uint32_t window_load32(FlatAddress address) {
  using namespace window_access;
  const std::uint32_t offset = window_offset(address, 4);
  begin_access(state.load_sequence);
  const Path path = state.load_path;
  std::uint32_t value = 0xFFFFFFFFu;
  if (path == Path::chain4 && (offset & 3) == 0) [[likely]] {
    value = load_word(planes + 4 * offset);
    state.latches = value;
  } else if (path == Path::planar) {
    // The latches keep the four planes of the last of the four bytes.
    state.latches = load_word(planes + 4 * offset + 12);
    value = load_one_plane(planes + 4 * offset, state.read_plane_shift);
  } else if (path != Path::not_decoded) {
    value = general_load32(offset);
  }
  end_access(state.load_sequence);
  return value;
}

inline std::uint8_t window_load8(FlatAddress address) {
  using namespace window_access;
  const std::uint32_t offset = window_offset(address, 1);
  begin_access(state.load_sequence);
  const Path path = state.load_path;
  std::uint8_t value = 0xFF;
  if (path == Path::chain4) [[likely]] {
    state.latches = load_word(planes + 4 * (offset & ~3u));
    value = static_cast<std::uint8_t>(state.latches >> (8 * (offset & 3)));
  } else if (path == Path::planar) {
    state.latches = load_word(planes + 4 * offset);
    value = static_cast<std::uint8_t>(state.latches >> state.read_plane_shift);
  } else if (path != Path::not_decoded) {
    value = general_load8(offset);
  }
  end_access(state.load_sequence);
  return value;
}

}  // namespace platform

#pragma once

// How this machine serves the window operations of video_window.h. On a DOS extender each of them
// would be one MOV to or from the fixed address; here the adapter is simulated in the same process,
// and the operations are inline so that the common cases cost little more than that MOV: the
// adapter picks a path whenever its mode registers change, and each access tests it, holds the
// processor's interrupt deferral around itself and counts itself.

#include <atomic>
#include <csignal>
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

struct State {
  std::uint8_t* planes;  // the adapter's 256 KB: byte (plane offset x 4 + plane)
  Path store_path;
  Path load_path;
  std::uint8_t read_plane_shift;  // 8 x Read Map Select
  std::uint32_t latches;          // plane p in byte p
  std::uint64_t stores;           // since power-on
  std::uint64_t loads;
};

// The processor's interrupt deferral (one window access is one instruction): its depth counter
// and held-request flag, reached through pointers so that this header needs nothing of the
// simulation but their addresses.
struct Deferral {
  volatile std::sig_atomic_t* operation_depth;
  volatile std::sig_atomic_t* request_held;
};

extern State state;
extern const Deferral deferral;

// The rare paths, out of line.
[[noreturn]] void report_outside_window(FlatAddress address, unsigned size);
void serve_held_requests();
void general_store32(std::uint32_t offset, std::uint32_t value);
void general_store8(std::uint32_t offset, std::uint8_t value);
std::uint32_t general_load32(std::uint32_t offset);
std::uint8_t general_load8(std::uint32_t offset);

// Holds interrupts for the length of one access; a request that came meanwhile is served at its
// end. The signal fences keep every access in its place: the optimiser may neither hoist the path
// test out of a loop nor merge neighbouring accesses.
class Operation {
 public:
  Operation() noexcept : depth_(deferral.operation_depth) {
    *depth_ = *depth_ + 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~Operation() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *depth_ = *depth_ - 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (*deferral.request_held != 0 && *depth_ == 0) [[unlikely]] {
      serve_held_requests();
    }
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

 private:
  volatile std::sig_atomic_t* depth_;
};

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
  const Operation operation;
  state.stores = state.stores + 1;
  switch (state.store_path) {
    case Path::chain4:
      if ((offset & 3) != 0)
        break;
      store_word(state.planes + 4 * offset, value);
      return;
    case Path::planar:
      store_all_planes(state.planes + 4 * offset, value);
      return;
    case Path::not_decoded:
      return;
    case Path::general:
      break;
  }
  general_store32(offset, value);
}

inline void window_store8(FlatAddress address, std::uint8_t value) {
  using namespace window_access;
  const std::uint32_t offset = window_offset(address, 1);
  const Operation operation;
  state.stores = state.stores + 1;
  switch (state.store_path) {
    case Path::chain4:
      state.planes[4 * (offset & ~3u) + (offset & 3)] = value;
      return;
    case Path::planar:
      store_word(state.planes + 4 * offset, value * 0x01010101u);
      return;
    case Path::not_decoded:
      return;
    case Path::general:
      break;
  }
  general_store8(offset, value);
}

inline std::uint32_t window_load32(FlatAddress address) {
  using namespace window_access;
  const std::uint32_t offset = window_offset(address, 4);
  const Operation operation;
  state.loads = state.loads + 1;
  switch (state.load_path) {
    case Path::chain4: {
      if ((offset & 3) != 0)
        break;
      const std::uint32_t value = load_word(state.planes + 4 * offset);
      state.latches = value;
      return value;
    }
    case Path::planar: {
      // The latches keep the planes of the last of the four bytes.
      const std::uint8_t* bytes = state.planes + 4 * offset;
      state.latches = load_word(bytes + 12);
      return load_one_plane(bytes, state.read_plane_shift);
    }
    case Path::not_decoded:
      return 0xFFFFFFFFu;
    case Path::general:
      break;
  }
  return general_load32(offset);
}

inline std::uint8_t window_load8(FlatAddress address) {
  using namespace window_access;
  const std::uint32_t offset = window_offset(address, 1);
  const Operation operation;
  state.loads = state.loads + 1;
  switch (state.load_path) {
    case Path::chain4: {
      const std::uint32_t planes = load_word(state.planes + 4 * (offset & ~3u));
      state.latches = planes;
      return static_cast<std::uint8_t>(planes >> (8 * (offset & 3)));
    }
    case Path::planar: {
      const std::uint32_t planes = load_word(state.planes + 4 * offset);
      state.latches = planes;
      return static_cast<std::uint8_t>(planes >> state.read_plane_shift);
    }
    case Path::not_decoded:
      return 0xFF;
    case Path::general:
      break;
  }
  return general_load8(offset);
}

}  // namespace platform

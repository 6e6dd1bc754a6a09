#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sim {

// The adapter's 256 KB: four planes of 64 KB, kept interleaved (byte plane offset x 4 + plane) so
// that the four planes at one offset are one 32-bit word, as the latches hold them. The bytes are
// the process's, at an address that never changes, as the inline window accesses read them.
class VideoMemory {
 public:
  static constexpr std::uint32_t plane_size = 0x10000;
  static constexpr std::size_t size_bytes = 4 * plane_size;

  // `bytes`: size_bytes of them, aligned to 64.
  explicit VideoMemory(std::uint8_t* bytes) noexcept : bytes_(bytes) {}
  VideoMemory(const VideoMemory&) = delete;
  VideoMemory& operator=(const VideoMemory&) = delete;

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
    std::memcpy(&planes, &bytes_[(offset % plane_size) * 4], sizeof planes);
    return planes;
  }
  void set_planes_at(std::uint32_t offset, std::uint32_t planes) {
    std::memcpy(&bytes_[(offset % plane_size) * 4], &planes, sizeof planes);
  }
  void fill(std::uint8_t value) { std::memset(bytes_, value, size_bytes); }

  // All 256 KB in their interleaved order, for a copy of the picture and the window's fast paths.
  std::uint8_t* bytes() { return bytes_; }
  const std::uint8_t* bytes() const { return bytes_; }

 private:
  std::uint8_t* const bytes_;
};

}  // namespace sim

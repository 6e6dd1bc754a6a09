#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/video_window.h"

namespace sim {

struct GraphicsControllerRegisters;
struct SequencerRegisters;

// The adapter's 256 KB: four planes of 64 KB, kept interleaved (byte plane offset x 4 + plane) so
// that the four planes at one offset are one 32-bit word, as the latches hold them. The bytes
// themselves lie at the fixed address where the inline window operations reach them.
class VideoMemory {
 public:
  static constexpr std::uint32_t plane_size = 0x10000;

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
  void fill(std::uint8_t value) { std::memset(bytes_, value, sizeof bytes_); }
  // All 256 KB in their interleaved order, for a copy of the picture.
  static constexpr std::size_t size_bytes = sizeof platform::window_access::planes;
  const std::uint8_t* bytes() const { return bytes_; }

  // A processor write or read of `size` bytes (1 to 4, the lowest first) at `offset` of the
  // decoded memory, byte by byte through the sequencer's and the graphics controller's logic as
  // they are set. Every byte read loads the latches.
  void write(std::uint32_t offset, std::uint32_t value, unsigned size,
             const SequencerRegisters& sequencer, const GraphicsControllerRegisters& graphics,
             std::uint32_t latches);
  std::uint32_t read(std::uint32_t offset, unsigned size, const SequencerRegisters& sequencer,
                     const GraphicsControllerRegisters& graphics, std::uint32_t& latches) const;

 private:
  void write_byte(std::uint32_t offset, std::uint8_t value, const SequencerRegisters& sequencer,
                  const GraphicsControllerRegisters& graphics, std::uint32_t latches);
  std::uint8_t read_byte(std::uint32_t offset, const SequencerRegisters& sequencer,
                         const GraphicsControllerRegisters& graphics, std::uint32_t& latches) const;
  void set_planes_at(std::uint32_t offset, std::uint32_t planes) {
    std::memcpy(&bytes_[(offset % plane_size) * 4], &planes, sizeof planes);
  }

  static constexpr auto& bytes_ = platform::window_access::planes;
};

}  // namespace sim

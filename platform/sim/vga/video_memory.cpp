/*
 * Carries out processor reads and writes of display memory as the sequencer and graphics
 * controller registers direct. Accesses are split into bytes; each byte selects its planes and
 * offset, and the four planes there are then handled together as one 32-bit word. Reads refill the
 * latches that the caller holds, and writes combine with the latches passed in, so the order of
 * reads and writes affects the result.
 */
#include "sim/vga/video_memory.h"

#include <array>

#include "sim/vga/graphics_controller.h"
#include "sim/vga/sequencer.h"

// constinit guarantees that the array is ready before any dynamic initialiser runs.
alignas(64) constinit std::uint8_t platform::window_access::planes[plane_memory_size] = {};

namespace sim {

namespace {

using Function = GraphicsControllerRegisters::Function;

// A byte repeated for each plane.
constexpr std::uint32_t each_plane(std::uint8_t value) {
  return value * 0x01010101u;
}

// Bit p of `planes` widened to all of plane p's byte.
constexpr std::array<std::uint32_t, 16> plane_byte_masks = [] {
  // Built at compile time; for example, entry 0x5 is 0x00FF00FF.
  std::array<std::uint32_t, 16> masks{};
  for (unsigned planes = 0; planes < 16; ++planes) {
    for (unsigned plane = 0; plane < 4; ++plane) {
      if ((planes >> plane & 1u) != 0)
        masks[planes] |= 0xFFu << (8 * plane);
    }
  }
  return masks;
}();

constexpr std::uint32_t plane_bytes(unsigned planes) {
  return plane_byte_masks[planes & 0x0Fu];
}

constexpr std::uint8_t rotate_right(std::uint8_t value, unsigned count) {
  // The % 8 turns the left shift for a count of 0 into 0, leaving the value unchanged. Counts run
  // from 0 to 7: 0x81 rotated by 1 gives 0xC0.
  return static_cast<std::uint8_t>(value >> count | value << ((8 - count) % 8));
}

constexpr std::uint32_t apply(Function function, std::uint32_t data, std::uint32_t latches) {
  switch (function) {
    case Function::replace:
      return data;
    case Function::and_latch:
      return data & latches;
    case Function::or_latch:
      return data | latches;
    case Function::xor_latch:
      return data ^ latches;
  }
  return data;
}

// The four plane bytes that a processor write of `value` makes, before the map mask.
std::uint32_t written_planes(std::uint8_t value, const GraphicsControllerRegisters& graphics,
                             std::uint32_t latches) {
  const std::uint8_t rotated = rotate_right(value, graphics.rotate_count());
  std::uint32_t data = 0;
  std::uint32_t bit_mask = each_plane(graphics.written_bits());
  switch (graphics.write_mode()) {
    case 0: {
      const std::uint32_t from_set_reset = plane_bytes(graphics.set_reset_enabled_planes());
      // Planes enabled for set/reset become all ones or all zeros; the others take the rotated
      // byte. With planes 0 and 1 enabled, set/reset 0x1 and data 0x5A, the result is 0x5A5A00FF.
      data = (each_plane(rotated) & ~from_set_reset) |
             (plane_bytes(graphics.set_reset_planes()) & from_set_reset);
      break;
    }
    case 1:
      // Returning here bypasses the function and the bit mask, so the latches are copied
      // unaltered.
      return latches;
    case 2:
      data = plane_bytes(value & 0x0Fu);
      break;
    case 3:
      data = plane_bytes(graphics.set_reset_planes());
      // The processor's byte narrows the mask instead of supplying data: 0xF0 with a rotated 0x3C
      // leaves 0x30.
      bit_mask &= each_plane(rotated);
      break;
  }
  data = apply(graphics.function(), data, latches);
  // Masked-out bits come from the latches, not from memory, so they keep the stored pixels only if
  // the latches were loaded from this offset.
  return (data & bit_mask) | (latches & ~bit_mask);
}

}  // namespace

void VideoMemory::write(std::uint32_t offset, std::uint32_t value, unsigned size,
                        const SequencerRegisters& sequencer,
                        const GraphicsControllerRegisters& graphics, std::uint32_t latches) {
  for (unsigned i = 0; i < size; ++i) {
    write_byte(offset + i, static_cast<std::uint8_t>(value >> (8 * i)), sequencer, graphics,
               latches);
  }
}

std::uint32_t VideoMemory::read(std::uint32_t offset, unsigned size,
                                const SequencerRegisters& sequencer,
                                const GraphicsControllerRegisters& graphics,
                                std::uint32_t& latches) const {
  std::uint32_t value = 0;
  // Each byte reloads the latches, so afterwards they hold the planes of the last byte read.
  for (unsigned i = 0; i < size; ++i) {
    value |= std::uint32_t{read_byte(offset + i, sequencer, graphics, latches)} << (8 * i);
  }
  return value;
}

void VideoMemory::write_byte(std::uint32_t offset, std::uint8_t value,
                             const SequencerRegisters& sequencer,
                             const GraphicsControllerRegisters& graphics, std::uint32_t latches) {
  unsigned planes = sequencer.write_planes();
  // Chain-4 takes precedence over odd/even, and the map mask still applies: offset 0x1236 reaches
  // plane 2 at 0x1234, if enabled.
  if (sequencer.chain4()) {
    planes &= 1u << (offset & 3);
    offset &= ~3u;
  } else if (!sequencer.odd_even_disabled()) {
    planes &= (offset & 1) != 0 ? 0x0Au : 0x05u;
    offset &= ~1u;
  }
  if (planes == 0)
    return;
  const std::uint32_t enabled = plane_bytes(planes);
  const std::uint32_t data = written_planes(value, graphics, latches);
  set_planes_at(offset, (data & enabled) | (planes_at(offset) & ~enabled));
}

std::uint8_t VideoMemory::read_byte(std::uint32_t offset, const SequencerRegisters& sequencer,
                                    const GraphicsControllerRegisters& graphics,
                                    std::uint32_t& latches) const {
  unsigned plane = graphics.read_plane();
  if (sequencer.chain4()) {
    plane = offset & 3;
    offset &= ~3u;
  } else if (graphics.odd_even_reads()) {
    // The read plane's bit 1 picks the pair and the address picks within it: plane 2 at an odd
    // offset reads plane 3.
    plane = (plane & 2u) | (offset & 1u);
    offset &= ~1u;
  }
  latches = planes_at(offset);
  if (graphics.read_mode() == 0)
    return static_cast<std::uint8_t>(latches >> (8 * plane));

  // Read mode 1: a bit is set where every plane that Color Don't Care names matches Color Compare.
  const std::uint32_t compared = plane_bytes(graphics.compared_planes());
  // Planes left out of the comparison cannot differ, so with none compared the result is 0xFF.
  const std::uint32_t differences = (latches ^ plane_bytes(graphics.compare_colour())) & compared;
  // Folds the four planes into the low byte; the cast below drops the rest.
  const std::uint32_t any = differences | differences >> 8 | differences >> 16 | differences >> 24;
  return static_cast<std::uint8_t>(~any);
}

}  // namespace sim

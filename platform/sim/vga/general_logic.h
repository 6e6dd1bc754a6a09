#pragma once

#include <array>
#include <cstdint>

#include "sim/vga/graphics_controller.h"
#include "sim/vga/sequencer.h"
#include "sim/vga/video_memory.h"

namespace sim {

// What the sequencer's and the graphics controller's registers, as they stand, make of each byte
// of a processor access that takes the window's general path: worked out whenever one of their
// registers changes, so that an access decodes none of them.
class GeneralLogic {
 public:
  void work_out(const SequencerRegisters& sequencer, const GraphicsControllerRegisters& graphics);

  // A byte stored at window offset `at`: the plane offset it reaches, the planes there that it
  // writes (plane p's byte all ones when it does), and the four plane bytes it makes of `value`
  // and the latches, before those planes are chosen.
  std::uint32_t store_offset(std::uint32_t at) const { return at & store_offset_mask_; }
  std::uint32_t stored_planes(std::uint32_t at) const { return stored_planes_[at & 3]; }
  std::uint32_t stored(std::uint8_t value, std::uint32_t latches) const {
    if (plain_stores_) {
      return VideoMemory::each_plane(value);
    }
    const std::uint32_t data = data_[value];
    const std::uint32_t through = through_[value];
    const std::uint32_t function =
        ((data & (latches | and_keeps_)) | (latches & or_latches_)) ^ (latches & xor_latches_);
    return (function & through) | (latches & ~through);
  }

  // Neither chain-4 nor odd/even: the four bytes of a doubleword stored reach four plane offsets
  // in a row, the same planes at each; `four_offsets` are their sixteen plane bytes.
  bool stores_in_a_row() const { return store_offset_mask_ == ~0u; }
  void store_in_a_row(std::uint8_t* four_offsets, std::uint32_t value, std::uint32_t latches) const;

  // A byte loaded at window offset `at`: the plane offset whose four planes it loads into the
  // latches, and what it returns from them.
  std::uint32_t load_offset(std::uint32_t at) const { return at & load_offset_mask_; }
  std::uint8_t loaded(std::uint32_t at, std::uint32_t latches) const {
    if (!compares_) {
      return static_cast<std::uint8_t>(latches >> read_shift_[at & 3]);
    }
    const std::uint32_t differences = (latches ^ compare_colour_) & compared_planes_;
    return static_cast<std::uint8_t>(
        ~(differences | differences >> 8 | differences >> 16 | differences >> 24));
  }
  // Read mode 1 at consecutive plane offsets (neither chain-4 nor odd/even): four bytes loaded in
  // a row at once, from the sixteen plane bytes of their four offsets.
  bool compares_in_a_row() const { return compares_ && load_offset_mask_ == ~0u; }
  std::uint32_t compared_in_a_row(const std::uint8_t* four_offsets) const;

 private:
  void work_out_values(const GraphicsControllerRegisters& graphics);

  // The sequencer's addressing of stores: chain-4 by the address's two low bits, odd/even by
  // its lowest, otherwise the Map Mask at the address itself. By the address's two low bits.
  std::uint32_t store_offset_mask_ = ~0u;
  std::array<std::uint32_t, 4> stored_planes_{};

  // By the byte written: the four plane bytes that set/reset and the rotation (or write mode 2's
  // colour, or write mode 3's set/reset) make of it, and the bits of them that the Bit Mask (in
  // write mode 3 with the rotated byte) takes from them rather than from the latches; none in
  // write mode 1, which writes the latches.
  std::array<std::uint32_t, 256> data_{};
  std::array<std::uint32_t, 256> through_{};
  // Write mode 0 with no set/reset, rotation or logical function and every bit through: a byte
  // stored is its value in each plane (the Map Mask may still leave planes out).
  bool plain_stores_ = false;
  // The registers the two tables were worked out from: they change less often than the rest.
  std::array<std::uint8_t, 5> values_from_{};
  bool values_worked_out_ = false;

  // Data Rotate's function of the data and the latches, as and/or/xor masks: the data and the
  // latches, the data or the latches, the data xor the latches, or the data alone.
  std::uint32_t and_keeps_ = ~0u;
  std::uint32_t or_latches_ = 0;
  std::uint32_t xor_latches_ = 0;

  // Loads: the plane of the latches that read mode 0 returns, as a shift by the address's two
  // low bits (chain-4 by them, odd/even by the lowest, otherwise Read Map Select); in read mode 1
  // a bit set where every plane of Color Don't Care matches Color Compare.
  std::uint32_t load_offset_mask_ = ~0u;
  std::array<std::uint8_t, 4> read_shift_{};
  bool compares_ = false;
  std::uint32_t compare_colour_ = 0;
  std::uint32_t compared_planes_ = 0;
};

}  // namespace sim

/*
 * Turns the sequencer's and graphics controller's registers into masks, shifts and two 256-entry
 * tables, so that a store or load is a few lookups and bit operations. Words of 32 bits carry one
 * byte for each plane, plane p in bits 8p to 8p+7. work_out() has to run after a register change
 * and before the accesses that depend on it, because the row methods read its results and not the
 * registers. Those row methods handle four consecutive plane offsets at once, with SSE2 or with a
 * loop over the single-byte methods that gives the same bytes.
 */
#include "sim/vga/general_logic.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sim {
namespace {

using Function = GraphicsControllerRegisters::Function;

// Odd/even addressing: even addresses reach planes 0 and 2, odd ones planes 1 and 3.
constexpr unsigned even_planes = 0x05;
constexpr unsigned odd_planes = 0x0A;

// Takes a count from 0 to 7; the remainder turns the left shift of 8 at count 0 into 0, which
// leaves the value as it is. 0x01 rotated by 1 gives 0x80.
constexpr std::uint8_t rotate_right(std::uint8_t value, unsigned count) {
  return static_cast<std::uint8_t>(value >> count | value << ((8 - count) % 8));
}

}  // namespace

void GeneralLogic::work_out(const SequencerRegisters& sequencer,
                            const GraphicsControllerRegisters& graphics) {
  const unsigned write_planes = sequencer.map_mask.map_enable;
  for (unsigned low_bits = 0; low_bits < 4; ++low_bits) {
    unsigned planes = write_planes;
    if (sequencer.memory_mode.chain4) {
      // Chain-4 takes precedence over odd/even, and the Map Mask still applies: with a mask of
      // 0x03, an address ending in binary 10 selects plane 2 and so writes nothing.
      planes &= 1u << low_bits;
    } else if (!sequencer.memory_mode.odd_even_disable) {
      planes &= (low_bits & 1) != 0 ? odd_planes : even_planes;
    }
    stored_planes_[low_bits] = VideoMemory::plane_bytes(planes);
  }
  // The address bits that chose the planes are cleared from the offset: address 7 reaches offset 4
  // in chain-4, 6 in odd/even and 7 otherwise.
  store_offset_mask_ = sequencer.memory_mode.chain4              ? ~3u
                       : !sequencer.memory_mode.odd_even_disable ? ~1u
                                                                 : ~0u;

  work_out_values(graphics);
  const Function function = graphics.function();
  // At most one mask departs from its neutral value, so stored() evaluates one formula without
  // branching on the function. For data 0xCC and latches 0xAA it gives 0x88 for and, 0xEE for or,
  // 0x66 for xor and 0xCC for replace.
  and_keeps_ = function == Function::and_latch ? 0u : ~0u;
  or_latches_ = function == Function::or_latch ? ~0u : 0u;
  xor_latches_ = function == Function::xor_latch ? ~0u : 0u;
  // A shortcut for stored() alone; the SSE2 row store uses the tables, which hold the same result
  // in this state.
  plain_stores_ = graphics.graphics_mode.write_mode == 0 && graphics.enable_set_reset.planes == 0 &&
                  graphics.data_rotate.rotate_count == 0 && function == Function::replace &&
                  graphics.bit_mask == 0xFF;

  const unsigned read_plane = graphics.read_map_select.map_select;
  for (unsigned low_bits = 0; low_bits < 4; ++low_bits) {
    unsigned plane = read_plane;
    if (sequencer.memory_mode.chain4) {
      // Chain-4 ignores Read Map Select here. Odd/even for loads comes from the Graphics Mode
      // register, while stores take it from the sequencer's Memory Mode, so the two directions can
      // differ.
      plane = low_bits;
    } else if (graphics.graphics_mode.odd_even) {
      // Read Map Select's upper bit picks the pair and the address picks within it: select 2 at
      // address 5 reads plane 3, a shift of 24.
      plane = (plane & 2u) | (low_bits & 1u);
    }
    read_shift_[low_bits] = static_cast<std::uint8_t>(8 * plane);
  }
  load_offset_mask_ = sequencer.memory_mode.chain4      ? ~3u
                      : graphics.graphics_mode.odd_even ? ~1u
                                                        : ~0u;
  compares_ = graphics.graphics_mode.read_mode != 0;
  compare_colour_ = VideoMemory::plane_bytes(graphics.color_compare.planes);
  compared_planes_ = VideoMemory::plane_bytes(graphics.color_dont_care.planes);
}

// Call it only while stores_in_a_row() holds: stored_planes_[0] then speaks for all four offsets,
// and byte i of the value goes to offset i. Sixteen bytes are read and written back, with no
// alignment needed, and one set of latches serves all four offsets.
void GeneralLogic::store_in_a_row(std::uint8_t* four_offsets, std::uint32_t value,
                                  std::uint32_t latches) const {
#if defined(__SSE2__)
  // Each offset's planes a 32-bit lane, as stored() makes them of each byte.
  const auto lane = [](std::uint32_t word) { return static_cast<int>(word); };
  const __m128i data = _mm_setr_epi32(lane(data_[value & 0xFF]), lane(data_[value >> 8 & 0xFF]),
                                      lane(data_[value >> 16 & 0xFF]), lane(data_[value >> 24]));
  const __m128i through =
      _mm_setr_epi32(lane(through_[value & 0xFF]), lane(through_[value >> 8 & 0xFF]),
                     lane(through_[value >> 16 & 0xFF]), lane(through_[value >> 24]));
  const __m128i latched = _mm_set1_epi32(lane(latches));
  const __m128i function = _mm_xor_si128(
      _mm_or_si128(_mm_and_si128(data, _mm_or_si128(latched, _mm_set1_epi32(lane(and_keeps_)))),
                   _mm_and_si128(latched, _mm_set1_epi32(lane(or_latches_)))),
      _mm_and_si128(latched, _mm_set1_epi32(lane(xor_latches_))));
  const __m128i planes = _mm_set1_epi32(lane(stored_planes_[0]));
  // andnot complements its first operand, so bits clear in `through` come from the latches.
  const __m128i written = _mm_and_si128(
      _mm_or_si128(_mm_and_si128(function, through), _mm_andnot_si128(through, latched)), planes);
  auto* words = reinterpret_cast<__m128i*>(four_offsets);
  // Planes that are not selected get back the bytes already in memory, not the latches.
  _mm_storeu_si128(words, _mm_or_si128(written, _mm_andnot_si128(planes, _mm_loadu_si128(words))));
#else
  const std::uint32_t planes = stored_planes_[0];
  for (unsigned i = 0; i < 4; ++i, value >>= 8) {
    std::uint32_t word = 0;
    std::memcpy(&word, four_offsets + 4 * i, sizeof word);
    word = (stored(static_cast<std::uint8_t>(value), latches) & planes) | (word & ~planes);
    std::memcpy(four_offsets + 4 * i, &word, sizeof word);
  }
#endif
}

// Expects compares_in_a_row() to hold, as the SSE2 path does not test the read mode. Byte i of the
// result belongs to offset i; with no plane compared, every byte is 0xFF.
std::uint32_t GeneralLogic::compared_in_a_row(const std::uint8_t* four_offsets) const {
#if defined(__SSE2__)
  // Each offset's planes a 32-bit lane: the differences from Color Compare in the compared
  // planes, folded into the lane's low byte, which is set where none differs.
  __m128i differences = _mm_loadu_si128(reinterpret_cast<const __m128i*>(four_offsets));
  differences =
      _mm_and_si128(_mm_xor_si128(differences, _mm_set1_epi32(static_cast<int>(compare_colour_))),
                    _mm_set1_epi32(static_cast<int>(compared_planes_)));
  // The two shifts OR all four plane bytes into the low byte; the bits left above it are dropped
  // by the 0xFF mask below.
  differences = _mm_or_si128(differences, _mm_srli_epi32(differences, 16));
  differences = _mm_or_si128(differences, _mm_srli_epi32(differences, 8));
  __m128i bytes = _mm_andnot_si128(differences, _mm_set1_epi32(0xFF));
  // Each lane is at most 0xFF, so neither saturating pack alters a value; they just bring the four
  // low bytes together.
  bytes = _mm_packs_epi32(bytes, bytes);
  bytes = _mm_packus_epi16(bytes, bytes);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
#else
  std::uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i) {
    std::uint32_t latches = 0;
    std::memcpy(&latches, four_offsets + 4 * i, sizeof latches);
    // loaded() uses its address only in read mode 0, so passing i has no effect on a comparison.
    value |= std::uint32_t{loaded(i, latches)} << (8 * i);
  }
  return value;
#endif
}

// The two tables of 256 values, only when a register they come from has changed: a program
// that switches planes (the Map Mask, Read Map Select) between its stores changes none of them.
void GeneralLogic::work_out_values(const GraphicsControllerRegisters& graphics) {
  const unsigned write_mode = graphics.graphics_mode.write_mode;
  const std::array<std::uint8_t, 5> from = {
      graphics.set_reset.value.byte, graphics.enable_set_reset.value.byte,
      static_cast<std::uint8_t>(graphics.data_rotate.rotate_count),
      static_cast<std::uint8_t>(write_mode), graphics.bit_mask};
  // The flag makes the first call fill the tables even if the registers are all zero and thus
  // equal the initial values_from_. The function select is not part of the key, since its masks
  // are applied after the lookup. A new register that affects the tables must be added to the key,
  // or they go stale.
  if (values_worked_out_ && from == values_from_) {
    return;
  }
  values_from_ = from;
  values_worked_out_ = true;

  constexpr auto each_plane = VideoMemory::each_plane;
  constexpr auto plane_bytes = VideoMemory::plane_bytes;
  const std::uint32_t set_reset = plane_bytes(graphics.set_reset.planes);
  const std::uint32_t from_set_reset = plane_bytes(graphics.enable_set_reset.planes);
  const std::uint32_t bit_mask = each_plane(graphics.bit_mask);
  for (unsigned value = 0; value < 256; ++value) {
    const std::uint8_t rotated =
        rotate_right(static_cast<std::uint8_t>(value), graphics.data_rotate.rotate_count);
    switch (write_mode) {
      case 0:
        // Planes enabled for set/reset ignore the written byte: with enable 0x01 and set/reset
        // 0x01, writing 0x3C unrotated gives 0xFF in plane 0 and 0x3C in the others.
        data_[value] = (each_plane(rotated) & ~from_set_reset) | (set_reset & from_set_reset);
        through_[value] = bit_mask;
        break;
      case 1:
        data_[value] = 0;
        // With nothing let through, stored() returns the latches whatever the data or the
        // function.
        through_[value] = 0;
        break;
      case 2:
        // The low four bits are a colour, one bit a plane: 0x05 gives 0xFF in planes 0 and 2 and
        // zero in 1 and 3.
        data_[value] = plane_bytes(value & 0x0Fu);
        through_[value] = bit_mask;
        break;
      default:
        data_[value] = set_reset;
        // Here the written byte narrows the Bit Mask: 0x3C unrotated with a mask of 0xF0 lets 0x30
        // through. Set/reset supplies all planes, whatever its enable bits.
        through_[value] = bit_mask & each_plane(rotated);
        break;
    }
  }
}

}  // namespace sim

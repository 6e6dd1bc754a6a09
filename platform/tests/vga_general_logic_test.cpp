// The window's general path, whose logic the adapter works out whenever a sequencer or graphics
// controller register changes, against the IBM VGA's documented steps taken from the registers
// at every byte: random register states one after another in one machine (so that what was
// worked out for one state must give way to the next), random latches, values and offsets,
// byte and doubleword accesses.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/video_bios.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "sim/vga/vga.h"
#include "support/vga_ports.h"

namespace {

using vga_test::graphics_port;
using vga_test::sequencer_port;
using vga_test::write_indexed;

// The registers the general path reads, as written to the ports.
struct Registers {
  std::uint8_t map_mask;                 // sequencer 02
  std::uint8_t memory_mode;              // sequencer 04
  std::array<std::uint8_t, 9> graphics;  // graphics controller 00-08
};

std::uint32_t each_plane(std::uint8_t value) {
  return value * 0x01010101u;
}

std::uint32_t plane_bytes(unsigned planes) {
  std::uint32_t bytes = 0;
  for (unsigned plane = 0; plane < 4; ++plane) {
    if ((planes >> plane & 1) != 0) {
      bytes |= 0xFFu << (8 * plane);
    }
  }
  return bytes;
}

// The documented steps of one byte stored at `at`: the planes and offset the sequencer gives it,
// then write mode, rotation, set/reset, logical function and bit mask on the latches.
void store_byte(const Registers& registers, std::vector<std::uint32_t>& planes,
                std::uint32_t latches, std::uint32_t at, std::uint8_t value) {
  const bool chain4 = (registers.memory_mode & 0x08) != 0;
  const bool odd_even = (registers.memory_mode & 0x04) == 0;
  unsigned enabled = registers.map_mask & 0x0F;
  std::uint32_t offset = at;
  if (chain4) {
    enabled &= 1u << (at & 3);
    offset &= ~3u;
  } else if (odd_even) {
    enabled &= (at & 1) != 0 ? 0x0A : 0x05;
    offset &= ~1u;
  }
  const unsigned rotate = registers.graphics[3] & 7;
  const auto rotated = static_cast<std::uint8_t>(value >> rotate | value << ((8 - rotate) % 8));
  const std::uint32_t set_reset = plane_bytes(registers.graphics[0]);
  const std::uint32_t from_set_reset = plane_bytes(registers.graphics[1]);
  std::uint32_t bit_mask = each_plane(registers.graphics[8]);
  std::uint32_t data = 0;
  switch (registers.graphics[5] & 3) {
    case 0:
      data = (each_plane(rotated) & ~from_set_reset) | (set_reset & from_set_reset);
      break;
    case 1:
      data = latches;
      bit_mask = 0;
      break;
    case 2:
      data = plane_bytes(value);
      break;
    case 3:
      data = set_reset;
      bit_mask &= each_plane(rotated);
      break;
  }
  switch (registers.graphics[3] >> 3 & 3) {
    case 1:
      data &= latches;
      break;
    case 2:
      data |= latches;
      break;
    case 3:
      data ^= latches;
      break;
  }
  data = (data & bit_mask) | (latches & ~bit_mask);
  const std::uint32_t written = plane_bytes(enabled);
  planes[offset] = (data & written) | (planes[offset] & ~written);
}

// One byte loaded at `at`: the latches take the four planes at its offset; read mode 0 returns
// one plane, read mode 1 the bits where every compared plane has the compared colour.
std::uint8_t load_byte(const Registers& registers, const std::vector<std::uint32_t>& planes,
                       std::uint32_t& latches, std::uint32_t at) {
  const bool chain4 = (registers.memory_mode & 0x08) != 0;
  const bool odd_even = (registers.graphics[5] & 0x10) != 0;
  unsigned plane = registers.graphics[4] & 3;
  std::uint32_t offset = at;
  if (chain4) {
    plane = at & 3;
    offset &= ~3u;
  } else if (odd_even) {
    plane = (plane & 2) | (at & 1);
    offset &= ~1u;
  }
  latches = planes[offset];
  if ((registers.graphics[5] & 0x08) == 0) {
    return static_cast<std::uint8_t>(latches >> (8 * plane));
  }
  std::uint8_t result = 0xFF;
  for (unsigned p = 0; p < 4; ++p) {
    if ((registers.graphics[7] >> p & 1) != 0) {
      const auto bits = static_cast<std::uint8_t>(latches >> (8 * p));
      result &= static_cast<std::uint8_t>((registers.graphics[2] >> p & 1) != 0 ? bits : ~bits);
    }
  }
  return result;
}

std::vector<std::uint32_t> planes_now() {
  std::vector<std::uint32_t> planes(0x10000);
  for (std::uint32_t offset = 0; offset < planes.size(); ++offset) {
    planes[offset] = sim::testing::adapter().memory().planes_at(offset);
  }
  return planes;
}

TEST(GeneralLogic, DoesWhatTheRegistersSayAtEveryByte) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  std::mt19937 random(20270105);
  std::uniform_int_distribution<unsigned> byte(0, 255);
  std::uniform_int_distribution<std::uint32_t> offset_of(0, 0xFFFC);
  sim::VideoWindow& window = sim::machine().vga.window();
  for (std::uint32_t offset = 0; offset < 0x10000; ++offset) {
    window.memory().set_planes_at(offset, static_cast<std::uint32_t>(random()));
  }

  Registers registers{};
  for (int state = 0; state < 300; ++state) {
    const Registers before = registers;
    registers.map_mask = static_cast<std::uint8_t>(byte(random));
    registers.memory_mode = static_cast<std::uint8_t>(byte(random) & 0x0E);
    for (std::uint8_t& value : registers.graphics) {
      value = static_cast<std::uint8_t>(byte(random));
    }
    // Every third state keeps the registers of set/reset, rotation, write mode and bit mask and
    // changes the others.
    if (state % 3 == 2) {
      for (const std::uint8_t index : {0, 1, 3, 5, 8}) {
        registers.graphics[index] = before.graphics[index];
      }
    }
    registers.graphics[6] =
        static_cast<std::uint8_t>((registers.graphics[6] & ~0x0C) | 0x04);  // A0000, 64 KB
    write_indexed(sequencer_port, 0x02, registers.map_mask);
    write_indexed(sequencer_port, 0x04, registers.memory_mode);
    for (std::uint8_t index = 0; index < registers.graphics.size(); ++index) {
      write_indexed(graphics_port, index, registers.graphics[index]);
    }
    // Registers as the adapter keeps them: the bits each implements.
    registers.map_mask &= 0x0F;
    registers.graphics[5] &= 0x7B;

    std::vector<std::uint32_t> expected = planes_now();
    std::uint32_t latches = window.latches();
    for (int access = 0; access < 40; ++access) {
      const std::uint32_t at = offset_of(random);
      const unsigned size = access % 2 == 0 ? 4u : 1u;
      if (access % 4 < 2) {
        std::uint32_t loaded = 0;
        for (unsigned i = 0; i < size; ++i) {
          loaded |= std::uint32_t{load_byte(registers, expected, latches, at + i)} << (8 * i);
        }
        ASSERT_EQ(window.general_load(at, size), loaded)
            << "state " << state << ", load of " << size << " at " << at;
        ASSERT_EQ(window.latches(), latches) << "state " << state;
      } else {
        const auto value = static_cast<std::uint32_t>(random());
        for (unsigned i = 0; i < size; ++i) {
          store_byte(registers, expected, latches, at + i,
                     static_cast<std::uint8_t>(value >> (8 * i)));
        }
        window.general_store(at, value, size);
        for (std::uint32_t offset = at & ~3u; offset < at + 4; ++offset) {
          ASSERT_EQ(window.memory().planes_at(offset), expected[offset])
              << "state " << state << ", store of " << size << " at " << at;
        }
      }
    }
    ASSERT_EQ(planes_now(), expected) << "state " << state;
  }
}

}  // namespace

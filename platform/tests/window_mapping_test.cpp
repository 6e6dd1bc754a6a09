// How the window at 0xA0000 reaches the four planes: chain-4 and unchained addressing, the map
// mask, read map select and the memory map, seen through the platform's window operations.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/memory.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "sim/vga/vga.h"
#include "support/vga_ports.h"

namespace {

using platform::FlatAddress;
using vga_test::graphics_port;
using vga_test::sequencer_port;
using vga_test::write_indexed;

constexpr FlatAddress window = platform::video_window_base;

// Looks straight into a plane of the adapter's memory, with no window access, so the result does
// not depend on chain-4 or on read map select.
std::uint8_t plane_byte(unsigned plane, std::uint32_t offset) {
  return sim::testing::adapter().memory().plane_byte(plane, offset);
}

// In the Sequencer's Memory Mode register 0x06 has bit 3, chain-4, clear and bit 2 set, which
// turns odd/even addressing off. Each address then names the same offset in all four planes, and
// the map mask and read map select choose among them.
void select_unchained() {
  write_indexed(sequencer_port, 0x04, 0x06);
}
// 0x0E is the unchained value 0x06 with the chain-4 bit, 0x08, added. It leaves the planes'
// contents as they are, so a test can store under one addressing and look under the other.
void select_chain4() {
  write_indexed(sequencer_port, 0x04, 0x0E);
}
// Bit p enables stores to plane p. Only the low four bits name planes.
void set_map_mask(std::uint8_t planes) {
  write_indexed(sequencer_port, 0x02, planes);
}
void set_read_plane(std::uint8_t plane) {
  write_indexed(graphics_port, 0x04, plane);
}

// Each test starts in mode 13h: chain-4 addressing, all planes writable and display memory
// cleared. The tests rely on the clearing when they expect 0 in bytes they did not store.
class WindowMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on();
    platform::bios_set_video_mode(0x13);
  }
};

// The low two bits of the address choose the plane, and the offset keeps the rest. Offset 0x1236
// has 0x1236 % 4 = 2, so its byte is in plane 2 at 0x1234; 0xFFFF goes to plane 3 at 0xFFFC.
TEST_F(WindowMapping, ChainFourStoreReachesPlaneAddressModFourAtOffsetWithLowBitsClear) {
  constexpr std::uint32_t offsets[] = {0x0000, 0x0001, 0x0002, 0x0003, 0x0005, 0x1236, 0xFFFF};
  for (const std::uint32_t offset : offsets) {
    SCOPED_TRACE(offset);
    // The value lies between 0x40 and 0x7E, so it is never the 0 that the other planes must still
    // hold.
    const auto value = static_cast<std::uint8_t>(0x40 + offset % 0x3F);
    select_chain4();
    platform::window_store8(window + offset, value);

    const std::uint32_t plane_offset = offset & ~3u;
    for (unsigned plane = 0; plane < 4; ++plane) {
      EXPECT_EQ(plane_byte(plane, plane_offset), plane == offset % 4 ? value : 0) << plane;
    }
    // The same byte read back unchained, from the plane that read map select names.
    select_unchained();
    // Unchained, the address is the plane offset itself, so the plane must be named separately:
    // offset 0x0005 is read at 0x0004 with plane 1 selected.
    set_read_plane(static_cast<std::uint8_t>(offset % 4));
    EXPECT_EQ(platform::window_load8(window + plane_offset), value);
    // Setting the mode again clears memory and brings chain-4 back. Offsets 0 to 3 share plane
    // offset 0, so without the clearing the byte stored for offset 0 would still be in plane 0
    // when offset 1 expects 0 there.
    platform::bios_set_video_mode(0x13);
  }
}

TEST_F(WindowMapping, ChainFourDoublewordIsFourPlanesAtOneOffset) {
  platform::window_store32(window + 0x100, 0x44332211);
  for (unsigned plane = 0; plane < 4; ++plane) {
    // The lowest byte goes to the lowest address, hence 0x11 to plane 0, 0x22 to plane 1 and so on
    // up to 0x44 in plane 3.
    EXPECT_EQ(plane_byte(plane, 0x100), 0x11 * (plane + 1)) << plane;
    // Chain-4 reaches only plane offsets that are multiples of four, so 0x101 stays clear in every
    // plane.
    EXPECT_EQ(plane_byte(plane, 0x101), 0) << plane;
  }
  EXPECT_EQ(platform::window_load32(window + 0x100), 0x44332211u);
  EXPECT_EQ(platform::window_load8(window + 0x102), 0x33);
  // Unaligned, the four bytes straddle two offsets.
  platform::window_store32(window + 0x202, 0xDDCCBBAA);
  // Addresses 0x202 and 0x203 are planes 2 and 3 at offset 0x200; 0x204 and 0x205 begin again with
  // planes 0 and 1 at offset 0x204.
  EXPECT_EQ(plane_byte(2, 0x200), 0xAA);
  EXPECT_EQ(plane_byte(3, 0x200), 0xBB);
  EXPECT_EQ(plane_byte(0, 0x204), 0xCC);
  EXPECT_EQ(plane_byte(1, 0x204), 0xDD);
  EXPECT_EQ(platform::window_load32(window + 0x202), 0xDDCCBBAAu);
}

TEST_F(WindowMapping, UnchainedStoreGoesToEveryPlaneOfTheMapMask) {
  // 0x00 must write nothing, and 0xF3 has bits set above the four planes: only its low bits 0011
  // count, so planes 0 and 1 are written.
  constexpr std::uint8_t masks[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x05, 0x0E, 0x0F, 0xF3};
  for (const std::uint8_t mask : masks) {
    SCOPED_TRACE(int{mask});
    // Clears what the mask before wrote; otherwise a plane that this mask leaves out could still
    // hold 0xA5.
    platform::bios_set_video_mode(0x13);
    select_unchained();
    set_map_mask(mask);
    platform::window_store8(window + 0x80, 0xA5);
    platform::window_store32(window + 0x200, 0x04030201);
    for (unsigned plane = 0; plane < 4; ++plane) {
      const bool written = (mask >> plane & 1) != 0;
      EXPECT_EQ(plane_byte(plane, 0x80), written ? 0xA5 : 0) << plane;
      for (unsigned i = 0; i < 4; ++i) {
        // An unchained doubleword covers four successive offsets, and each enabled plane receives
        // all four bytes: 1 at 0x200 up to 4 at 0x203.
        EXPECT_EQ(plane_byte(plane, 0x200 + i), written ? i + 1 : 0) << plane << " " << i;
      }
    }
    // Chain-4 sees plane p of offset 0x80 at address 0x80 + p.
    select_chain4();
    for (unsigned plane = 0; plane < 4; ++plane) {
      EXPECT_EQ(platform::window_load8(window + 0x80 + plane), (mask >> plane & 1) ? 0xA5 : 0);
    }
  }
}

TEST_F(WindowMapping, ReadMapSelectChoosesThePlaneOfAnUnchainedLoad) {
  select_unchained();
  for (std::uint8_t plane = 0; plane < 4; ++plane) {
    set_map_mask(static_cast<std::uint8_t>(1 << plane));
    // Each plane gets its own number in the high digit and the offset in the low one: plane 0
    // holds 0x13121110 and plane 3 holds 0x43424140. A wrong plane or a wrong offset therefore
    // shows in the value.
    platform::window_store32(window + 0x40, 0x01010101u * (0x10 * (plane + 1)) + 0x03020100);
  }
  set_map_mask(0x0F);
  for (std::uint8_t plane = 0; plane < 4; ++plane) {
    set_read_plane(plane);
    const std::uint32_t base = 0x01010101u * (0x10 * (plane + 1));
    // Addition binds before the shift, and the shift before the mask. For plane 1, 0x20202020 +
    // 0x0100 is 0x20202120, whose second byte is 0x21.
    EXPECT_EQ(platform::window_load8(window + 0x41), (base + 0x0100) >> 8 & 0xFF);
    EXPECT_EQ(platform::window_load32(window + 0x40), base + 0x03020100) << int{plane};
    // The latches hold the four planes of the last byte that the load read.
    EXPECT_EQ(sim::testing::adapter().latches(), 0x43332313u);
  }
}

// Mode 03h maps the text buffer at 0xB8000 (Memory Map Select 3), its even addresses to planes
// 0 and 2 and its odd ones to planes 1 and 3 at the even offset (odd/even addressing), of which
// the map mask 0x03 lets planes 0 and 1 be written: the font in plane 2 stays.
TEST_F(WindowMapping, TextModeMapsTheTextBufferAtB8000ByOddEvenAddressing) {
  platform::bios_set_video_mode(0x03);
  // Plane 2 keeps 32 bytes a character, so this is row 3 of "A" (0x41). Both font bytes are taken
  // before the stores, to be compared after them.
  const std::uint8_t font_row = plane_byte(2, 0x41 * 32 + 3);
  const std::uint8_t font_at_0x100 = plane_byte(2, 0x100);
  const std::uint64_t stores = sim::testing::adapter().window_stores();
  const std::uint64_t loads = sim::testing::adapter().window_loads();
  constexpr FlatAddress text_buffer = 0xB8000;
  platform::window_store32(text_buffer + 0x100, 0x1E421F41);  // "A" on blue, "B" on blue
  platform::window_store8(text_buffer + 0x7FFE, 0x5A);        // the last cell
  // A flat access must find the window at its text-mode place too. The odd address 0x7FFF lands in
  // plane 1 at the even offset 0x7FFE.
  platform::flat_store8(text_buffer + 0x7FFF, 0x4F);
  EXPECT_EQ(plane_byte(0, 0x100), 0x41);
  EXPECT_EQ(plane_byte(1, 0x100), 0x1F);
  EXPECT_EQ(plane_byte(0, 0x102), 0x42);
  EXPECT_EQ(plane_byte(1, 0x102), 0x1E);
  EXPECT_EQ(plane_byte(0, 0x7FFE), 0x5A);
  EXPECT_EQ(plane_byte(1, 0x7FFE), 0x4F);
  EXPECT_EQ(plane_byte(2, 0x100), font_at_0x100);  // planes 2 and 3 not written
  EXPECT_EQ(plane_byte(3, 0x101), 0x00);
  EXPECT_EQ(plane_byte(2, 0x41 * 32 + 3), font_row);
  EXPECT_EQ(platform::window_load32(text_buffer + 0x100), 0x1E421F41u);
  EXPECT_EQ(platform::flat_load8(text_buffer + 0x7FFF), 0x4F);
  // One doubleword store and two byte stores make three: an access counts once whatever its width,
  // and flat accesses that reach the window count as well.
  EXPECT_EQ(sim::testing::adapter().window_stores() - stores, 3u);
  EXPECT_EQ(sim::testing::adapter().window_loads() - loads, 2u);
}

TEST_F(WindowMapping, MiscellaneousOutputRamDisableCutsTheProcessorOff) {
  // RAM Enable is bit 1, the only difference between 0x61 and 0x63. With it clear a store is
  // dropped and a load gives 0xFF.
  platform::out_byte(0x3C2, 0x61);  // mode 13h's 0x63 without RAM Enable
  platform::window_store8(window + 4, 0x77);
  EXPECT_EQ(plane_byte(0, 4), 0);
  EXPECT_EQ(platform::window_load8(window + 4), 0xFF);
  platform::out_byte(0x3C2, 0x63);
  // The store is made again because the first one never reached memory.
  platform::window_store8(window + 4, 0x77);
  EXPECT_EQ(platform::window_load8(window + 4), 0x77);
}

TEST_F(WindowMapping, CountsEveryStoreAndLoadOfAKernelApart) {
  const std::uint64_t stores = sim::testing::adapter().window_stores();
  const std::uint64_t loads = sim::testing::adapter().window_loads();
  constexpr std::uint32_t passes = 1024;
  // A pass makes 0x10000 / 4 = 16,384 stores and 0x4000 / 4 = 4,096 loads; 1,024 passes give the
  // two totals below.
  for (std::uint32_t pass = 0; pass < passes; ++pass) {
    for (FlatAddress address = window; address < window + 0x10000; address += 4) {
      platform::window_store32(address, static_cast<std::uint32_t>(address));
    }
    for (FlatAddress address = window; address < window + 0x4000; address += 4) {
      static_cast<void>(platform::window_load32(address));
    }
  }
  EXPECT_EQ(sim::testing::adapter().window_stores() - stores, 16'777'216u);
  EXPECT_EQ(sim::testing::adapter().window_loads() - loads, 4'194'304u);
  // Each store landed at its own address.
  for (std::uint32_t offset = 0; offset < 0x10000; offset += 4) {
    // Each doubleword holds its own address, so one that landed elsewhere would be seen. These
    // loads come after the counts are compared, so they do not disturb them.
    ASSERT_EQ(platform::window_load32(window + offset), window + offset) << offset;
  }
}

TEST_F(WindowMapping, FillStoresCountDoublewordsFromTheAddress) {
  const std::uint64_t stores = sim::testing::adapter().window_stores();
  // The count is in doublewords: 600 of them are 2,400 bytes, from 0x10 to 0x96F. The loads below
  // look at the doublewords just before, first, last (0x96C) and just after (0x970).
  platform::window_fill32(window + 0x10, 0x0D0C0B0A, 600);
  EXPECT_EQ(sim::testing::adapter().window_stores() - stores, 600u);
  EXPECT_EQ(platform::window_load32(window + 0x0C), 0u);
  EXPECT_EQ(platform::window_load32(window + 0x10), 0x0D0C0B0Au);
  EXPECT_EQ(platform::window_load32(window + 0x10 + 599 * 4), 0x0D0C0B0Au);
  EXPECT_EQ(platform::window_load32(window + 0x10 + 600 * 4), 0u);

  // Unchained with all planes enabled, the 64 KB of stores reach all 256 KB.
  select_unchained();
  // 0x4000 doublewords are the window's whole 64 KB. The map mask still has all four planes on
  // from the mode set.
  platform::window_fill32(window, 0x5A5A5A5A, 0x4000);
  for (unsigned plane = 0; plane < 4; ++plane) {
    EXPECT_EQ(plane_byte(plane, 0), 0x5A);
    EXPECT_EQ(plane_byte(plane, 0xFFFF), 0x5A);
  }
  // Through the graphics controller's logic: set/reset on plane 1 only.
  write_indexed(graphics_port, 0x01, 0x02);
  // Plane 1 now takes its set/reset bit, 0, in place of the processor's byte, while the other
  // planes take 0x11. The two doublewords cover offsets 8 to 15, so offset 16 keeps 0x5A.
  write_indexed(graphics_port, 0x00, 0x00);
  platform::window_fill32(window + 8, 0x11111111, 2);
  EXPECT_EQ(plane_byte(0, 8), 0x11);
  EXPECT_EQ(plane_byte(1, 8), 0x00);
  EXPECT_EQ(plane_byte(1, 16), 0x5A);
}

TEST(FlatAccess, RoutesWindowAddressesToTheAdapterAndOthersToProgramMemory) {
  sim::testing::power_on();
  platform::bios_set_video_mode(0x13);
  const std::uint64_t stores = sim::testing::adapter().window_stores();
  const std::uint64_t loads = sim::testing::adapter().window_loads();

  unsigned char program_bytes[9] = {};
  const FlatAddress program = platform::flat_address_of(program_bytes);
  platform::flat_store32(program + 1, 0x04030201);  // unaligned is fine in program memory
  platform::flat_store8(program + 5, 0x05);
  EXPECT_EQ(program_bytes[1], 0x01);
  EXPECT_EQ(program_bytes[4], 0x04);
  // Bytes 2 to 5 join three bytes of the doubleword store with the byte store after it.
  EXPECT_EQ(platform::flat_load32(program + 2), 0x05040302u);
  EXPECT_EQ(platform::flat_load8(program + 5), 0x05);
  // An unchanged count shows that the stores to program memory did not pass through the adapter.
  EXPECT_EQ(sim::testing::adapter().window_stores(), stores);

  platform::flat_store32(window + 8, 0xCAFEF00D);
  platform::flat_store8(window + 0xFFFF, 0x99);
  EXPECT_EQ(platform::flat_load32(window + 8), 0xCAFEF00Du);
  EXPECT_EQ(platform::flat_load8(window + 0xFFFF), 0x99);
  EXPECT_EQ(sim::testing::adapter().window_stores() - stores, 2u);
  EXPECT_EQ(sim::testing::adapter().window_loads() - loads, 2u);
}

// The window's fast paths do exactly what the graphics controller's general logic does.
class FastPath : public ::testing::TestWithParam<bool> {};

// Runs one list of accesses twice, through the platform's operations and through the general logic
// called directly, and compares the loaded values, the latches after each access and the planes at
// the end.
TEST_P(FastPath, MatchesTheGeneralPath) {
  const bool chained = GetParam();
  struct Access {
    bool store;
    bool doubleword;
    std::uint32_t offset;
    std::uint32_t value;
  };
  // The list mixes widths, unaligned doublewords such as 0x0006, which straddles two plane offsets
  // under chain-4, and the window's last bytes. Later loads read earlier stores back: the byte at
  // 0xFFFE is 0xB2 of 0xA1B2C3D4.
  const std::vector<Access> accesses = {
      {true, true, 0x0000, 0x11223344}, {true, true, 0x0006, 0x55667788},
      {true, false, 0x0013, 0x99},      {false, true, 0x0004, 0},
      {false, false, 0x0007, 0},        {false, true, 0x0005, 0},
      {true, true, 0xFFFC, 0xA1B2C3D4}, {false, false, 0xFFFE, 0},
      {true, false, 0x8001, 0x42},      {false, true, 0x8000, 0},
  };
  struct Outcome {
    std::vector<std::uint32_t> loaded;
    std::vector<std::uint32_t> latches;
    std::vector<std::uint8_t> planes;
  };
  const auto run = [&](bool general) {
    // Each run starts from power-on, so the second cannot find the first one's stores or latches.
    sim::testing::power_on();
    platform::bios_set_video_mode(0x13);
    if (!chained) {
      select_unchained();
    }
    write_indexed(graphics_port, 0x04, 2);
    Outcome outcome;
    sim::VideoWindow& access = sim::machine().vga.window();
    for (const Access& a : accesses) {
      // A store records 0, so that both runs have one entry an access and the entries line up.
      std::uint32_t loaded = 0;
      if (general) {
        if (a.store && a.doubleword) {
          // The general logic takes an offset in the window and a width in bytes, where the
          // platform's operations take a flat address.
          access.general_store(a.offset, a.value, 4);
        }
        if (a.store && !a.doubleword) {
          access.general_store(a.offset, std::uint8_t(a.value), 1);
        }
        if (!a.store && a.doubleword) {
          loaded = access.general_load(a.offset, 4);
        }
        if (!a.store && !a.doubleword) {
          loaded = access.general_load(a.offset, 1);
        }
      } else {
        if (a.store && a.doubleword) {
          platform::window_store32(window + a.offset, a.value);
        }
        if (a.store && !a.doubleword) {
          platform::window_store8(window + a.offset, std::uint8_t(a.value));
        }
        if (!a.store && a.doubleword) {
          loaded = platform::window_load32(window + a.offset);
        }
        if (!a.store && !a.doubleword) {
          loaded = platform::window_load8(window + a.offset);
        }
      }
      outcome.loaded.push_back(loaded);
      // Taken after each access, so a load that returns the right value but leaves other latches
      // behind still fails.
      outcome.latches.push_back(sim::testing::adapter().latches());
    }
    // The offsets serve both addressings: the byte stored at 0x8001 is in plane 1 at 0x8000 under
    // chain-4, but at 0x8001 itself when unchained.
    for (std::uint32_t offset : {0x0u, 0x4u, 0x10u, 0x14u, 0xFFFCu, 0xFFFFu, 0x8000u, 0x8001u}) {
      for (unsigned plane = 0; plane < 4; ++plane) {
        outcome.planes.push_back(plane_byte(plane, offset));
      }
    }
    return outcome;
  };
  const Outcome fast = run(false);
  const Outcome general = run(true);
  EXPECT_EQ(fast.loaded, general.loaded);
  EXPECT_EQ(fast.latches, general.latches);
  EXPECT_EQ(fast.planes, general.planes);
}

INSTANTIATE_TEST_SUITE_P(ChainedAndUnchained, FastPath, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "chain4" : "unchained"; });

using WindowBoundsDeathTest = WindowMapping;

TEST_F(WindowBoundsDeathTest, AnAccessOutsideTheWindowNamesItsAddressAndAborts) {
  // In this style each death test runs the test binary anew, rather than only forking the process
  // as it stands.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(platform::window_store32(0xB0000, 0), "0xb0000.*outside the window");
  EXPECT_DEATH(platform::window_store8(0x9FFFF, 0), "0x9ffff.*outside the window");
  // The doubleword starts inside the window but ends at 0xB0001; the message names its start.
  EXPECT_DEATH(static_cast<void>(platform::window_load32(0xAFFFE)), "0xafffe.*outside");
  EXPECT_DEATH(static_cast<void>(platform::window_load8(0)), "0x0 .*outside");
  // Four doublewords fit, at 0xAFFF0 to 0xAFFFC; the fifth would be at 0xB0000.
  EXPECT_DEATH(platform::window_fill32(0xAFFF0, 0, 5), "0xb0000.*outside");
  // The first address outside is named, wherever the fill would end; a count that would wrap
  // the end round the address space is outside too.
  EXPECT_DEATH(platform::window_fill32(0xAFF00, 0, 0x1000), "at 0xb0000 is outside");
  // 0x40000000 doublewords are 2^32 bytes, so an end computed in 32 bits would come back to the
  // start and look like an empty fill.
  EXPECT_DEATH(platform::window_fill32(0xA0000, 0, 0x40000000), "at 0xb0000 is outside");
  EXPECT_DEATH(platform::window_fill32(0x9FFFC, 0, 2), "at 0x9fffc is outside");
  // A fill that starts off the doubleword grid names the store that crosses the window's end.
  EXPECT_DEATH(platform::window_fill32(0xAFFFE, 0, 1), "at 0xafffe is outside");
  // The stores fall at 0xAFFF1, 0xAFFF5, 0xAFFF9 and 0xAFFFD, and the last of these would need the
  // byte at 0xB0000.
  EXPECT_DEATH(platform::window_fill32(0xAFFF1, 0, 0x100), "at 0xafffd is outside");
  // In mode 03h the window is the text buffer, and 0xA0000 is outside it.
  platform::bios_set_video_mode(0x03);
  EXPECT_DEATH(platform::window_store32(0xA0000, 0),
               "0xa0000 is outside the window 0xb8000-0xbffff");
  EXPECT_DEATH(static_cast<void>(platform::window_load8(0xB7FFF)),
               "0xb7fff is outside the window 0xb8000-0xbffff");
  // The stores at 0xBFFF8 and 0xBFFFC fit, and the third falls on 0xC0000, just past the text
  // buffer.
  EXPECT_DEATH(platform::window_fill32(0xBFFF8, 0, 3), "0xc0000 is outside the window 0xb8000");
}

}  // namespace

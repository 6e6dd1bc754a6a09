// Each register block's accessors read the bits that the IBM VGA's register documentation gives
// their fields: a value written with only a field's bits set, and one with every other bit set,
// read through the accessor that the adapter's logic uses. A field put at the wrong position, or
// two fields swapped, changes a row of this table.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "sim/vga/attribute_controller.h"
#include "sim/vga/crt_controller.h"
#include "sim/vga/graphics_controller.h"
#include "sim/vga/miscellaneous_output.h"
#include "sim/vga/sequencer.h"

namespace {

using S = sim::SequencerRegisters;
using C = sim::CrtControllerRegisters;
using G = sim::GraphicsControllerRegisters;
using A = sim::AttributeControllerRegisters;
using M = sim::MiscellaneousOutput;

// The register block that an accessor belongs to.
template <typename>
struct BlockOf;
// Matches a pointer to a const member function without parameters and yields the class it belongs
// to. The primary template has no definition, so an accessor of another shape, such as one with a
// parameter, a non-const one or a noexcept one, does not compile in reg.
template <typename Result, typename Block>
struct BlockOf<Result (Block::*)() const> {
  using type = Block;
};

// A register block with all registers 0, `value` written at `index`, read through `accessor`.
template <auto accessor>
unsigned reg(std::uint8_t index, std::uint8_t value) {
  // A new block for every call keeps the rows independent of each other and of their order: the
  // only register that differs from its starting value is the one under test.
  typename BlockOf<decltype(accessor)>::type block;
  // The index has to go first, because write_data stores into whichever register was selected
  // last.
  block.write_index(index);
  block.write_data(value);
  // The cast gives bool and numeric accessors one return type, so a flag reads as 0 or 1 in the
  // table. The parentheses around block.*accessor are required, since the call would otherwise
  // bind to accessor alone.
  return static_cast<unsigned>((block.*accessor)());
}

// The attribute controller takes its index and the value at one port.
template <auto accessor>
unsigned attr(std::uint8_t index, std::uint8_t value) {
  // The block has to be new here for a second reason: the two writes below differ only in their
  // order, and a new block takes the first one as the index.
  A block;
  block.write(index);
  // Goes to the register that the write above selected. For 0x10 and then 0x20, Mode Control
  // receives 0x20 and pixel_panning_reset_at_split reads 1.
  block.write(value);
  return static_cast<unsigned>((block.*accessor)());
}

// The Attribute Address register itself, written as an index.
template <auto accessor>
unsigned attr_address(std::uint8_t, std::uint8_t value) {
  // One write only, so the value stays in the address register and no data register changes. 0xFF
  // then reads back as index 0x1F, and bit 5 alone, 0x20, as picture_on. The unnamed index
  // parameter is there to fit FieldCase::read.
  A block;
  block.write(value);
  return static_cast<unsigned>((block.*accessor)());
}

// Miscellaneous Output is a single register without an index, so the first parameter is unused and
// the rows for it carry 0x00.
template <auto accessor>
unsigned misc(std::uint8_t, std::uint8_t value) {
  // The register object is built from the value itself and lives until the end of this expression,
  // long enough for the accessor to run.
  return static_cast<unsigned>((M{value}.*accessor)());
}

// One row of the table. A single-bit field usually has two rows: chain4 must read 1 from 0x08 and
// 0 from the complement 0xF7, so neither a wrong position nor a mask that is too wide gets
// through. Several wider fields do both in one row: write_planes takes 0xFA and must give 0x0A,
// dropping the set upper bits and keeping the order of the lower ones.
struct FieldCase {
  // Also becomes the name of the generated test, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // One of the helper templates above, instantiated for an accessor. As the accessor is a template
  // argument, a plain function pointer is enough, and blocks of different types fit in one
  // constexpr table.
  unsigned (*read)(std::uint8_t index, std::uint8_t value);
  std::uint8_t index;
  std::uint8_t value;
  // The field's value after shifting, not its bits in place: memory_map reads 0x08 as 2, and
  // colour_select_7_6 reads 0x04 as 1. Some accessors add a constant to the register value. With
  // everything else 0, vertical_total_lines gives 2 and displayed_lines gives 1, which is why
  // their rows expect 0x102 and 0x101 for bit 8, and 2 and 1 for the complement.
  unsigned expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FieldCase. Without it a failing row would be printed as the raw bytes of the struct, pointers
// included.
void PrintTo(const FieldCase& c, std::ostream* out) {
  *out << c.name;
}

// Needs no SetUp and no powered-on adapter, because the helpers build the register blocks they
// read.
class RegisterField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(RegisterField, IsReadFromItsDocumentedBits) {
  const FieldCase& c = GetParam();
  // All the work happens behind the pointer: the helper builds the block, writes the value and
  // calls the accessor. A new field therefore needs only new rows, and a new kind of block one
  // more helper with this signature.
  EXPECT_EQ(c.read(c.index, c.value), c.expected);
}

// clang-format off
constexpr FieldCase field_cases[] = {
  // name                               read                                    index value read
  // Sequencer: Reset, Clocking Mode, Map Mask, Memory Mode.
  {"ResetBothBitsRuns",                 reg<&S::running>,                       0x00, 0x03, 1},
  {"ResetSynchronousLowStops",          reg<&S::running>,                       0x00, 0x01, 0},
  {"ResetAsynchronousLowStops",         reg<&S::running>,                       0x00, 0x02, 0},
  {"ClockingModeDotMode8",              reg<&S::eight_dot_characters>,          0x01, 0x01, 1},
  {"ClockingModeDotMode8Others",        reg<&S::eight_dot_characters>,          0x01, 0xFE, 0},
  {"ClockingModeDotClock",              reg<&S::dot_clock_halved>,              0x01, 0x08, 1},
  {"ClockingModeDotClockOthers",        reg<&S::dot_clock_halved>,              0x01, 0xF7, 0},
  {"ClockingModeScreenOff",             reg<&S::screen_off>,                    0x01, 0x20, 1},
  {"ClockingModeScreenOffOthers",       reg<&S::screen_off>,                    0x01, 0xDF, 0},
  {"MapMask",                           reg<&S::write_planes>,                  0x02, 0xFA, 0x0A},
  {"MemoryModeOddEven",                 reg<&S::odd_even_disabled>,             0x04, 0x04, 1},
  {"MemoryModeOddEvenOthers",           reg<&S::odd_even_disabled>,             0x04, 0xFB, 0},
  {"MemoryModeChain4",                  reg<&S::chain4>,                        0x04, 0x08, 1},
  {"MemoryModeChain4Others",            reg<&S::chain4>,                        0x04, 0xF7, 0},
  // CRT controller: the Overflow register's scattered bits, then the registers of several fields.
  {"OverflowVerticalTotalBit8",         reg<&C::vertical_total_lines>,          0x07, 0x01, 0x102},
  {"OverflowVerticalTotalBit9",         reg<&C::vertical_total_lines>,          0x07, 0x20, 0x202},
  {"OverflowVerticalTotalOthers",       reg<&C::vertical_total_lines>,          0x07, 0xDE, 2},
  {"OverflowDisplayEndBit8",            reg<&C::displayed_lines>,               0x07, 0x02, 0x101},
  {"OverflowDisplayEndBit9",            reg<&C::displayed_lines>,               0x07, 0x40, 0x201},
  {"OverflowDisplayEndOthers",          reg<&C::displayed_lines>,               0x07, 0xBD, 1},
  {"OverflowRetraceStartBit8",          reg<&C::retrace_start_line>,            0x07, 0x04, 0x100},
  {"OverflowRetraceStartBit9",          reg<&C::retrace_start_line>,            0x07, 0x80, 0x200},
  {"OverflowRetraceStartOthers",        reg<&C::retrace_start_line>,            0x07, 0x7B, 0},
  {"OverflowLineCompareBit8",           reg<&C::line_compare_line>,             0x07, 0x10, 0x100},
  {"OverflowLineCompareOthers",         reg<&C::line_compare_line>,             0x07, 0xEF, 0},
  {"MaximumScanLineLineCompareBit9",    reg<&C::line_compare_line>,             0x09, 0x40, 0x200},
  {"MaximumScanLineLineCompareOthers",  reg<&C::line_compare_line>,             0x09, 0xBF, 0},
  {"MaximumScanLine",                   reg<&C::last_row_scan>,                 0x09, 0xFF, 0x1F},
  {"MaximumScanLineScanDoubling",       reg<&C::double_scan>,                   0x09, 0x80, 1},
  {"MaximumScanLineScanDoublingOthers", reg<&C::double_scan>,                   0x09, 0x7F, 0},
  {"PresetRowScanStartingRow",          reg<&C::preset_rows>,                   0x08, 0xFF, 0x1F},
  {"PresetRowScanBytePanning",          reg<&C::byte_panning>,                  0x08, 0x40, 2},
  {"PresetRowScanBytePanningOthers",    reg<&C::byte_panning>,                  0x08, 0x9F, 0},
  {"VerticalRetraceEnd",                reg<&C::retrace_end_low_bits>,          0x11, 0x7A, 0x0A},
  {"VerticalRetraceEndProtect",         reg<&C::protected_registers>,           0x11, 0x80, 1},
  {"VerticalRetraceEndProtectOthers",   reg<&C::protected_registers>,           0x11, 0x7F, 0},
  {"UnderlineLocationDoubleWord",       reg<&C::doubleword_addressing>,         0x14, 0x40, 1},
  {"UnderlineLocationDoubleWordOthers", reg<&C::doubleword_addressing>,         0x14, 0xBF, 0},
  {"CrtcModeControlWordByte",           reg<&C::byte_addressing>,               0x17, 0x40, 1},
  {"CrtcModeControlWordByteOthers",     reg<&C::byte_addressing>,               0x17, 0xBF, 0},
  {"CrtcModeControlAddressWrap",        reg<&C::address_wrap_ma15>,             0x17, 0x20, 1},
  {"CrtcModeControlAddressWrapOthers",  reg<&C::address_wrap_ma15>,             0x17, 0xDF, 0},
  // Graphics controller.
  {"SetReset",                          reg<&G::set_reset_planes>,              0x00, 0xF5, 0x05},
  {"EnableSetReset",                    reg<&G::set_reset_enabled_planes>,      0x01, 0xF6, 0x06},
  {"ColorCompare",                      reg<&G::compare_colour>,                0x02, 0xF9, 0x09},
  {"DataRotateRotateCount",             reg<&G::rotate_count>,                  0x03, 0xFD, 5},
  {"DataRotateFunctionSelect",          reg<&G::function>,                      0x03, 0x10, 2},
  {"DataRotateFunctionSelectOthers",    reg<&G::function>,                      0x03, 0xE7, 0},
  {"ReadMapSelect",                     reg<&G::read_plane>,                    0x04, 0xFE, 2},
  {"GraphicsModeWriteMode",             reg<&G::write_mode>,                    0x05, 0x02, 2},
  {"GraphicsModeWriteModeOthers",       reg<&G::write_mode>,                    0x05, 0xFC, 0},
  {"GraphicsModeReadMode",              reg<&G::read_mode>,                     0x05, 0x08, 1},
  {"GraphicsModeReadModeOthers",        reg<&G::read_mode>,                     0x05, 0xF7, 0},
  {"GraphicsModeOddEven",               reg<&G::odd_even_reads>,                0x05, 0x10, 1},
  {"GraphicsModeOddEvenOthers",         reg<&G::odd_even_reads>,                0x05, 0xEF, 0},
  {"MiscellaneousGraphicsMode",         reg<&G::graphics>,                      0x06, 0x01, 1},
  {"MiscellaneousGraphicsModeOthers",   reg<&G::graphics>,                      0x06, 0xFE, 0},
  {"MiscellaneousMemoryMap",            reg<&G::memory_map>,                    0x06, 0x08, 2},
  {"MiscellaneousMemoryMapOthers",      reg<&G::memory_map>,                    0x06, 0xF3, 0},
  {"ColorDontCare",                     reg<&G::compared_planes>,               0x07, 0xF3, 0x03},
  // Attribute controller.
  {"AttrPaletteAddressSource",          attr_address<&A::picture_on>,           0x00, 0x20, 1},
  {"AttrPaletteAddressSourceOthers",    attr_address<&A::picture_on>,           0x00, 0xDF, 0},
  {"AttrAddressIndex",                  attr_address<&A::index>,                0x00, 0xFF, 0x1F},
  {"AttrModeControlGraphics",           attr<&A::graphics>,                     0x10, 0x01, 1},
  {"AttrModeControlGraphicsOthers",     attr<&A::graphics>,                     0x10, 0xFE, 0},
  {"AttrModeControlPelPanning",         attr<&A::pixel_panning_reset_at_split>, 0x10, 0x20, 1},
  {"AttrModeControlPelPanningOthers",   attr<&A::pixel_panning_reset_at_split>, 0x10, 0xDF, 0},
  {"AttrModeControlPelWidth",           attr<&A::eight_bit_colour>,             0x10, 0x40, 1},
  {"AttrModeControlPelWidthOthers",     attr<&A::eight_bit_colour>,             0x10, 0xBF, 0},
  {"AttrModeControlP5P4Select",         attr<&A::palette_bits_5_4_select>,      0x10, 0x80, 1},
  {"AttrModeControlP5P4SelectOthers",   attr<&A::palette_bits_5_4_select>,      0x10, 0x7F, 0},
  {"ColorPlaneEnable",                  attr<&A::enabled_planes>,               0x12, 0xFC, 0x0C},
  {"HorizontalPelPanning",              attr<&A::panning>,                      0x13, 0xF7, 0x07},
  {"ColorSelect",                       attr<&A::colour_select>,                0x14, 0xFB, 0x0B},
  {"ColorSelectBits54",                 attr<&A::colour_select_5_4>,            0x14, 0x02, 2},
  {"ColorSelectBits54Others",           attr<&A::colour_select_5_4>,            0x14, 0xFC, 0},
  {"ColorSelectBits76",                 attr<&A::colour_select_7_6>,            0x14, 0x04, 1},
  {"ColorSelectBits76Others",           attr<&A::colour_select_7_6>,            0x14, 0xF3, 0},
  // Miscellaneous Output.
  {"MiscOutputIoAddressSelect",         misc<&M::colour_io_addresses>,          0x00, 0x01, 1},
  {"MiscOutputIoAddressSelectOthers",   misc<&M::colour_io_addresses>,          0x00, 0xFE, 0},
  {"MiscOutputEnableRam",               misc<&M::ram_enabled>,                  0x00, 0x02, 1},
  {"MiscOutputEnableRamOthers",         misc<&M::ram_enabled>,                  0x00, 0xFD, 0},
  {"MiscOutputClockSelect",             misc<&M::clock_select>,                 0x00, 0x04, 1},
  {"MiscOutputClockSelectOthers",       misc<&M::clock_select>,                 0x00, 0xF3, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, RegisterField, ::testing::ValuesIn(field_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Each register block's fields read the bits that the IBM VGA's register documentation gives
// them: a value written with only a field's bits set, and one with every other bit set, read
// through the field (or the value spanning fields) that the adapter's logic uses. A field put at
// the wrong position, or two fields swapped, changes a row of this table.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sim/vga/attribute_controller.h"
#include "sim/vga/crt_controller.h"
#include "sim/vga/graphics_controller.h"
#include "sim/vga/miscellaneous_output.h"
#include "sim/vga/sequencer.h"

namespace {

using SequencerRegs = sim::SequencerRegisters;
using CrtcRegs = sim::CrtControllerRegisters;
using GraphicsRegs = sim::GraphicsControllerRegisters;
using AttributeRegs = sim::AttributeControllerRegisters;
using MiscOutput = sim::MiscellaneousOutput;

// The block whose registers are `Registers`, and a write of `value` at `index` through its ports:
// the attribute controller takes its index and the value at one port.
template <typename Registers>
struct BlockOf;
// The primary template has no body, so a register struct without a specialization here stops the
// build instead of testing the wrong block. A new register block needs its own specialization
// before fld or reg can read it.
template <>
struct BlockOf<SequencerRegs> {
  using type = sim::Sequencer;
};
// With this mapping a table row names only members: from &CrtcRegs::mode_control the helpers
// deduce CrtcRegs, and from that the CrtController to construct.
template <>
struct BlockOf<CrtcRegs> {
  using type = sim::CrtController;
};
template <>
struct BlockOf<GraphicsRegs> {
  using type = sim::GraphicsController;
};
// Choosing this type also chooses how the value gets in: the write call in fld and reg then
// resolves to the overload for sim::AttributeController, not to the template.
template <>
struct BlockOf<AttributeRegs> {
  using type = sim::AttributeController;
};

// For blocks with separate index and data ports. Both overloads of write have to be declared above
// fld, reg and bits_kept: argument-dependent lookup for a block searches namespace sim, not this
// unnamed namespace, so an overload declared further down would not be considered.
template <typename Block>
void write(Block& block, std::uint8_t index, std::uint8_t value) {
  // The index goes first because write_data is given no register number; the value lands in the
  // register selected last.
  block.write_index(index);
  block.write_data(value);
}
// An exact match that is not a template wins over the template above, so generic callers reach
// this one without naming it. It counts on the block expecting an index next, as a newly
// constructed one does; after an odd number of writes, index and value would change places.
void write(sim::AttributeController& block, std::uint8_t index, std::uint8_t value) {
  // Two calls of the same function with different meanings: the first is taken as the index, the
  // second as the data for it.
  block.write(index);
  block.write(value);
}

template <typename>
struct RegistersOf;
// Takes a pointer to data member apart: &SequencerRegs::map_mask has the type MapMask
// SequencerRegs::*, so Registers is SequencerRegs. The struct named in the type is the one that
// declares the member; for a member inherited from a base it would be the base, for which BlockOf
// has no specialization.
template <typename Member, typename Registers>
struct RegistersOf<Member Registers::*> {
  using type = Registers;
};

// A register block with all registers 0, `value` written at `index`, read through field `field`
// of register `reg`.
template <auto reg, auto field>
unsigned fld(std::uint8_t index, std::uint8_t value) {
  // A block of its own for each call, so no row of the table sees what another row wrote and the
  // rows can run in any order.
  typename BlockOf<typename RegistersOf<decltype(reg)>::type>::type block;
  write(block, index, value);
  // Groups as (block.*reg).*field: first the register within the block, then the field within that
  // register. The register must be given too, since one field type can serve several:
  // PlaneBits::planes is read from set_reset, enable_set_reset, color_compare and color_dont_care.
  // With 0xFA written at 0x02, map_enable reads 0x0A.
  return static_cast<unsigned>(block.*reg.*field);
}

// The same, read through `accessor`, for a value that spans registers or fields.
template <typename>
struct AccessorOf;
// Matches const member functions without parameters. The qualifiers are part of the type, so an
// accessor that is not const, or one declared noexcept, does not match and the row fails to
// compile.
template <typename Result, typename Registers>
struct AccessorOf<Result (Registers::*)() const> {
  using type = Registers;
};
// Suits values put together from several registers. The others stay 0, so the result shows what
// the written bits add: line_compare_line reads 0x100 for 0x10 at index 0x07 and 0x200 for 0x40 at
// index 0x09. Accessors that count lines have an offset even then: vertical_total_lines starts at
// 2 and displayed_lines at 1, hence 0x102 and 0x101 for their bit 8.
template <auto accessor>
unsigned reg(std::uint8_t index, std::uint8_t value) {
  typename BlockOf<typename AccessorOf<decltype(accessor)>::type>::type block;
  write(block, index, value);
  // The inner parentheses are required, because a call binds tighter than .* does. The cast brings
  // flags, enumerations and counts to the one return type that FieldCase::read has.
  return static_cast<unsigned>((block.*accessor)());
}

// The Attribute Address register itself, written as an index.
template <auto accessor>
unsigned attr_address(std::uint8_t, std::uint8_t value) {
  // The index parameter is unnamed and ignored; it is there so that the function has the signature
  // FieldCase::read points to.
  sim::AttributeController block;
  // One write only: on a new block it is the index write, so the value stays in the address
  // register. 0xFF then reads as index 0x1F, and 0x20 turns picture_on to 1.
  block.write(value);
  return static_cast<unsigned>((block.*accessor)());
}

// This register has no index, so the value is built directly from the byte and the first parameter
// is ignored. clock_select returns its bits moved down: 0x04 reads as 1, and 0xF3, with bits 2 and
// 3 clear, as 0.
template <auto accessor>
unsigned misc(std::uint8_t, std::uint8_t value) {
  return static_cast<unsigned>((MiscOutput{value}.*accessor)());
}

// One row of the table. The templates above differ by member, but each instantiation is a plain
// function of one signature, so rows for all the blocks fit in a single constexpr array.
struct FieldCase {
  // Becomes part of the GoogleTest test name, so it must be unique in the table and consist of
  // letters, digits and underscores.
  const char* name;
  unsigned (*read)(std::uint8_t index, std::uint8_t value);
  // Left 0 in the rows that read through attr_address or misc, where it has no effect.
  std::uint8_t index;
  std::uint8_t value;
  // The field's value counted from its own lowest bit, not the mask in the register: byte_panning
  // occupies bits 5 and 6, so 0x40 is expected to read as 2.
  unsigned expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FieldCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* out) {
  *out << c.name;
}

class RegisterField : public ::testing::TestWithParam<FieldCase> {};

// Rows often come in pairs that pin a field from both sides: dot_clock_divide reads 1 for 0x08 and
// 0 for 0xF7. Single rows mix set and clear bits instead: 0xFA in the Map Mask sets everything
// above the field and alternates within it, so a field that is too wide or shifted does not read
// 0x0A.
TEST_P(RegisterField, IsReadFromItsDocumentedBits) {
  const FieldCase& c = GetParam();
  EXPECT_EQ(c.read(c.index, c.value), c.expected);
}

// clang-format off
constexpr FieldCase field_cases[] = {
  // name                               read                                    index value read
  // Sequencer: Reset, Clocking Mode, Map Mask, Memory Mode.
  {"ResetBothBitsRuns",                 reg<&SequencerRegs::running>,           0x00, 0x03, 1},
  {"ResetSynchronousLowStops",          reg<&SequencerRegs::running>,           0x00, 0x01, 0},
  {"ResetAsynchronousLowStops",         reg<&SequencerRegs::running>,           0x00, 0x02, 0},
  {"ClockingModeDotMode8",              fld<&SequencerRegs::clocking_mode, &SequencerRegs::ClockingMode::dot_mode_8>, 0x01, 0x01, 1},
  {"ClockingModeDotMode8Others",        fld<&SequencerRegs::clocking_mode, &SequencerRegs::ClockingMode::dot_mode_8>, 0x01, 0xFE, 0},
  {"ClockingModeDotClock",              fld<&SequencerRegs::clocking_mode, &SequencerRegs::ClockingMode::dot_clock_divide>, 0x01, 0x08, 1},
  {"ClockingModeDotClockOthers",        fld<&SequencerRegs::clocking_mode, &SequencerRegs::ClockingMode::dot_clock_divide>, 0x01, 0xF7, 0},
  {"ClockingModeScreenOff",             fld<&SequencerRegs::clocking_mode, &SequencerRegs::ClockingMode::screen_off>, 0x01, 0x20, 1},
  {"ClockingModeScreenOffOthers",       fld<&SequencerRegs::clocking_mode, &SequencerRegs::ClockingMode::screen_off>, 0x01, 0xDF, 0},
  {"MapMask",                           fld<&SequencerRegs::map_mask, &SequencerRegs::MapMask::map_enable>, 0x02, 0xFA, 0x0A},
  {"MemoryModeOddEven",                 fld<&SequencerRegs::memory_mode, &SequencerRegs::MemoryMode::odd_even_disable>, 0x04, 0x04, 1},
  {"MemoryModeOddEvenOthers",           fld<&SequencerRegs::memory_mode, &SequencerRegs::MemoryMode::odd_even_disable>, 0x04, 0xFB, 0},
  {"MemoryModeChain4",                  fld<&SequencerRegs::memory_mode, &SequencerRegs::MemoryMode::chain4>, 0x04, 0x08, 1},
  {"MemoryModeChain4Others",            fld<&SequencerRegs::memory_mode, &SequencerRegs::MemoryMode::chain4>, 0x04, 0xF7, 0},
  // CRT controller: the Overflow register's scattered bits, then the registers of several fields.
  {"OverflowVerticalTotalBit8",         reg<&CrtcRegs::vertical_total_lines>,   0x07, 0x01, 0x102},
  {"OverflowVerticalTotalBit9",         reg<&CrtcRegs::vertical_total_lines>,   0x07, 0x20, 0x202},
  {"OverflowVerticalTotalOthers",       reg<&CrtcRegs::vertical_total_lines>,   0x07, 0xDE, 2},
  {"OverflowDisplayEndBit8",            reg<&CrtcRegs::displayed_lines>,        0x07, 0x02, 0x101},
  {"OverflowDisplayEndBit9",            reg<&CrtcRegs::displayed_lines>,        0x07, 0x40, 0x201},
  {"OverflowDisplayEndOthers",          reg<&CrtcRegs::displayed_lines>,        0x07, 0xBD, 1},
  {"OverflowRetraceStartBit8",          reg<&CrtcRegs::retrace_start_line>,     0x07, 0x04, 0x100},
  {"OverflowRetraceStartBit9",          reg<&CrtcRegs::retrace_start_line>,     0x07, 0x80, 0x200},
  {"OverflowRetraceStartOthers",        reg<&CrtcRegs::retrace_start_line>,     0x07, 0x7B, 0},
  {"OverflowLineCompareBit8",           reg<&CrtcRegs::line_compare_line>,      0x07, 0x10, 0x100},
  {"OverflowLineCompareOthers",         reg<&CrtcRegs::line_compare_line>,      0x07, 0xEF, 0},
  {"MaximumScanLineLineCompareBit9",    reg<&CrtcRegs::line_compare_line>,      0x09, 0x40, 0x200},
  {"MaximumScanLineLineCompareOthers",  reg<&CrtcRegs::line_compare_line>,      0x09, 0xBF, 0},
  {"MaximumScanLine",                   fld<&CrtcRegs::maximum_scan_line, &CrtcRegs::MaximumScanLine::maximum_scan_line>,   0x09, 0xFF, 0x1F},
  {"MaximumScanLineScanDoubling",       fld<&CrtcRegs::maximum_scan_line, &CrtcRegs::MaximumScanLine::scan_doubling>,     0x09, 0x80, 1},
  {"MaximumScanLineScanDoublingOthers", fld<&CrtcRegs::maximum_scan_line, &CrtcRegs::MaximumScanLine::scan_doubling>,     0x09, 0x7F, 0},
  {"PresetRowScanStartingRow",          fld<&CrtcRegs::preset_row_scan, &CrtcRegs::PresetRowScan::starting_row_scan_count>,     0x08, 0xFF, 0x1F},
  {"PresetRowScanBytePanning",          fld<&CrtcRegs::preset_row_scan, &CrtcRegs::PresetRowScan::byte_panning>,    0x08, 0x40, 2},
  {"PresetRowScanBytePanningOthers",    fld<&CrtcRegs::preset_row_scan, &CrtcRegs::PresetRowScan::byte_panning>,    0x08, 0x9F, 0},
  {"VerticalRetraceEnd",                fld<&CrtcRegs::vertical_retrace_end, &CrtcRegs::VerticalRetraceEnd::vertical_retrace_end>, 0x11, 0x7A, 0x0A},
  {"VerticalRetraceEndProtect",         fld<&CrtcRegs::vertical_retrace_end, &CrtcRegs::VerticalRetraceEnd::protect_registers_0_7>, 0x11, 0x80, 1},
  {"VerticalRetraceEndProtectOthers",   fld<&CrtcRegs::vertical_retrace_end, &CrtcRegs::VerticalRetraceEnd::protect_registers_0_7>, 0x11, 0x7F, 0},
  {"UnderlineLocationDoubleWord",       fld<&CrtcRegs::underline_location, &CrtcRegs::UnderlineLocation::double_word_mode>, 0x14, 0x40, 1},
  {"UnderlineLocationDoubleWordOthers", fld<&CrtcRegs::underline_location, &CrtcRegs::UnderlineLocation::double_word_mode>, 0x14, 0xBF, 0},
  {"CrtcModeControlWordByte",           fld<&CrtcRegs::mode_control, &CrtcRegs::ModeControl::word_byte_mode>, 0x17, 0x40, 1},
  {"CrtcModeControlWordByteOthers",     fld<&CrtcRegs::mode_control, &CrtcRegs::ModeControl::word_byte_mode>, 0x17, 0xBF, 0},
  {"CrtcModeControlAddressWrap",        fld<&CrtcRegs::mode_control, &CrtcRegs::ModeControl::address_wrap>, 0x17, 0x20, 1},
  {"CrtcModeControlAddressWrapOthers",  fld<&CrtcRegs::mode_control, &CrtcRegs::ModeControl::address_wrap>, 0x17, 0xDF, 0},
  // Graphics controller.
  {"SetReset",                          fld<&GraphicsRegs::set_reset, &GraphicsRegs::PlaneBits::planes>, 0x00, 0xF5, 0x05},
  {"EnableSetReset",                    fld<&GraphicsRegs::enable_set_reset, &GraphicsRegs::PlaneBits::planes>, 0x01, 0xF6, 0x06},
  {"ColorCompare",                      fld<&GraphicsRegs::color_compare, &GraphicsRegs::PlaneBits::planes>, 0x02, 0xF9, 0x09},
  {"DataRotateRotateCount",             fld<&GraphicsRegs::data_rotate, &GraphicsRegs::DataRotate::rotate_count>, 0x03, 0xFD, 5},
  {"DataRotateFunctionSelect",          reg<&GraphicsRegs::function>,           0x03, 0x10, 2},
  {"DataRotateFunctionSelectOthers",    reg<&GraphicsRegs::function>,           0x03, 0xE7, 0},
  {"ReadMapSelect",                     fld<&GraphicsRegs::read_map_select, &GraphicsRegs::ReadMapSelect::map_select>, 0x04, 0xFE, 2},
  {"GraphicsModeWriteMode",             fld<&GraphicsRegs::graphics_mode, &GraphicsRegs::GraphicsMode::write_mode>, 0x05, 0x02, 2},
  {"GraphicsModeWriteModeOthers",       fld<&GraphicsRegs::graphics_mode, &GraphicsRegs::GraphicsMode::write_mode>, 0x05, 0xFC, 0},
  {"GraphicsModeReadMode",              fld<&GraphicsRegs::graphics_mode, &GraphicsRegs::GraphicsMode::read_mode>, 0x05, 0x08, 1},
  {"GraphicsModeReadModeOthers",        fld<&GraphicsRegs::graphics_mode, &GraphicsRegs::GraphicsMode::read_mode>, 0x05, 0xF7, 0},
  {"GraphicsModeOddEven",               fld<&GraphicsRegs::graphics_mode, &GraphicsRegs::GraphicsMode::odd_even>, 0x05, 0x10, 1},
  {"GraphicsModeOddEvenOthers",         fld<&GraphicsRegs::graphics_mode, &GraphicsRegs::GraphicsMode::odd_even>, 0x05, 0xEF, 0},
  {"MiscellaneousGraphicsMode",         fld<&GraphicsRegs::miscellaneous, &GraphicsRegs::Miscellaneous::graphics_mode>, 0x06, 0x01, 1},
  {"MiscellaneousGraphicsModeOthers",   fld<&GraphicsRegs::miscellaneous, &GraphicsRegs::Miscellaneous::graphics_mode>, 0x06, 0xFE, 0},
  {"MiscellaneousMemoryMap",            reg<&GraphicsRegs::memory_map>,         0x06, 0x08, 2},
  {"MiscellaneousMemoryMapOthers",      reg<&GraphicsRegs::memory_map>,         0x06, 0xF3, 0},
  {"ColorDontCare",                     fld<&GraphicsRegs::color_dont_care, &GraphicsRegs::PlaneBits::planes>, 0x07, 0xF3, 0x03},
  // Attribute controller.
  {"AttrPaletteAddressSource",          attr_address<&sim::AttributeController::picture_on>,           0x00, 0x20, 1},
  {"AttrPaletteAddressSourceOthers",    attr_address<&sim::AttributeController::picture_on>,           0x00, 0xDF, 0},
  {"AttrAddressIndex",                  attr_address<&sim::AttributeController::index>,                0x00, 0xFF, 0x1F},
  {"AttrModeControlGraphics",           fld<&AttributeRegs::mode_control, &AttributeRegs::ModeControl::graphics_mode>, 0x10, 0x01, 1},
  {"AttrModeControlGraphicsOthers",     fld<&AttributeRegs::mode_control, &AttributeRegs::ModeControl::graphics_mode>, 0x10, 0xFE, 0},
  {"AttrModeControlPelPanning",         fld<&AttributeRegs::mode_control, &AttributeRegs::ModeControl::pel_panning_compatibility>, 0x10, 0x20, 1},
  {"AttrModeControlPelPanningOthers",   fld<&AttributeRegs::mode_control, &AttributeRegs::ModeControl::pel_panning_compatibility>, 0x10, 0xDF, 0},
  {"AttrModeControlPelWidth",           fld<&AttributeRegs::mode_control, &AttributeRegs::ModeControl::pel_width>, 0x10, 0x40, 1},
  {"AttrModeControlPelWidthOthers",     fld<&AttributeRegs::mode_control, &AttributeRegs::ModeControl::pel_width>, 0x10, 0xBF, 0},
  {"AttrModeControlP5P4Select",         fld<&AttributeRegs::mode_control, &AttributeRegs::ModeControl::p5_p4_select>, 0x10, 0x80, 1},
  {"AttrModeControlP5P4SelectOthers",   fld<&AttributeRegs::mode_control, &AttributeRegs::ModeControl::p5_p4_select>, 0x10, 0x7F, 0},
  {"ColorPlaneEnable",                  fld<&AttributeRegs::color_plane_enable, &AttributeRegs::ColorPlaneEnable::enable_color_plane>, 0x12, 0xFC, 0x0C},
  {"HorizontalPelPanning",              fld<&AttributeRegs::horizontal_pel_panning, &AttributeRegs::HorizontalPelPanning::pel_panning>, 0x13, 0xF7, 0x07},
  {"ColorSelect",                       fld<&AttributeRegs::color_select, &AttributeRegs::ColorSelect::value>, 0x14, 0xFB, 0x0B},
  {"ColorSelectBits54",                 fld<&AttributeRegs::color_select, &AttributeRegs::ColorSelect::s_color_5_4>, 0x14, 0x02, 2},
  {"ColorSelectBits54Others",           fld<&AttributeRegs::color_select, &AttributeRegs::ColorSelect::s_color_5_4>, 0x14, 0xFC, 0},
  {"ColorSelectBits76",                 fld<&AttributeRegs::color_select, &AttributeRegs::ColorSelect::s_color_7_6>, 0x14, 0x04, 1},
  {"ColorSelectBits76Others",           fld<&AttributeRegs::color_select, &AttributeRegs::ColorSelect::s_color_7_6>, 0x14, 0xF3, 0},
  // Miscellaneous Output.
  {"MiscOutputIoAddressSelect",         misc<&MiscOutput::colour_io_addresses>, 0x00, 0x01, 1},
  {"MiscOutputIoAddressSelectOthers",   misc<&MiscOutput::colour_io_addresses>, 0x00, 0xFE, 0},
  {"MiscOutputEnableRam",               misc<&MiscOutput::ram_enabled>,         0x00, 0x02, 1},
  {"MiscOutputEnableRamOthers",         misc<&MiscOutput::ram_enabled>,         0x00, 0xFD, 0},
  {"MiscOutputClockSelect",             misc<&MiscOutput::clock_select>,        0x00, 0x04, 1},
  {"MiscOutputClockSelectOthers",       misc<&MiscOutput::clock_select>,        0x00, 0xF3, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, RegisterField, ::testing::ValuesIn(field_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every register of each block, written with all eight bits set through the block's ports, reads
// back the bits the IBM VGA implements: a register's union that says too many or too few, or a
// register out of its index order, changes a row.
template <typename Block>
std::vector<unsigned> bits_kept() {
  std::vector<unsigned> kept;
  // Ascending order makes the position in the result the register's index, which is what the
  // expected lists rely on.
  for (unsigned index = 0; index < Block::count; ++index) {
    // Constructed inside the loop so that no earlier write carries over, such as the 0xFF at CRTC
    // index 0x11 that sets protect_registers_0_7.
    Block block;
    write(block, static_cast<std::uint8_t>(index), 0xFF);
    // Bits that the register does not store come back as 0, so the value read after writing 0xFF
    // is the mask of the bits it keeps.
    kept.push_back(block.read_register(static_cast<std::uint8_t>(index)));
  }
  return kept;
}

// Comparing whole vectors checks the number of registers as well as their masks: 5, 25, 9 and 21
// entries, so a changed Block::count fails here too. In the sequencer's list, 0x3D at index 1 says
// that bit 1 of Clocking Mode is dropped along with bits 6 and 7.
TEST(RegisterBlock, KeepsTheBitsEachRegisterImplements) {
  // clang-format off
  EXPECT_EQ(bits_kept<sim::Sequencer>(), (std::vector<unsigned>{0x03, 0x3D, 0x0F, 0x3F, 0x0E}));
  // The second line of values starts at index 0x10, so 0xEF belongs to index 0x17, the mode
  // control, which drops bit 4.
  EXPECT_EQ(bits_kept<sim::CrtController>(), (std::vector<unsigned>{
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x3F, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x7F, 0xEF, 0xFF}));
  // The registers with one bit for each plane, at 0, 1, 2 and 7, keep four bits. Index 3 keeps
  // five, three of rotate count and two of function; index 5 drops bits 2 and 7.
  EXPECT_EQ(bits_kept<sim::GraphicsController>(),
            (std::vector<unsigned>{0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x7B, 0x0F, 0x0F, 0xFF}));
  // The first sixteen entries are the palette registers, six bits each. Index 0x12 keeps 0x3F
  // although enable_color_plane reads just the low four bits, so this list and the field table
  // check different things.
  EXPECT_EQ(bits_kept<sim::AttributeController>(), (std::vector<unsigned>{
      0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
      0xEF, 0xFF, 0x3F, 0x0F, 0x0F}));
  // clang-format on
}

}  // namespace

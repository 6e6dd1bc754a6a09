// The 8254's control word and the 8259A's command words are read from the bits that the chips'
// data sheets give their fields: a word with only a field's bits set, and one with every other
// bit set, read through the accessor that the chip's logic uses. A field put at the wrong
// position, or two fields swapped, changes a row of this table.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "sim/chips/interrupt_controller.h"
#include "sim/chips/interval_timer.h"

namespace {

using T = sim::TimerControlWord;
using P = sim::InterruptCommandWord;

template <auto accessor>
unsigned timer(std::uint8_t value) {
  return static_cast<unsigned>((T{value}.*accessor)());
}

template <auto accessor>
unsigned pic(std::uint8_t value) {
  return static_cast<unsigned>((P{value}.*accessor)());
}

struct FieldCase {
  const char* name;
  unsigned (*read)(std::uint8_t value);
  std::uint8_t value;
  unsigned expected;
};

void PrintTo(const FieldCase& c, std::ostream* out) {
  *out << c.name;
}

class CommandWordField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CommandWordField, IsReadFromItsDocumentedBits) {
  const FieldCase& c = GetParam();
  EXPECT_EQ(c.read(c.value), c.expected);
}

constexpr unsigned latch = static_cast<unsigned>(T::Access::latch);
constexpr unsigned low = static_cast<unsigned>(T::Access::low);
constexpr unsigned high = static_cast<unsigned>(T::Access::high);
constexpr unsigned low_high = static_cast<unsigned>(T::Access::low_high);

// clang-format off
constexpr FieldCase field_cases[] = {
  // name                              read                                      value read
  // 8254 control word: SC1-SC0, RW1-RW0, M2-M0, BCD.
  {"TimerSelectCounter0",              timer<&T::counter>,                       0x3F, 0},
  {"TimerSelectCounter1",              timer<&T::counter>,                       0x40, 1},
  {"TimerSelectCounter2",              timer<&T::counter>,                       0x80, 2},
  {"TimerSelectReadBack",              timer<&T::read_back>,                     0xC0, 1},
  {"TimerSelectReadBackOthers",        timer<&T::read_back>,                     0xBF, 0},
  {"TimerAccessLatch",                 timer<&T::access>,                        0xCF, latch},
  {"TimerAccessLow",                   timer<&T::access>,                        0x10, low},
  {"TimerAccessHigh",                  timer<&T::access>,                        0x20, high},
  {"TimerAccessLowHigh",               timer<&T::access>,                        0x30, low_high},
  {"TimerMode",                        timer<&T::mode>,                          0x0A, 5},
  {"TimerModeOthers",                  timer<&T::mode>,                          0xF1, 0},
  {"TimerMode6IsMode2",                timer<&T::mode>,                          0x0C, 2},
  {"TimerMode7IsMode3",                timer<&T::mode>,                          0x0E, 3},
  {"TimerBcd",                         timer<&T::bcd>,                           0x01, 1},
  {"TimerBcdOthers",                   timer<&T::bcd>,                           0xFE, 0},
  // 8254 read-back command: /COUNT, /STATUS, CNT2-CNT0.
  {"ReadBackCountOfCounter0",          timer<&T::read_back_latches_count_0>,     0xC2, 1},
  {"ReadBackStatusOnlyOfCounter0",     timer<&T::read_back_latches_count_0>,     0xE2, 0},
  {"ReadBackCountOfCounters1And2",     timer<&T::read_back_latches_count_0>,     0xDD, 0},
  {"ReadBackCountBitsOfACounterWord",  timer<&T::read_back_latches_count_0>,     0x02, 0},
  // 8259A: bit 4 makes ICW1; with it clear, bit 3 makes OCW3, and OCW2 is the rest.
  {"Icw1",                             pic<&P::icw1>,                            0x10, 1},
  {"Icw1Others",                       pic<&P::icw1>,                            0xEF, 0},
  {"Ocw3",                             pic<&P::ocw3>,                            0x08, 1},
  {"Ocw3Others",                       pic<&P::ocw3>,                            0xF7, 0},
  {"Ocw3NotWithinIcw1",                pic<&P::ocw3>,                            0x18, 0},
  {"Ocw2",                             pic<&P::ocw2>,                            0xE7, 1},
  {"Ocw2NotOcw3",                      pic<&P::ocw2>,                            0x08, 0},
  {"Ocw2NotIcw1",                      pic<&P::ocw2>,                            0x10, 0},
  // ICW1: IC4, SNGL.
  {"Icw1Ic4",                          pic<&P::icw4_needed>,                     0x11, 1},
  {"Icw1Ic4Others",                    pic<&P::icw4_needed>,                     0xFE, 0},
  {"Icw1Sngl",                         pic<&P::single>,                          0x12, 1},
  {"Icw1SnglOthers",                   pic<&P::single>,                          0xFD, 0},
  // OCW2: R, SL, EOI, L2-L0.
  {"Ocw2Eoi",                          pic<&P::end_of_interrupt>,                0x20, 1},
  {"Ocw2EoiOthers",                    pic<&P::end_of_interrupt>,                0xD7, 0},
  {"Ocw2Sl",                           pic<&P::specific>,                        0x40, 1},
  {"Ocw2SlOthers",                     pic<&P::specific>,                        0xB7, 0},
  {"Ocw2Level",                        pic<&P::level>,                           0x65, 5},
  {"Ocw2LevelOthers",                  pic<&P::level>,                           0xF8, 0},
  // OCW3: RR, RIS.
  {"Ocw3Rr",                           pic<&P::selects_read_register>,           0x0A, 1},
  {"Ocw3RrOthers",                     pic<&P::selects_read_register>,           0xFD, 0},
  {"Ocw3Ris",                          pic<&P::reads_isr>,                       0x09, 1},
  {"Ocw3RisOthers",                    pic<&P::reads_isr>,                       0xFE, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, CommandWordField, ::testing::ValuesIn(field_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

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

using TimerWord = sim::TimerControlWord;
using PicWord = sim::InterruptCommandWord;

template <auto accessor>
unsigned timer(std::uint8_t value) {
  return static_cast<unsigned>((TimerWord{value}.*accessor)());
}

template <auto accessor>
unsigned pic(std::uint8_t value) {
  return static_cast<unsigned>((PicWord{value}.*accessor)());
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

constexpr unsigned latch = static_cast<unsigned>(TimerWord::Access::latch);
constexpr unsigned low = static_cast<unsigned>(TimerWord::Access::low);
constexpr unsigned high = static_cast<unsigned>(TimerWord::Access::high);
constexpr unsigned low_high = static_cast<unsigned>(TimerWord::Access::low_high);

// clang-format off
constexpr FieldCase field_cases[] = {
  // name                              read                                      value read
  // 8254 control word: SC1-SC0, RW1-RW0, M2-M0, BCD.
  {"TimerSelectCounter0",              timer<&TimerWord::counter>,               0x3F, 0},
  {"TimerSelectCounter1",              timer<&TimerWord::counter>,               0x40, 1},
  {"TimerSelectCounter2",              timer<&TimerWord::counter>,               0x80, 2},
  {"TimerSelectReadBack",              timer<&TimerWord::read_back>,             0xC0, 1},
  {"TimerSelectReadBackOthers",        timer<&TimerWord::read_back>,             0xBF, 0},
  {"TimerAccessLatch",                 timer<&TimerWord::access>,                0xCF, latch},
  {"TimerAccessLow",                   timer<&TimerWord::access>,                0x10, low},
  {"TimerAccessHigh",                  timer<&TimerWord::access>,                0x20, high},
  {"TimerAccessLowHigh",               timer<&TimerWord::access>,                0x30, low_high},
  {"TimerMode",                        timer<&TimerWord::mode>,                  0x0A, 5},
  {"TimerModeOthers",                  timer<&TimerWord::mode>,                  0xF1, 0},
  {"TimerMode6IsMode2",                timer<&TimerWord::mode>,                  0x0C, 2},
  {"TimerMode7IsMode3",                timer<&TimerWord::mode>,                  0x0E, 3},
  {"TimerBcd",                         timer<&TimerWord::bcd>,                   0x01, 1},
  {"TimerBcdOthers",                   timer<&TimerWord::bcd>,                   0xFE, 0},
  // 8254 read-back command: /COUNT, /STATUS, CNT2-CNT0.
  {"ReadBackCountOfCounter0",          timer<&TimerWord::read_back_latches_count_0>, 0xC2, 1},
  {"ReadBackStatusOnlyOfCounter0",     timer<&TimerWord::read_back_latches_count_0>, 0xE2, 0},
  {"ReadBackCountOfCounters1And2",     timer<&TimerWord::read_back_latches_count_0>, 0xDD, 0},
  {"ReadBackCountBitsOfACounterWord",  timer<&TimerWord::read_back_latches_count_0>, 0x02, 0},
  // 8259A: bit 4 makes ICW1; with it clear, bit 3 makes OCW3, and OCW2 is the rest.
  {"Icw1",                             pic<&PicWord::icw1>,                      0x10, 1},
  {"Icw1Others",                       pic<&PicWord::icw1>,                      0xEF, 0},
  {"Ocw3",                             pic<&PicWord::ocw3>,                      0x08, 1},
  {"Ocw3Others",                       pic<&PicWord::ocw3>,                      0xF7, 0},
  {"Ocw3NotWithinIcw1",                pic<&PicWord::ocw3>,                      0x18, 0},
  {"Ocw2",                             pic<&PicWord::ocw2>,                      0xE7, 1},
  {"Ocw2NotOcw3",                      pic<&PicWord::ocw2>,                      0x08, 0},
  {"Ocw2NotIcw1",                      pic<&PicWord::ocw2>,                      0x10, 0},
  // ICW1: IC4, SNGL.
  {"Icw1Ic4",                          pic<&PicWord::icw4_needed>,               0x11, 1},
  {"Icw1Ic4Others",                    pic<&PicWord::icw4_needed>,               0xFE, 0},
  {"Icw1Sngl",                         pic<&PicWord::single>,                    0x12, 1},
  {"Icw1SnglOthers",                   pic<&PicWord::single>,                    0xFD, 0},
  // OCW2: R, SL, EOI, L2-L0.
  {"Ocw2Eoi",                          pic<&PicWord::end_of_interrupt>,          0x20, 1},
  {"Ocw2EoiOthers",                    pic<&PicWord::end_of_interrupt>,          0xD7, 0},
  {"Ocw2Sl",                           pic<&PicWord::specific>,                  0x40, 1},
  {"Ocw2SlOthers",                     pic<&PicWord::specific>,                  0xB7, 0},
  {"Ocw2Level",                        pic<&PicWord::level>,                     0x65, 5},
  {"Ocw2LevelOthers",                  pic<&PicWord::level>,                     0xF8, 0},
  // OCW3: RR, RIS.
  {"Ocw3Rr",                           pic<&PicWord::selects_read_register>,     0x0A, 1},
  {"Ocw3RrOthers",                     pic<&PicWord::selects_read_register>,     0xFD, 0},
  {"Ocw3Ris",                          pic<&PicWord::reads_isr>,                 0x09, 1},
  {"Ocw3RisOthers",                    pic<&PicWord::reads_isr>,                 0xFE, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, CommandWordField, ::testing::ValuesIn(field_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

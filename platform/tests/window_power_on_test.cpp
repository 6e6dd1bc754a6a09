// A program whose first platform operation is a window or flat access finds the machine as every
// other first operation does: powered on in its power-on text mode, whose text buffer the
// access reaches at 0xB8000 by odd/even addressing (a blank 0x20 at each even address, its
// attribute 0x07 at the odd one after it), the access counted as one instruction of that machine.
// Each case runs in a fresh process, in which nothing has touched the machine before.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/memory.h"
#include "platform/video_window.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "sim/vga/vga.h"

namespace {

constexpr platform::FlatAddress text_buffer = 0xB8000;
// Stores land past the cells that text_buffer_as_powered_on looks at.
constexpr platform::FlatAddress stored = text_buffer + 0x100;

struct FirstOperation {
  const char* name;
  // Makes the access; the value it loaded, or 0 for a store.
  std::uint32_t (*access)();
  std::uint32_t loaded;  // what a load reads in mode 03h
  std::uint64_t stores;
  std::uint64_t loads;
};

void PrintTo(const FirstOperation& operation, std::ostream* out) {
  *out << operation.name;
}

const FirstOperation first_operations[] = {
    {"window_load8", [] { return std::uint32_t{platform::window_load8(text_buffer)}; }, 0x20, 0, 1},
    {"window_load32", [] { return platform::window_load32(text_buffer); }, 0x07200720, 0, 1},
    {"flat_load8", [] { return std::uint32_t{platform::flat_load8(text_buffer + 1)}; }, 0x07, 0, 1},
    {"flat_load32", [] { return platform::flat_load32(text_buffer + 4); }, 0x07200720, 0, 1},
    {"window_store8", [] { return platform::window_store8(stored, 0x41), 0u; }, 0, 1, 0},
    {"window_store32", [] { return platform::window_store32(stored, 0x41414141), 0u; }, 0, 1, 0},
    {"flat_store8", [] { return platform::flat_store8(stored + 1, 0x41), 0u; }, 0, 1, 0},
    {"flat_store32", [] { return platform::flat_store32(stored, 0x41414141), 0u; }, 0, 1, 0},
    {"window_fill32", [] { return platform::window_fill32(stored, 0x41414141, 300), 0u; }, 0, 300,
     0},
};

// The machine's power-on text mode: plane 0 holds the blanks and plane 1 the attributes of the
// text buffer, which the odd/even addressing puts at its even offsets.
bool text_buffer_as_powered_on() {
  const sim::VideoMemory& memory = sim::testing::adapter().memory();
  for (std::uint32_t offset = 0; offset < 8; offset += 2) {
    if (memory.plane_byte(0, offset) != 0x20 || memory.plane_byte(1, offset) != 0x07) {
      return false;
    }
  }
  return true;
}

// In the child: the first operation, then what it saw, on standard error.
[[noreturn]] void run_first(const FirstOperation& operation, const char* machine) {
  setenv("BLITMARK_MACHINE", machine, 1);
  unsetenv("BLITMARK_DISPLAY");
  unsetenv("BLITMARK_TRACE");
  const std::uint32_t loaded = operation.access();
  const sim::VideoWindow& access = sim::machine().vga.window();
  std::fprintf(stderr, "loaded=%x text=%d stores=%llu loads=%llu\n", loaded,
               text_buffer_as_powered_on() ? 1 : 0,
               static_cast<unsigned long long>(access.stores()),
               static_cast<unsigned long long>(access.loads()));
  std::exit(0);
}

class WindowPowerOnDeathTest
    : public ::testing::TestWithParam<std::tuple<FirstOperation, const char*>> {};

TEST_P(WindowPowerOnDeathTest, FirstAccessFindsTheMachineInItsPowerOnTextMode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto& [operation, machine] = GetParam();
  char expected[160] = {};
  std::snprintf(expected, sizeof expected, "loaded=%x text=1 stores=%llu loads=%llu\n",
                operation.loaded, static_cast<unsigned long long>(operation.stores),
                static_cast<unsigned long long>(operation.loads));
  EXPECT_EXIT(run_first(operation, machine), ::testing::ExitedWithCode(0), expected);
}

// On the host's own bus the accesses take the inline paths once the machine is on; on a timed
// bus every one goes out of line.
INSTANTIATE_TEST_SUITE_P(EachOperation, WindowPowerOnDeathTest,
                         ::testing::Combine(::testing::ValuesIn(first_operations),
                                            ::testing::Values("host", "isa16")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param);
                         });

}  // namespace

// The video BIOS's teletype, through which a program's standard output and error reach the text
// screen: each character at the cursor of the BIOS data area, the control characters as a
// terminal has them, and the page scrolled up at the last line.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/video_bios.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "sim/the_machine.h"
#include "support/vga_ports.h"

namespace {

constexpr unsigned columns = 80;
constexpr unsigned rows = 25;

// Row `row` of the text buffer as text, trailing blanks removed.
std::string row_text(unsigned row) {
  const sim::VideoMemory& memory = sim::testing::adapter().memory();
  std::string text;
  for (unsigned column = 0; column < columns; ++column) {
    text += static_cast<char>(memory.plane_byte(0, 2 * (row * columns + column)));
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::uint8_t attribute_at(unsigned row, unsigned column) {
  return sim::testing::adapter().memory().plane_byte(1, 2 * (row * columns + column));
}

// The CRT controller's Cursor Location, which the teletype keeps where it writes next.
unsigned cursor_location() {
  return vga_test::read_indexed(vga_test::crtc_port, 0x0E) << 8 |
         vga_test::read_indexed(vga_test::crtc_port, 0x0F);
}

void show(const std::string& text) {
  sim::machine().show_program_text(text.data(), text.size());
}

class Teletype : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::testing::power_on();
    platform::bios_set_video_mode(0x03);
  }
};

TEST_F(Teletype, WritesAtTheCursorAndTakesTheControlCharactersAsATerminalDoes) {
  struct Case {
    const char* text;
    const char* row_0;
    const char* row_1;
    unsigned cursor;  // row x 80 + column
  };
  for (const Case c : {
           Case{"AB", "AB", "", 2}, Case{"AB\rC", "CB", "", 1}, Case{"AB\bC", "AC", "", 2},
           Case{"\bA", "A", "", 1},       // nothing left of the first column
           Case{"AB\nC", "AB", "C", 81},  // "\n" is DOS's carriage return and line feed
           Case{"A\aB", "AB", "", 2},     // the bell writes nothing
           Case{"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzab"
                "cd",
                "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzab",
                "cd", 82},  // the 81st character on the next line
       }) {
    platform::bios_set_video_mode(0x03);
    show(c.text);
    EXPECT_EQ(row_text(0), c.row_0) << c.text;
    EXPECT_EQ(row_text(1), c.row_1) << c.text;
    EXPECT_EQ(cursor_location(), c.cursor) << c.text;
    EXPECT_EQ(attribute_at(0, 0), 0x07) << c.text;  // the attribute there is kept
  }
}

TEST_F(Teletype, ALineFeedOnTheLastLineScrollsThePageUpOneLine) {
  for (unsigned line = 0; line < rows - 1; ++line) {
    show("line " + std::to_string(line) + "\n");
  }
  EXPECT_EQ(row_text(0), "line 0");
  EXPECT_EQ(row_text(rows - 2), "line 23");
  EXPECT_EQ(cursor_location(), (rows - 1) * columns);
  show("line 24");
  EXPECT_EQ(row_text(rows - 1), "line 24");
  // The line feed at the last line: every line one up, the last blank, the cursor at its start.
  show("\nnext");
  EXPECT_EQ(row_text(0), "line 1");
  EXPECT_EQ(row_text(rows - 2), "line 24");
  EXPECT_EQ(row_text(rows - 1), "next");
  EXPECT_EQ(attribute_at(rows - 1, 40), 0x07);
  EXPECT_EQ(cursor_location(), (rows - 1) * columns + 4);
}

// In 40 columns, the 41st character of a line is the next line's first.
TEST_F(Teletype, TheLineIsAsLongAsTheModesColumns) {
  platform::bios_set_video_mode(0x01);
  show(std::string(40, 'a') + "b");
  const sim::VideoMemory& memory = sim::testing::adapter().memory();
  EXPECT_EQ(memory.plane_byte(0, 2 * 39), 'a');
  EXPECT_EQ(memory.plane_byte(0, 2 * 40), 'b');  // row 1, column 0
  EXPECT_EQ(cursor_location(), 41u);
}

TEST_F(Teletype, AModeSetPutsTheCursorBackAtTheTopAndAGraphicsModeTakesNoText) {
  show("abc\ndef");
  platform::bios_set_video_mode(0x03);
  show("x");
  EXPECT_EQ(row_text(0), "x");
  EXPECT_EQ(cursor_location(), 1u);
  platform::bios_set_video_mode(0x13);
  const std::uint32_t before = sim::testing::adapter().memory().planes_at(0);
  show("graphics");
  EXPECT_EQ(sim::testing::adapter().memory().planes_at(0), before);
}

}  // namespace

// The recording's text: what a run's input is written as, and every way a file can fail to be
// one, said with its line.
#include "sim/recording/recording_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/recorded_input_printer.h"

namespace {

constexpr const char* header = "blitmark input recording 1\nprofile vlb\nprogram scroller\n";

// Goes both ways in one case: the recording is formatted and compared with the text spelled out,
// then that same text is parsed into a second recording and compared field by field with the
// first.
TEST(RecordingFile, WritesOneLineForEachTimeAndReadsItBack) {
  sim::Recording recording;
  recording.profile = "vlb";
  recording.program = "scroller";
  // Four inputs at three times. The last two share 2'000'000'000 ns, so they come out as one line,
  // "key 0xe0 0x4d", while the other two get a line each.
  recording.inputs = {
      {1'523'000'000, 0x39}, {1'601'000'000, 0xB9}, {2'000'000'000, 0xE0}, {2'000'000'000, 0x4D}};
  recording.end = 8'012'000'000;
  const std::string text = sim::format_recording(recording);
  // The text is compared whole, so a change of spacing, of the comment line or of the hexadecimal
  // digits' case shows here: 0xB9 goes in and "0xb9" is written.
  EXPECT_EQ(text,
            "blitmark input recording 1\n"
            "profile vlb\n"
            "program scroller\n"
            "# machine time in nanoseconds, then what the keyboard controller took at that time\n"
            "1523000000 key 0x39\n"
            "1601000000 key 0xb9\n"
            "2000000000 key 0xe0 0x4d\n"
            "8012000000 end\n");

  sim::Recording read;
  std::string error;
  // ASSERT stops the case here, since the comparisons below would say nothing of a recording that
  // was not read; the parser's own message is printed with the failure.
  ASSERT_TRUE(sim::parse_recording(text, read, error)) << error;
  EXPECT_EQ(read.profile, "vlb");
  EXPECT_EQ(read.program, "scroller");
  // Order counts in this comparison: the two bytes of the shared line must come back as 0xE0, then
  // 0x4D, each with the line's time.
  EXPECT_EQ(read.inputs, recording.inputs);
  EXPECT_EQ(read.end, recording.end);
}

// The end is a field of its own, not worked out from the last input, so a run of 42 ns with no
// input keeps its length through the text.
TEST(RecordingFile, ARunWithoutInputIsItsHeaderAndItsEnd) {
  sim::Recording recording;
  recording.profile = "host";
  recording.program = "bands";
  recording.end = 42;
  sim::Recording read;
  std::string error;
  ASSERT_TRUE(sim::parse_recording(sim::format_recording(recording), read, error)) << error;
  EXPECT_TRUE(read.inputs.empty());
  EXPECT_EQ(read.end, 42);
}

struct NamedProgram {
  // Becomes part of the test's name in GoogleTest, so it has to be unique in the suite and hold
  // only letters, digits and underscores.
  const char* test_name;
  // A std::string rather than a C string, because one of the names has a zero byte in the middle.
  std::string program;
  const char* line;  // as the file holds it
};

class RecordingFileProgram : public ::testing::TestWithParam<NamedProgram> {};

TEST_P(RecordingFileProgram, IsWrittenOnOneLineAndReadBackAsItWas) {
  sim::Recording recording;
  recording.profile = "vlb";
  recording.program = GetParam().program;
  recording.end = 10;
  const std::string text = sim::format_recording(recording);
  // Searched for with a newline on either side, so the line must match from its first character to
  // its last: a bare name where quotes are expected, or anything after the name, fails.
  EXPECT_NE(text.find(std::string("\n") + GetParam().line + "\n"), std::string::npos) << text;
  sim::Recording read;
  std::string error;
  ASSERT_TRUE(sim::parse_recording(text, read, error)) << error;
  EXPECT_EQ(read.program, GetParam().program);
}

// A bare name stays as it is, even with a hash inside, which starts no comment there. A space,
// control, quote, backslash or byte beyond ASCII brings quotes and escapes. The length 5 given
// with the fourth-listed kind of escape, 0x1b 0xc3 0xa9 0x00 'z', keeps the string from ending at
// its zero byte.
INSTANTIATE_TEST_SUITE_P(
    Names, RecordingFileProgram,
    ::testing::Values(NamedProgram{"plain", "scroller", "program scroller"},
                      NamedProgram{"a_space", "my game", "program \"my game\""},
                      NamedProgram{"a_tab_and_a_newline", "a\tb\nc", "program \"a\\tb\\nc\""},
                      NamedProgram{"quotes_and_a_backslash", "\"q\\", "program \"\\\"q\\\\\""},
                      NamedProgram{"a_control_and_utf8", std::string("\x1b\xc3\xa9\0z", 5),
                                   "program \"\\x1b\\xc3\\xa9\\x00z\""},
                      NamedProgram{"a_hash_inside", "a#b", "program a#b"}),
    [](const ::testing::TestParamInfo<NamedProgram>& info) { return info.param.test_name; });

TEST(RecordingFile, EditedByHandWithCommentsBlankLinesAndSpaces) {
  // What an editor or a person may leave in a file: a blank line, a comment, runs of spaces, a
  // tab, an upper-case 0X and a carriage return before the newline. The second line at time 100 is
  // accepted too, as a time may equal the one above it.
  const std::string text = std::string(header) +
                           "\n# Space, held\n"
                           "100   key\t0x39  0X39\r\n"
                           "100 key 0xB9\n"
                           "\n"
                           "250 end\n";
  sim::Recording read;
  std::string error;
  ASSERT_TRUE(sim::parse_recording(text, read, error)) << error;
  // The byte given twice on one line is two inputs, not one, and the second line at 100 adds its
  // own after them.
  EXPECT_EQ(read.inputs, (std::vector<sim::RecordedInput>{{100, 0x39}, {100, 0x39}, {100, 0xB9}}));
  EXPECT_EQ(read.end, 250);
}

struct Refused {
  // A C string, so a text in this table ends at its first zero byte; the case with a zero byte
  // inside is a test of its own below.
  const char* text;
  // The whole message, compared exactly: a reworded message in the parser needs its cases here
  // changed with it.
  const char* error;
};

class RecordingFileRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(RecordingFileRefuses, SaysWhatIsWrongAndWhere) {
  sim::Recording read;
  std::string error;
  EXPECT_FALSE(sim::parse_recording(GetParam().text, read, error));
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingFileRefuses,
    ::testing::Values(
        Refused{"", "an empty file, not an input recording"},
        Refused{"\x89PNG\r\n",
                "not an input recording: its first line is not \"blitmark input recording 1\""},
        Refused{"blitmark input recording 2\nprofile vlb\n",
                "a recording of format 2, and this build reads 1"},
        Refused{"blitmark input recording 1\nprofile vlb\nprogram scroller\n10 key 0x39\n",
                "it has no end line: the recording was cut short"},
        Refused{"blitmark input recording 1\nprofile vlb\n10 key 0x39\n",
                "line 3: an input before the profile and the program are named"},
        Refused{"blitmark input recording 1\nprofile vlb\nprogram a\n10 key 0x39\n5 key 0xb9\n",
                "line 5: its time comes before the time of the line above"},
        Refused{"blitmark input recording 1\nprofile vlb\nprogram a\n10 key 0x3g\n",
                "line 4: \"0x3g\" is not a byte in hexadecimal (0x00 to 0xff)"},
        Refused{"blitmark input recording 1\nprofile vlb\nprogram a\n10 key 57\n",
                "line 4: \"57\" is not a byte in hexadecimal (0x00 to 0xff)"},
        Refused{"blitmark input recording 1\nprofile vlb\nprogram a\n10 key\n",
                "line 4: a key line without bytes"},
        Refused{"blitmark input recording 1\nprofile vlb\nprogram a\n10 mouse 0x01\n",
                "line 4: unknown input \"mouse\" (key or end)"},
        Refused{"blitmark input recording 1\nprofile vlb\nprogram a\n-5 key 0x01\n",
                "line 4: not a machine time in nanoseconds and an input (key or end): -5 key "
                "0x01"},
        Refused{"blitmark input recording 1\nprofile vlb\nprogram a\n10 end\n11 key 0x01\n",
                "line 5: a line after the end"},
        Refused{"blitmark input recording 1\nprofile vlb\nprofile isa8\n",
                "line 3: profile named twice, or after an input"},
        Refused{"blitmark input recording 1\nprofile vlb\nprogram my game\n",
                "line 3: program takes one name, bare or in double quotes"},
        Refused{"blitmark input recording 1\nprofile vlb\nprogram \"my game\" x\n",
                "line 3: program takes one name, bare or in double quotes"},
        Refused{"blitmark input recording 1\nprofile vlb\nprogram \"a\\q\"\n",
                "line 3: program takes one name, bare or in double quotes"},
        Refused{"blitmark input recording 1\nprofile vlb\nprogram \"cut\n",
                "line 3: program takes one name, bare or in double quotes"},
        // Times and versions past their range, which would wrap in what is worked out from them.
        Refused{"blitmark input recording 1\nprofile vlb\nprogram a\n9223372036854775807 end\n",
                "line 4: its time is past 4611686018427387903 ns, the latest a recording holds"},
        Refused{"blitmark input recording 1\nprofile vlb\nprogram a\n99999999999999999999 end\n",
                "line 4: its time is past 4611686018427387903 ns, the latest a recording holds"},
        Refused{"blitmark input recording 99999999999\n",
                "a recording of format 99999999999, and this build reads 1"},
        Refused{"blitmark input recording 01\n",
                "a recording of format 01, and this build reads 1"},
        // What a message shows of the file is quoted and cut: nothing of it acts on a terminal.
        Refused{"blitmark input recording 1\nprofile vlb\nprogram a\n\x1b]0;owned\a\x1b[2J\n",
                "line 4: not a machine time in nanoseconds and an input (key or end): "
                "\"\\x1b]0;owned\\a\\x1b[2J\""},
        Refused{"blitmark input recording 1\nprofile vlb\nprogram a\n10 \x1b[2J\r\r\n",
                "line 4: unknown input \"\\x1b[2J\\r\" (key or end)"}));

// A file's NUL and a line longer than a message can show, which a C string would cut or keep.
TEST(RecordingFile, ARefusedLineIsShownCutAndWithItsZeroBytes) {
  // The length 3 keeps the zero byte and the y after it; without it the string would be "x" alone.
  const std::string text = std::string("blitmark input recording 1\nprofile vlb\nprogram a\n") +
                           std::string("x\0y", 3) + std::string(1'000'000, 'z') + "\n";
  sim::Recording read;
  std::string error;
  EXPECT_FALSE(sim::parse_recording(text, read, error));
  // The cut comes after 64 characters of the line, not of its escaped form: x, the zero byte and y
  // are 3, so 61 of the million z follow, and the four characters of \x00 count as one.
  EXPECT_EQ(error,
            "line 4: not a machine time in nanoseconds and an input (key or end): \"x\\x00y" +
                std::string(61, 'z') + "\"...");
}

TEST(RecordingFile, HoldsNoMoreInputsThanARunCanRecord) {
  std::string text = "blitmark input recording 1\nprofile vlb\nprogram a\n";
  // Eight inputs a line make 1048576 / 8 = 131072 lines and fill the recording exactly, which
  // holds only while the limit is a multiple of 8. They all share time 10, which keeps the times
  // in order.
  for (std::size_t i = 0; i < sim::Recording::most_inputs / 8; ++i) {
    text += "10 key 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08\n";
  }
  sim::Recording read;
  std::string error;
  ASSERT_TRUE(sim::parse_recording(text + "20 end\n", read, error)) << error;
  EXPECT_EQ(read.inputs.size(), sim::Recording::most_inputs);
  // One input more, at a later time and followed by an end line, so that the count is the only
  // thing wrong with the text.
  EXPECT_FALSE(sim::parse_recording(text + "11 key 0x09\n20 end\n", read, error));
  // Three header lines and 131072 full ones come before the refused line, which makes it 131072 +
  // 4 = 131076. The line number follows the limit, but the 1048576 in the message is spelled out
  // and has to be changed with it.
  EXPECT_EQ(error, "line " + std::to_string(sim::Recording::most_inputs / 8 + 4) +
                       ": more than 1048576 inputs, more than any recording holds");
}

}  // namespace

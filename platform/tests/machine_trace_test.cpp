// The trace: one line per platform event, in the documented format.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dpmi.h"
#include "platform/ports.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "sim/testing/testing.h"
#include "test_support/read_file.h"
#include "test_support/scratch_directory.h"

namespace {

namespace testing_sim = sim::testing;
using Lines = std::vector<std::string>;

// The profile line is taken during set-up, so the lists expected in the tests hold only what each
// test caused. Taking the trace also empties it. take_trace gives each line with its time in
// front, and take_trace_events gives the lines without times.
class Trace : public ::testing::Test {
 protected:
  // The first line names the machine profile; the tests below read what follows it.
  void SetUp() override {
    testing_sim::power_on();
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a trace that
    // began wrongly.
    ASSERT_EQ(testing_sim::take_trace(), Lines{"0 machine profile=host"});
  }
};

TEST_F(Trace, PortAccessesWithTheirTimeInMicroseconds) {
  platform::out_byte(0x43, 0x34);
  platform::out_word(0x3C4, 0x0F02);
  platform::in_byte(0x21);
  const std::uint16_t words[] = {0x0011, 0xAC11};
  // Each word of the block gets its own line and its own microsecond, here times 3 and 4. The last
  // field of a line is the access width in bits.
  platform::out_words(0x3D4, words, 2);
  // On the stepped clock each access takes a microsecond.
  EXPECT_EQ(testing_sim::take_trace(),
            (Lines{"0 out 0x43 0x34 8", "1 out 0x3c4 0x0f02 16", "2 in 0x21 0xb8 8",
                   "3 out 0x3d4 0x0011 16", "4 out 0x3d4 0xac11 16"}));
}

TEST_F(Trace, PollingLoopIsOneLineAndARepeat) {
  // The first read is written in full at time 0. The 499 like it fold into one repeat line, which
  // bears the time of the last, 499.
  for (int i = 0; i < 500; ++i) {
    platform::in_byte(0x21);
  }
  // The port and value are those of the reads, but a write is a different event, so it ends the
  // run and the next read is written in full again.
  platform::out_byte(0x21, 0xB8);
  platform::in_byte(0x21);
  // Nothing follows this read to end its run, so taking the trace must itself bring out the
  // pending "repeat 1".
  platform::in_byte(0x21);
  EXPECT_EQ(testing_sim::take_trace(),
            (Lines{"0 in 0x21 0xb8 8", "499 repeat 499", "500 out 0x21 0xb8 8",
                   "501 in 0x21 0xb8 8", "502 repeat 1"}));
}

TEST_F(Trace, HandlerRunIsBracketedByIrqLines) {
  testing_sim::step_to(testing_sim::next_timer_edge());
  EXPECT_EQ(testing_sim::take_trace_events(),
            (Lines{"irq 0 enter", "out 0x20 0x20 8", "irq 0 return"}));
}

void program_handler() {}

TEST_F(Trace, DpmiCallsNameTheSameHandlerTheSameWay) {
  const platform::HandlerAddress mine{.selector = platform::program_code_selector(),
                                      .entry = program_handler};
  // The five DPMI calls from here on give lines[0] to lines[4] in this order.
  const platform::HandlerAddress saved = platform::dpmi_get_protected_mode_vector(8);
  platform::dpmi_set_protected_mode_vector(8, mine);
  platform::dpmi_get_protected_mode_vector(8);
  platform::dpmi_set_protected_mode_vector(8, saved);
  platform::dpmi_create_alias_descriptor(platform::program_code_selector());
  const Lines lines = testing_sim::take_trace_events();
  ASSERT_EQ(lines.size(), 5u);
  // The entry text is cut from the trace rather than written here, as a handler's address is not
  // fixed. A get line ends with the entry, while a set line has its result after it.
  const std::string system = lines[0].substr(lines[0].find(" entry="));
  const std::string program = lines[1].substr(lines[1].find(" entry="));
  EXPECT_EQ(lines[0], "dpmi 0x0204 vector=0x08 selector=0x0008" + system);
  EXPECT_EQ(lines[1], "dpmi 0x0205 vector=0x08 selector=0x0177" + program);
  EXPECT_NE(system, program);
  // If the get line ends in "entry=X", the set line before it must end in " entry=X
  // result=0x0000".
  EXPECT_EQ(program, " entry=" + lines[2].substr(lines[2].find("entry=") + 6) + " result=0x0000");
  EXPECT_EQ(lines[3], "dpmi 0x0205 vector=0x08 selector=0x0008" + system + " result=0x0000");
  EXPECT_EQ(lines[4], "dpmi 0x000a selector=0x0177 result=0x0187");
}

TEST_F(Trace, ModeSetIsPrecededByTheWindowAccessesSinceThePreviousOne) {
  platform::bios_set_video_mode(0x13);
  for (int i = 0; i < 10; ++i) {
    // Ten stores of four bytes count as 10, so accesses are counted and not bytes.
    platform::window_store32(platform::video_window_base + 4 * i, 0);
  }
  platform::window_load32(platform::video_window_base);
  platform::bios_set_video_mode(0x03);
  EXPECT_EQ(testing_sim::take_trace_events(),
            (Lines{"window stores=0 loads=0", "bios int=0x10 ax=0x0013", "window stores=10 loads=1",
                   "bios int=0x10 ax=0x0003"}));
}

// A handler that makes more events than the buffer holds before the main line can write it, in
// 40 ms of bus cycles, less than the timer's period.
void flooding_handler() {
  platform::out_byte(0x20, 0x20);
  for (int i = 0; i < 40000; ++i) {
    platform::out_byte(static_cast<std::uint16_t>(0x80 + i % 2), 0);  // alternating: no repeat
  }
}

TEST_F(Trace, FullBufferIsSaidAsLost) {
  platform::dpmi_set_protected_mode_vector(
      8, {.selector = platform::program_code_selector(), .entry = flooding_handler});
  // Setting the vector is traced too. Its line is dropped here so that the first event left is the
  // interrupt's.
  testing_sim::take_trace();
  testing_sim::step_to(testing_sim::next_timer_edge());
  const Lines lines = testing_sim::take_trace_events();
  ASSERT_FALSE(lines.empty());
  const std::string& last = lines.back();
  ASSERT_EQ(last.rfind("lost ", 0), 0u) << last;
  // The lost line is not itself an event, hence the size less one below. The total is 1 + 1 +
  // 40000 + 1 = 40003.
  const std::uint64_t lost = std::stoull(last.substr(5));
  // irq enter, the end of interrupt, the flood and irq return: each kept or counted lost.
  EXPECT_EQ(lines.size() - 1 + lost, 40003u);
  // The buffer keeps the oldest events, and what comes once it is full is counted as lost.
  EXPECT_EQ(lines.front(), "irq 0 enter");
}

TEST(TraceFile, WrittenToTheNamedFile) {
  const test_support::ScratchDirectory scratch;
  const std::string path = scratch.file("trace");
  testing_sim::power_on({.capture_trace = false, .trace_path = path.c_str()});
  platform::out_byte(0x61, 0x00);
  platform::in_byte(0x61);
  testing_sim::power_on();  // writes out and closes the file
  EXPECT_EQ(test_support::read_file(path),
            "0 machine profile=host\n0 out 0x61 0x00 8\n1 in 0x61 0x00 8\n");
}

TEST(TraceFile, FileThatCannotBeOpenedIsSaidOnceAndTheMachineRunsOn) {
  ::testing::internal::CaptureStderr();
  testing_sim::power_on({.capture_trace = false, .trace_path = "/nonexistent/dir/trace"});
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("/nonexistent/dir/trace"), std::string::npos);
  // The first newline is also the last character, so exactly one line was said. Empty text would
  // pass this too, as npos equals size() - 1 there, so the check above is needed with it.
  EXPECT_EQ(said.find('\n'), said.size() - 1);
  EXPECT_EQ(platform::in_byte(0x21), 0xB8);
  // Powers on with the default options again, so the path that cannot be opened does not stay in
  // use after this test.
  testing_sim::power_on();
}

}  // namespace

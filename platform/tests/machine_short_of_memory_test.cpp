// The machine's side files in a process that has no memory left to allocate (a tight
// `ulimit -v`): the trace needs none, and a screenshot that cannot get its memory is said as
// one more write that failed; neither ends the program. Each case runs in a child process of
// its own, whose memory is used up before the operation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ports.h"
#include "platform/video_bios.h"
#include "sim/display/picture.h"
#include "sim/machine/machine.h"
#include "sim/testing/testing.h"
#include "test_support/read_file.h"
#include "test_support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// AddressSanitizer's allocator ends the process itself when it cannot map memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool allocator_reports_exhaustion = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool allocator_reports_exhaustion = true;
#else
constexpr bool allocator_reports_exhaustion = false;
#endif
#else
constexpr bool allocator_reports_exhaustion = false;
#endif

// The bytes of address space the process has mapped now, from /proc/self/statm (in pages),
// read without allocating.
rlim_t mapped_bytes() {
  char text[128] = {};
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  const ssize_t length = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
  close(fd);
  if (length <= 0) {
    std::_Exit(90);
  }
  return static_cast<rlim_t>(std::strtoull(text, nullptr, 10)) *
         static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Grows the stack by a megabyte below the caller's frame. Once the address space is held the
// stack cannot grow, and a call that reached a page below the pages made so far (malloc's own,
// as the heap is used up) would end the process by SIGSEGV: in a frame of its own, below every
// frame the case makes afterwards, the megabyte holds them all.
[[gnu::noinline]] void grow_stack() {
  volatile char stack[1024 * 1024];
  for (std::size_t i = 0; i < sizeof stack; i += 512) {
    stack[i] = 0;
  }
}

// Leaves the process no memory to allocate: its address space held to what it has mapped, the
// heap's free memory taken and kept. The stack is grown first, as it could not grow after.
void use_up_memory() {
  grow_stack();
  const rlimit limit{.rlim_cur = mapped_bytes(), .rlim_max = RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) {
    std::_Exit(91);
  }
  // Through a pointer the optimiser cannot see through: clang elides an allocation it can prove
  // unused, and takes it to have succeeded.
  void* (*volatile const allocate)(std::size_t) = std::malloc;
  void* kept = nullptr;
  for (std::size_t size = std::size_t{1} << 20; size >= sizeof(void*); size /= 2) {
    while (void* block = allocate(size)) {
      *static_cast<void**>(block) = kept;
      kept = block;
    }
  }
  if (allocate(1) != nullptr) {
    std::_Exit(92);  // not used up: the case would prove nothing
  }
}

class ShortOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (allocator_reports_exhaustion) {
      GTEST_SKIP() << "the sanitizer's allocator ends a process that runs out of memory";
    }
  }
  std::vector<std::string> names() const { return scratch_.names(); }

  test_support::ScratchDirectory scratch_;
  const fs::path& directory_ = scratch_.path();
};

using Names = std::vector<std::string>;

// A name longer than any kept inside a string object itself: one a copy of would allocate.
std::string long_name(const fs::path& directory, const char* name) {
  return (directory / (std::string(40, 'n') + name)).string();
}

int power_on_traced_with_no_memory(const std::string& trace) {
  use_up_memory();
  sim::testing::power_on({.capture_trace = false, .trace_path = trace.c_str()});
  platform::out_byte(0x43, 0x34);
  sim::machine().trace.close();
  return 0;
}

TEST_F(ShortOfMemory, ATracedMachinePowersOnAndWritesItsWholeTrace) {
  const std::string trace = long_name(directory_, ".trace");
  EXPECT_EXIT(std::_Exit(power_on_traced_with_no_memory(trace)), ::testing::ExitedWithCode(0),
              "^$");
  const std::string lines = test_support::read_file(trace);
  EXPECT_NE(lines.find(" machine profile=host\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" out 0x43 0x34 8\n"), std::string::npos) << lines;
}

int leave_graphics_mode_with_no_memory(const std::string& shot) {
  setenv("BLITMARK_SCREENSHOT", shot.c_str(), 1);
  sim::testing::power_on({.capture_trace = false});
  platform::bios_set_video_mode(0x13);
  use_up_memory();
  platform::bios_set_video_mode(0x03);  // the screenshot is taken as the mode is left
  platform::out_byte(0x43, 0x34);       // and the machine runs on
  return 0;
}

TEST_F(ShortOfMemory, AScreenshotThatCannotGetItsMemoryIsSaidAndTheRunGoesOn) {
  const std::string shot = long_name(directory_, ".png");
  EXPECT_EXIT(std::_Exit(leave_graphics_mode_with_no_memory(shot)), ::testing::ExitedWithCode(0),
              "^blitmark: cannot write the screenshot [^ ]*\\.png \\(Cannot allocate memory\\)\n$");
  EXPECT_EQ(names(), Names{});
}

// The picture exists; the PNG coder cannot get memory for its work.
int write_png_with_no_memory(const std::string& path) {
  sim::Frame frame;
  frame.width = 320;
  frame.height = 200;
  frame.rgb.assign(std::size_t{320} * 200 * 3, 0x55);
  use_up_memory();
  errno = 0;
  const bool written = sim::write_png(frame, path.c_str());
  return !written && errno == ENOMEM ? 0 : 1;
}

TEST_F(ShortOfMemory, APngThatCannotBeCodedLeavesTheEarlierFileAndSaysNothingOfItsOwn) {
  const std::string shot = long_name(directory_, ".png");
  std::ofstream(shot, std::ios::binary) << "earlier picture";
  EXPECT_EXIT(std::_Exit(write_png_with_no_memory(shot)), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EQ(test_support::read_file(shot), "earlier picture");
  EXPECT_EQ(names(), Names{fs::path(shot).filename().string()});
}

// The room a recording or the pictures of chosen frames take at power-on, which a memory limit
// can deny: said as the memory it is, and the run goes on without them.
// A tight ulimit -v rather than none at all: a megabyte of address space beyond what is mapped,
// so that the small allocations of a power-on succeed and the large ones do not.
int power_on_recorded_with_no_memory(const std::string& record, const std::string& frames) {
  const rlimit limit{.rlim_cur = mapped_bytes() + (rlim_t{1} << 20), .rlim_max = RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) {
    std::_Exit(91);
  }
  sim::testing::power_on({.capture_trace = false,
                          .record_path = record.empty() ? nullptr : record.c_str(),
                          .frames = frames.empty() ? nullptr : frames.c_str()});
  platform::out_byte(0x43, 0x34);  // the machine runs on
  return 0;
}

TEST_F(ShortOfMemory, ARecordingOrFramePicturesWithoutTheirMemoryAreSaidAndTheRunGoesOn) {
  const std::string record = long_name(directory_, ".rec");
  EXPECT_EXIT(std::_Exit(power_on_recorded_with_no_memory(record, "")),
              ::testing::ExitedWithCode(0),
              "^blitmark: the run is not recorded to [^ ]*\\.rec: no memory for its 1048576 "
              "inputs \\(16384 KB\\) \\(Cannot allocate memory\\)\n$");
  EXPECT_EXIT(std::_Exit(power_on_recorded_with_no_memory("", "1,2,3,4,5,6,7,8,9,10")),
              ::testing::ExitedWithCode(0),
              "^blitmark: no pictures of frames: no memory for 10 of them \\([0-9]+ KB\\) "
              "\\(Cannot allocate memory\\)\n$");
  EXPECT_EQ(names(), Names{});
}

}  // namespace

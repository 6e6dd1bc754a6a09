// The monitor's capture as files: each appears whole or not at all, of its own temporary file, so
// that a link planted in the directory is never written through, two captures of one name never
// mix, and one cut short by a signal or the file-size limit leaves nothing; a name that is no
// regular file is written in place, as a stream, and an existing file keeps its permissions.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim/monitor/monitor_process.h"
#include "sim/monitor/process/capture.h"
#include "sim/monitor/shared_frames.h"
#include "test_support/child_process.h"
#include "test_support/read_file.h"
#include "test_support/scratch_directory.h"
#include "test_support/video_file.h"

namespace {

namespace fs = std::filesystem;
using sim::NameGiven;
using sim::monitor::Capture;
using Names = std::vector<std::string>;

// Mode 13h's timing (70.09 Hz), and one of other total lines (a rate of its own).
const sim::RasterTiming mode_13h_timing{};
const sim::RasterTiming other_timing{.total_lines = 525};

// A picture of one shade, or of noise, which compresses to nearly its own size.
sim::Frame picture(unsigned width, unsigned height, std::uint8_t shade, bool noise = false) {
  sim::Frame frame;
  frame.width = width;
  frame.height = height;
  frame.rgb.assign(std::size_t{width} * height * 3, shade);
  if (noise) {
    std::minstd_rand random(shade);
    for (std::uint8_t& byte : frame.rgb) {
      byte = static_cast<std::uint8_t>(random());
    }
  }
  return frame;
}

// Hands `capture` `count` frames one retrace apart from `first`, waiting for its encoder between
// them, as the monitor is handed them at the display's pace.
void record(Capture& capture, const sim::Frame& frame, const sim::RasterTiming& timing,
            std::uint64_t first, int count) {
  for (int i = 0; i < count; ++i) {
    capture.add(frame, timing, first + std::uint64_t(i));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// What FFmpeg's tools read of a video file of one stream: its size and the frames it holds;
// nothing for a file that is not one.
struct Video {
  int width = 0;
  int height = 0;
  int frames = 0;
};

std::optional<Video> read_video(const std::string& path) {
  const test_support::Video video = test_support::read_video(path);
  if (video.width == 0 || video.streams != 1) {
    return std::nullopt;
  }
  return Video{int(video.width), int(video.height), int(video.frames.size())};
}

class MonitorCapture : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return scratch_.file(name); }

  // Every name in the directory, hidden ones too, sorted.
  Names names() const { return scratch_.names(); }

  void plant_victim() { std::ofstream(path("victim")) << "not a video"; }
  void expect_victim_untouched() {
    EXPECT_EQ(test_support::read_file(path("victim")), "not a video");
  }

  test_support::ScratchDirectory scratch_;
  const fs::path& directory_ = scratch_.path();
};

// The capture's temporary file had a name that anyone could foresee, opened through a link that
// was planted there: the file it named became the video.
TEST_F(MonitorCapture, ALinkPlantedWhereATemporaryFileMightBeIsNeverWrittenThrough) {
  plant_victim();
  fs::create_symlink("victim", directory_ / ".x.mkv.part");
  {
    Capture capture(path("x.mkv"), NameGiven::by_user);
    record(capture, picture(320, 200, 40), mode_13h_timing, 0, 10);
  }
  expect_victim_untouched();
  EXPECT_FALSE(fs::is_symlink(directory_ / "x.mkv"));
  const std::optional<Video> video = read_video(path("x.mkv"));
  ASSERT_TRUE(video.has_value());
  EXPECT_EQ(video->frames, 10);
  EXPECT_EQ(names(), (Names{".x.mkv.part", "victim", "x.mkv"}));
}

// A link at the name asked for is followed, as the user meant; the numbered file after a change
// of the mode is the capture's own name, and a link planted there is replaced.
TEST_F(MonitorCapture, ANumberedFileIsTheCapturesOwnAndALinkPlantedThereIsNotFollowed) {
  plant_victim();
  fs::create_symlink("victim", directory_ / "x-2.mkv");
  fs::create_symlink("real.mkv", directory_ / "x.mkv");
  {
    Capture capture(path("x.mkv"), NameGiven::by_user);
    record(capture, picture(320, 200, 40), mode_13h_timing, 0, 5);
    record(capture, picture(320, 240, 80), other_timing, 5, 7);
  }
  expect_victim_untouched();
  EXPECT_TRUE(fs::is_symlink(directory_ / "x.mkv"));
  EXPECT_FALSE(fs::is_symlink(directory_ / "x-2.mkv"));
  const std::optional<Video> first = read_video(path("real.mkv"));
  const std::optional<Video> second = read_video(path("x-2.mkv"));
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->frames, 5);
  EXPECT_EQ(second->height, 240);
  EXPECT_EQ(second->frames, 7);
  EXPECT_EQ(names(), (Names{"real.mkv", "victim", "x-2.mkv", "x.mkv"}));
}

// Two captures of one name at once each write their own file: the one that ends last stays,
// whole, and each says what it wrote.
TEST_F(MonitorCapture, TwoOfOneNameAtOnceNeverMixAndTheLastToEndStaysWhole) {
  ::testing::internal::CaptureStderr();
  {
    auto first = std::make_unique<Capture>(path("x.mkv"), NameGiven::by_user);
    Capture second(path("x.mkv"), NameGiven::by_user);
    for (int i = 0; i < 12; ++i) {
      first->add(picture(320, 200, 40), mode_13h_timing, std::uint64_t(i));
      second.add(picture(320, 240, 80), mode_13h_timing, std::uint64_t(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    record(second, picture(320, 240, 80), mode_13h_timing, 12, 8);
    first.reset();
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::optional<Video> video = read_video(path("x.mkv"));
  ASSERT_TRUE(video.has_value());
  EXPECT_EQ(video->height, 240);
  EXPECT_EQ(video->frames, 20);
  EXPECT_EQ(names(), Names{"x.mkv"});
  EXPECT_NE(said.find(": 12 frames of 320 x 200 at 70.09 Hz\n"), std::string::npos) << said;
  EXPECT_NE(said.find(": 20 frames of 320 x 240 at 70.09 Hz\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("not written"), std::string::npos) << said;
}

// What a name is stays what it is: a FIFO is written in place as a stream, and the line says what
// a stream lacks; a link to a device stays a link, the device a device; an existing file keeps its
// permissions.
TEST_F(MonitorCapture, ANameThatIsNoRegularFileIsWrittenInPlaceAndAFileKeepsItsPermissions) {
  ASSERT_EQ(mkfifo(path("fifo.mkv").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", directory_ / "null.mkv");
  std::ofstream(path("private.mkv")) << "earlier";
  ASSERT_EQ(chmod(path("private.mkv").c_str(), 0600), 0);

  const int reader = open(path("fifo.mkv").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
  std::string streamed;
  std::thread reading([&] { test_support::read_to_end(reader, streamed, 30); });
  ::testing::internal::CaptureStderr();
  for (const char* name : {"fifo.mkv", "null.mkv", "private.mkv"}) {
    Capture capture(path(name), NameGiven::by_user);
    record(capture, picture(320, 200, 40), mode_13h_timing, 0, 6);
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  reading.join();
  close(reader);

  // The stream is a whole Matroska file, that FFmpeg reads to its last frame.
  ASSERT_GE(streamed.size(), 4u);
  EXPECT_EQ(streamed.substr(0, 4), "\x1a\x45\xdf\xa3");
  std::ofstream(path("streamed.mkv"), std::ios::binary) << streamed;
  const std::optional<Video> video = read_video(path("streamed.mkv"));
  ASSERT_TRUE(video.has_value());
  EXPECT_EQ(video->frames, 6);
  EXPECT_NE(said.find("fifo.mkv: 6 frames of 320 x 200 at 70.09 Hz, written as a stream: no index "
                      "or length, it plays from the start\n"),
            std::string::npos)
      << said;

  EXPECT_TRUE(fs::is_fifo(directory_ / "fifo.mkv"));
  EXPECT_TRUE(fs::is_symlink(directory_ / "null.mkv"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  struct stat kept {};
  ASSERT_EQ(stat(path("private.mkv").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mode & 07777, 0600u);
  ASSERT_TRUE(read_video(path("private.mkv")).has_value());
  EXPECT_EQ(read_video(path("private.mkv"))->frames, 6);
}

// A name as long as a file's name can be: the temporary file fits wherever the name does.
TEST_F(MonitorCapture, ANameAsLongAsAFileNameCanBeIsWritten) {
  const std::string longest = std::string(NAME_MAX - 5, 'n') + ".mkv";  // 254 characters
  ASSERT_EQ(longest.size(), 254u);
  {
    Capture capture(path(longest), NameGiven::by_user);
    record(capture, picture(320, 200, 40), mode_13h_timing, 0, 4);
  }
  ASSERT_TRUE(read_video(path(longest)).has_value());
  EXPECT_EQ(names(), Names{longest});
}

// In a child process: a capture begun and fed, then the signal. Never returns.
[[noreturn]] void capture_then_die(const std::string& file, int signal) {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  auto* capture = new Capture(file, NameGiven::by_user);
  record(*capture, picture(320, 200, 40, true), mode_13h_timing, 0, 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::signal(signal, SIG_DFL);  // as the monitor has it, whatever a sanitizer put in its place
  std::raise(signal);
  std::_Exit(1);
}

// A monitor that a signal ends while it records leaves no part of the file, hidden or not.
TEST_F(MonitorCapture, ACaptureCutShortByASignalLeavesNothing) {
  for (const int signal : {SIGKILL, SIGSEGV, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      capture_then_die(path("cut.mkv"), signal);
    }
    const std::optional<int> status = test_support::wait_for_exit(child, 30);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal);
    EXPECT_EQ(names(), Names{});
  }
}

// In a child process: a capture of frames that compress badly, under a file-size limit that they
// pass. Never returns.
[[noreturn]] void capture_past_the_file_size_limit(const std::string& file) {
  const rlimit limit{.rlim_cur = 256 * 1024, .rlim_max = RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &limit);
  {
    Capture capture(file, NameGiven::by_user);
    for (int i = 0; i < 8; ++i) {
      record(capture, picture(320, 200, std::uint8_t(i), true), mode_13h_timing, std::uint64_t(i),
             1);
    }
  }
  std::_Exit(0);
}

// Past the file-size limit the capture's writes fail as on a full disk: it says so, and leaves
// nothing (an earlier file of the name stays).
TEST_F(MonitorCapture, ACapturePastTheFileSizeLimitSaysSoAndLeavesNothing) {
  std::ofstream(path("big.mkv")) << "earlier";
  EXPECT_EXIT(capture_past_the_file_size_limit(path("big.mkv")), ::testing::ExitedWithCode(0),
              "^blitmark: capture to [^ ]*big.mkv not written: File too large\n$");
  EXPECT_EQ(test_support::read_file(path("big.mkv")), "earlier");
  EXPECT_EQ(names(), Names{"big.mkv"});
}

}  // namespace

namespace {

// Frames left out on purpose (text on display, the frame of a mode set) are no frames the host
// lost: only a retrace that ended a frame of the capture's and never reached it is missing.
TEST_F(MonitorCapture, OnlyFramesTheHostLostAreSaidAsMissing) {
  const sim::Frame frame = picture(320, 200, 7);
  const struct {
    const char* what;
    bool skip_the_gap;
    const char* said;
  } cases[] = {
      {"two retraces left out", true, ": 16 frames of 320 x 200 at 70.09 Hz\n"},
      {"two retraces lost", false,
       ": 16 frames of 320 x 200 at 70.09 Hz, 2 missing (the host was too busy to keep them)\n"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    ::testing::internal::CaptureStderr();
    {
      Capture capture(path(std::string(each.skip_the_gap ? "skipped" : "lost") + ".mkv"),
                      NameGiven::by_user);
      record(capture, frame, mode_13h_timing, 0, 8);
      if (each.skip_the_gap) {
        capture.skip(8);
        capture.skip(9);
      }
      record(capture, frame, mode_13h_timing, 10, 8);
      capture.skip(18);  // after the last frame: no part of the file's span
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(said.ends_with(each.said)) << said;
  }
}

// One frame is said as one.
TEST_F(MonitorCapture, ACaptureOfOneFrameIsSaidAsOne) {
  ::testing::internal::CaptureStderr();
  {
    Capture capture(path("one.mkv"), NameGiven::by_user);
    record(capture, picture(320, 200, 7), mode_13h_timing, 0, 1);
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(said.ends_with(": 1 frame of 320 x 200 at 70.09 Hz\n")) << said;
}

// A monitor started for a capture answers before its capture runs: the frames of that time wait
// for room in the ring, as the capture's are kept, rather than be dropped from its start. Only a
// window may lose frames.
TEST(MonitorStart, TheRingKeepsEveryFrameFromTheStartOfACaptureAndOnlyThen) {
  for (const bool capture : {true, false}) {
    SCOPED_TRACE(capture ? "a capture" : "a window");
    sim::monitor::MonitorProcess process;
    std::string error;
    const sim::monitor::Arguments arguments{.window = !capture,
                                            .capture = capture ? "c.mkv" : "",
                                            .program = "p",
                                            .profile = "host",
                                            .machine = getpid()};
    ASSERT_TRUE(process.start("/bin/true", arguments, error)) << error;
    EXPECT_EQ(process.frames().keeps_every_frame.load(), capture ? 1u : 0u);
    process.end();
  }
}

}  // namespace

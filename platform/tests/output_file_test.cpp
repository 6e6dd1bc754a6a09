// Where a side file's name is written (the program's own stream, a special file, a regular file
// of its own), and how the reason of a failure to open one is said.
#include "sim/host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "test_support/read_file.h"
#include "test_support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

class OutputFile : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return (directory_ / name).string(); }

  test_support::ScratchDirectory scratch_;
  const fs::path& directory_ = scratch_.path();
};

TEST_F(OutputFile, PlaceIsTheProgramsOwnStreamASpecialFileOrARegularFileOfItsOwn) {
  std::ofstream(path("regular")) << "x";
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  using Place = sim::OutputPlace;
  struct Case {
    std::string name;
    Place place;
  };
  for (const Case& c :
       {Case{path("regular"), Place::regular_file}, Case{path("not-yet"), Place::regular_file},
        Case{path("fifo"), Place::special_file}, Case{directory_.string(), Place::special_file},
        Case{"/dev/null", Place::special_file}, Case{"/dev/stderr", Place::standard_stream},
        Case{"/proc/self/fd/2", Place::standard_stream}}) {
    SCOPED_TRACE(c.name);
    Place place = Place::regular_file;
    ASSERT_EQ(sim::output_place(c.name.c_str(), place), 0) << std::strerror(errno);
    EXPECT_EQ(place, c.place);
  }
  Place place = Place::regular_file;
  EXPECT_EQ(sim::output_place(path("not-a-directory/x").c_str(), place), 0);
  std::ofstream(path("file")) << "x";
  EXPECT_EQ(sim::output_place(path("file/x").c_str(), place), -1);
  EXPECT_EQ(errno, ENOTDIR);
}

TEST_F(OutputFile, ASpecialFileOrTheProgramsStreamIsOpenedWithoutEmptyingIt) {
  const std::string regular = path("regular");
  std::ofstream(regular) << "earlier";
  const int fd = sim::open_output_file(regular.c_str());
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(fs::file_size(regular), 0u);  // a regular file of its own is emptied

  // Standard error as the file, by its /dev name: the program's descriptor shared, not reopened.
  const int saved = dup(STDERR_FILENO);
  std::ofstream(regular) << "earlier\n";
  const int appended = open(regular.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(appended, 0);
  dup2(appended, STDERR_FILENO);
  close(appended);
  const int stream = sim::open_output_file("/dev/stderr");
  const bool written = stream >= 0 && sim::write_all(stream, "trace\n", 6);
  close(stream);
  const bool still_open = write(STDERR_FILENO, "own\n", 4) == 4;
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_TRUE(written);
  EXPECT_TRUE(still_open);
  EXPECT_EQ(test_support::read_file(regular), "earlier\ntrace\nown\n");
}

TEST_F(OutputFile, NoReaderIsSaidAsSuchOnlyForAFifo) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(sim::open_output_file(fifo.c_str()), -1);
  EXPECT_EQ(errno, ENXIO);
  EXPECT_STREQ(sim::output_error_text(ENXIO, fifo.c_str()), "a FIFO that nobody reads");
  // /dev/tty in a process without a terminal fails the same way, and is no FIFO.
  EXPECT_STREQ(sim::output_error_text(ENXIO, "/dev/tty"), std::strerror(ENXIO));
  EXPECT_STREQ(sim::output_error_text(ENOSPC, fifo.c_str()), std::strerror(ENOSPC));
}

}  // namespace

// A file that appears whole or not at all: written beside its name and renamed into place, an
// earlier file of the name kept until then and after any failure, nothing left behind, even by a
// process killed on the way where the file system makes files without a name; written in place
// when the name is a stream (standard output, a FIFO, a device); a name that the program made up
// never followed through a link.
#include "sim/host/whole_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support/read_file.h"
#include "test_support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// A directory of the test's own, empty at the start and removed at the end.
class WholeFileTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (directory_ / name).string(); }

  // The names in the directory, sorted.
  std::vector<std::string> names() const { return scratch_.names(); }

  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  test_support::ScratchDirectory scratch_;
  const fs::path& directory_ = scratch_.path();
};

using Names = std::vector<std::string>;
using Temporary = sim::WholeFile::Temporary;

// Both ways of keeping the file while it is written: the one of this test's file system (which
// makes files without a name) and the one of a file system that cannot.
constexpr Temporary both_temporaries[] = {Temporary::unnamed, Temporary::named};

const char* temporary_text(Temporary temporary) {
  return temporary == Temporary::unnamed ? "unnamed temporary" : "named temporary";
}

// Whether `names` are `expected` and, with a named temporary, one hidden temporary file of
// `file` beside them: ".<file>.partial-" and twelve letters or digits.
::testing::AssertionResult are_with_temporary(Names names, Names expected, Temporary temporary,
                                              const std::string& file) {
  if (temporary == Temporary::named) {
    const std::string start = "." + file + ".partial-";
    const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
      return name.starts_with(start) && name.size() == start.size() + 12 &&
             std::all_of(name.begin() + long(start.size()), name.end(),
                         [](char c) { return std::isdigit(c) || std::islower(c); });
    });
    if (found == names.end()) {
      return ::testing::AssertionFailure() << "no temporary file " << start << "...";
    }
    names.erase(found);
  }
  if (names != expected) {
    std::string listed;
    for (const std::string& name : names) {
      listed += name + " ";
    }
    return ::testing::AssertionFailure() << "names: " << listed;
  }
  return ::testing::AssertionSuccess();
}

// In a child process: 4 KB written to `path` under a file-size limit of 1000 bytes. 0 when both
// the write and the finish fail, with their reasons on standard error.
int write_past_the_file_size_limit(const std::string& path, Temporary temporary) {
  const rlimit limit{.rlim_cur = 1000, .rlim_max = RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &limit);
  const std::string big(4096, 'x');
  sim::WholeFile file(temporary);
  if (!file.begin(path.c_str())) {
    return 10;
  }
  const bool written = file.write(big.data(), big.size());
  const int write_error = errno;
  const bool finished = file.finish();
  const int finish_error = errno;
  std::fprintf(stderr, "%s %s", std::strerror(write_error), std::strerror(finish_error));
  return !written && !finished ? 0 : 11;
}

// In a child process: standard output appended to `path`, and "/dev/stdout" written whole, then
// a line of the program's own. 0 when all went through.
int write_to_standard_output_appended_to(const std::string& path) {
  const int appended = open(path.c_str(), O_WRONLY | O_APPEND);
  if (appended < 0 || dup2(appended, STDOUT_FILENO) < 0) {
    return 10;
  }
  sim::WholeFile stream;
  const bool done = stream.begin("/dev/stdout") && stream.in_place() &&
                    stream.write("picture\n", 8) && stream.finish();
  const bool still_open = ::write(STDOUT_FILENO, "more\n", 5) == 5;
  return done && still_open ? 0 : 11;
}

TEST_F(WholeFileTest, AppearsOnlyWhenFinishedAndReplacesTheEarlierFile) {
  const std::string shot = path("shot.png");
  for (const Temporary temporary : both_temporaries) {
    SCOPED_TRACE(temporary_text(temporary));
    write(shot, "earlier picture");
    sim::WholeFile file(temporary);
    ASSERT_TRUE(file.begin(shot.c_str())) << std::strerror(errno);
    EXPECT_FALSE(file.in_place());
    // Without a name, or hidden from a plain listing beside the name.
    EXPECT_TRUE(are_with_temporary(names(), {"shot.png"}, temporary, "shot.png"));
    ASSERT_TRUE(file.write("new ", 4));
    ASSERT_TRUE(file.write("picture", 7));
    EXPECT_EQ(test_support::read_file(shot), "earlier picture");  // not until it is whole
    ASSERT_TRUE(file.finish()) << std::strerror(errno);
    EXPECT_EQ(test_support::read_file(shot), "new picture");
    EXPECT_EQ(names(), Names{"shot.png"});
  }
}

// A process that ends on the way, even by a signal that cannot be caught, leaves no part of the
// file where the file system makes files without a name.
TEST_F(WholeFileTest, AProcessKilledOnTheWayLeavesNothingBehind) {
  const std::string shot = path("shot.png");
  write(shot, "earlier picture");
  EXPECT_EXIT(
      {
        sim::WholeFile file;
        if (file.begin(shot.c_str()) && file.write("half a pic", 10)) {
          std::raise(SIGKILL);
        }
        std::_Exit(1);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(test_support::read_file(shot), "earlier picture");
  EXPECT_EQ(names(), Names{"shot.png"});
}

TEST_F(WholeFileTest, AbandonedLeavesTheEarlierFileAndNothingElse) {
  const std::string shot = path("shot.png");
  write(shot, "earlier picture");
  for (const Temporary temporary : both_temporaries) {
    SCOPED_TRACE(temporary_text(temporary));
    {
      sim::WholeFile file(temporary);
      ASSERT_TRUE(file.begin(shot.c_str()));
      ASSERT_TRUE(file.write("half a pic", 10));
    }  // gone without finish, as when the program stops on the way
    EXPECT_EQ(test_support::read_file(shot), "earlier picture");
    EXPECT_EQ(names(), Names{"shot.png"});

    sim::WholeFile file(temporary);
    ASSERT_TRUE(file.begin(path("new.png").c_str()));
    file.abandon();
    EXPECT_EQ(names(), Names{"shot.png"});
    EXPECT_FALSE(file.finish());
  }
}

// Past the file-size limit a write fails as on a full disk, without the signal that would end
// the process; the finish says so, and the earlier file stands as it was. The limit is set in a
// child process of its own.
TEST_F(WholeFileTest, AWriteThatFailsKeepsTheEarlierFileAndLeavesNoPartOne) {
  const std::string shot = path("shot.png");
  write(shot, "earlier picture");
  for (const Temporary temporary : both_temporaries) {
    SCOPED_TRACE(temporary_text(temporary));
    EXPECT_EXIT(std::_Exit(write_past_the_file_size_limit(shot, temporary)),
                ::testing::ExitedWithCode(0), "File too large File too large");
    EXPECT_EQ(test_support::read_file(shot), "earlier picture");
    EXPECT_EQ(names(), Names{"shot.png"});
  }
}

TEST_F(WholeFileTest, ThatCannotBeMadeSaysWhyAndLeavesNothing) {
  sim::WholeFile file;
  EXPECT_FALSE(file.begin(path("no-such-directory/shot.png").c_str()));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(file.begin(""));
  EXPECT_EQ(errno, ENOENT);
  // A name too long for any file system.
  const std::string too_long = path(std::string(PATH_MAX, 'n'));
  EXPECT_FALSE(file.begin(too_long.c_str()));
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(names(), Names{});
}

TEST_F(WholeFileTest, ANameAsLongAsAFileNameCanBeStillGetsItsTemporaryBesideIt) {
  const std::string longest(NAME_MAX, 'n');
  for (const Temporary temporary : both_temporaries) {
    SCOPED_TRACE(temporary_text(temporary));
    sim::WholeFile file(temporary);
    ASSERT_TRUE(file.begin(path(longest).c_str())) << std::strerror(errno);
    EXPECT_TRUE(are_with_temporary(names(), {}, temporary, "blitmark"));
    ASSERT_TRUE(file.write("picture", 7));
    ASSERT_TRUE(file.finish()) << std::strerror(errno);
    EXPECT_EQ(names(), Names{longest});
    fs::remove(path(longest));
  }
}

TEST_F(WholeFileTest, ReplacesWhatALinkNamesAndKeepsTheLinkAndThePermissions) {
  fs::create_directories(directory_ / "real");
  const std::string target = path("real/shot.png");
  write(target, "earlier picture");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  fs::create_symlink("real/shot.png", directory_ / "link.png");
  fs::create_symlink("real/new.png", directory_ / "dangling.png");

  for (const Temporary temporary : both_temporaries) {
    SCOPED_TRACE(temporary_text(temporary));
    sim::WholeFile file(temporary);
    for (const char* name : {"link.png", "dangling.png"}) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(file.begin(path(name).c_str())) << std::strerror(errno);
      // The temporary file is beside the file that the link names.
      EXPECT_EQ(names(), (Names{"dangling.png", "link.png", "real"}));
      ASSERT_TRUE(file.write("new picture", 11));
      ASSERT_TRUE(file.finish()) << std::strerror(errno);
      EXPECT_TRUE(fs::is_symlink(directory_ / name));
      EXPECT_EQ(test_support::read_file(path(name)), "new picture");
    }
    fs::remove(directory_ / "real/new.png");
  }
  struct stat replaced {};
  ASSERT_EQ(stat(target.c_str(), &replaced), 0);
  EXPECT_EQ(replaced.st_mode & 07777, 0640u);
  EXPECT_EQ(names(), (Names{"dangling.png", "link.png", "real"}));
}

// A file replaced keeps its permissions, never its setuid, setgid or sticky bit: written by root
// over a user's file of mode 6777, those would make a program of root's that anyone can run.
TEST_F(WholeFileTest, AReplacedFileKeepsItsPermissionsButNotItsSpecialBits) {
  const std::string shot = path("shot.png");
  for (const mode_t mode : {mode_t{06777}, mode_t{01750}, mode_t{04700}}) {
    SCOPED_TRACE(mode);
    write(shot, "earlier picture");
    ASSERT_EQ(chmod(shot.c_str(), mode), 0);
    struct stat earlier {};
    ASSERT_EQ(stat(shot.c_str(), &earlier), 0);
    ASSERT_NE(earlier.st_mode & 07000, 0u) << "the bits to drop were not set";
    sim::WholeFile file;
    ASSERT_TRUE(file.begin(shot.c_str())) << std::strerror(errno);
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_TRUE(file.finish()) << std::strerror(errno);
    struct stat replaced {};
    ASSERT_EQ(stat(shot.c_str(), &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 07777, mode & 0777);
  }
}

// The numbered names that the program makes up after the user's are its own: a link planted at
// one is replaced by the file, and the file it names is never written.
TEST_F(WholeFileTest, ANameTheProgramMadeIsNotFollowedThroughALink) {
  write(path("victim"), "not to be written");
  ASSERT_EQ(chmod(path("victim").c_str(), 0600), 0);
  for (const Temporary temporary : both_temporaries) {
    SCOPED_TRACE(temporary_text(temporary));
    fs::remove(directory_ / "shot-2.png");
    fs::create_symlink("victim", directory_ / "shot-2.png");
    sim::WholeFile file(temporary);
    ASSERT_TRUE(file.begin(path("shot-2.png").c_str(), sim::NameGiven::by_program))
        << std::strerror(errno);
    EXPECT_FALSE(file.in_place());
    ASSERT_TRUE(file.write("picture", 7));
    ASSERT_TRUE(file.finish()) << std::strerror(errno);
    EXPECT_FALSE(fs::is_symlink(directory_ / "shot-2.png"));
    EXPECT_EQ(test_support::read_file(path("shot-2.png")), "picture");
    EXPECT_EQ(test_support::read_file(path("victim")), "not to be written");
    struct stat made {};
    ASSERT_EQ(stat(path("shot-2.png").c_str(), &made), 0);
    EXPECT_NE(made.st_mode & 07777, 0777u) << "the link's permissions are no file's";
    EXPECT_EQ(names(), (Names{"shot-2.png", "victim"}));
  }
  // The same link at a name that the user gave is followed, as the user meant.
  fs::remove(directory_ / "shot-2.png");
  fs::create_symlink("victim", directory_ / "shot-2.png");
  sim::WholeFile file;
  ASSERT_TRUE(file.begin(path("shot-2.png").c_str(), sim::NameGiven::by_user));
  ASSERT_TRUE(file.write("picture", 7));
  ASSERT_TRUE(file.finish());
  EXPECT_TRUE(fs::is_symlink(directory_ / "shot-2.png"));
  EXPECT_EQ(test_support::read_file(path("victim")), "picture");
}

// A file of a name of its own takes only a name that nothing has, a link to nothing included, and
// can be tried at the next.
TEST_F(WholeFileTest, ANewFileTakesOnlyANameThatNothingHas) {
  write(path("shot-1.png"), "earlier picture");
  fs::create_symlink("victim", directory_ / "shot-2.png");
  for (const Temporary temporary : both_temporaries) {
    SCOPED_TRACE(temporary_text(temporary));
    fs::remove(directory_ / "shot-3.png");
    sim::WholeFile file(temporary);
    ASSERT_TRUE(file.begin_new(directory_.c_str())) << std::strerror(errno);
    ASSERT_TRUE(file.write("picture", 7));
    for (const char* taken : {"shot-1.png", "shot-2.png"}) {
      EXPECT_FALSE(file.finish_as_new(taken)) << taken;
      EXPECT_EQ(errno, EEXIST) << taken;
    }
    ASSERT_TRUE(file.finish_as_new("shot-3.png")) << std::strerror(errno);
    EXPECT_EQ(test_support::read_file(path("shot-1.png")), "earlier picture");
    EXPECT_EQ(test_support::read_file(path("shot-3.png")), "picture");
    EXPECT_FALSE(fs::exists(directory_ / "victim"));
    EXPECT_EQ(names(), (Names{"shot-1.png", "shot-2.png", "shot-3.png"}));
  }
}

TEST_F(WholeFileTest, TwoAtOnceOfOneNameDoNotMeetAndTheLastFinishedStays) {
  const std::string shot = path("shot.png");
  for (const Temporary temporary : both_temporaries) {
    SCOPED_TRACE(temporary_text(temporary));
    sim::WholeFile first(temporary);
    sim::WholeFile second(temporary);
    ASSERT_TRUE(first.begin(shot.c_str()));
    ASSERT_TRUE(second.begin(shot.c_str()));
    ASSERT_TRUE(second.write("second", 6));
    ASSERT_TRUE(first.write("first", 5));
    ASSERT_TRUE(second.finish());
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(test_support::read_file(shot), "first");
    EXPECT_EQ(names(), Names{"shot.png"});
  }
}

// A FIFO, or the program's own standard output, cannot be replaced: it is written where it is,
// and on standard output after what is already there.
TEST_F(WholeFileTest, AStreamIsWrittenInPlace) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  sim::WholeFile file;
  ASSERT_TRUE(file.begin(fifo.c_str())) << std::strerror(errno);
  EXPECT_TRUE(file.in_place());
  ASSERT_TRUE(file.write("picture", 7));
  ASSERT_TRUE(file.finish());
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 7);
  EXPECT_STREQ(got, "picture");
  close(reader);

  const std::string output = path("output");
  write(output, "earlier lines\n");
  EXPECT_EXIT(std::_Exit(write_to_standard_output_appended_to(output)),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(test_support::read_file(output), "earlier lines\npicture\nmore\n");
  EXPECT_EQ(names(), (Names{"fifo", "output"}));
}

}  // namespace

#pragma once

#include <string>
#include <vector>

// Where the machine finds the monitor's executable, and whether it may run it. The program runs
// the monitor with its own rights, root's too: a monitor that another user could have put in
// its place, or a link to another program, would run as this user. Only absolute paths are
// looked at, never PATH.
// Defined in a program built on the installed library (cmake/blitmark_monitor_place.cpp, which
// its CMake package and its pkg-config file compile into the program): the path of that file,
// in the folder of the monitor installed with the library. Null in the programs of this tree.
extern "C" [[gnu::weak]] const char* blitmark_installed_monitor_place();

namespace sim::monitor {

// What became of one candidate path.
struct Candidate {
  enum class Verdict {
    trusted,  // `resolved` is the program to run
    missing,  // nothing there: said by no one
    refused,  // `reason` says which name on the way could have been planted, and why
  };
  Verdict verdict = Verdict::missing;
  std::string resolved;  // the executable itself, every link on the way followed
  std::string reason;
};

// Follows `path` one name at a time, as the kernel would, every link on the way: each
// directory, each link itself and the executable at the end are to belong to root or this
// user, and the directories and the executable are to be writable by their owner alone (links
// have no modes of their own; their directory decides who can replace them). A sticky directory
// (/tmp) may be writable by others: no one else can replace the entries it holds.
Candidate judge(const std::string& path);

// The candidates in the order they are tried: beside the running program, as an installation
// lays them out (so that a tree installed with another prefix, or moved, starts its own), then
// beside the installed library that a program was built on (monitor_beside_library), then where
// the configured installation puts it, then where this build made it.
std::vector<std::string> monitor_candidates();

// The first candidate to trust. Each one refused on the way is said on standard error ("the
// monitor program <path> is refused: <reason>"), and the one taken after a refusal is said too
// ("... is started in its place"); "" when none can be.
std::string find_monitor_program();

// The monitor installed beside the library that the program was built on, wherever that
// installation is; "" for a program of this tree.
std::string monitor_beside_library();

// Where the monitor is installed, for the line that says none is: beside the installed library
// the program was built on, or where the configured installation puts it.
std::string installed_monitor_path();

}  // namespace sim::monitor

#pragma once

// DOS programs run in one DOSBox session, through scripts/dosbox-run: each run's command line is
// a line of its batch file, its standard output redirected to a file of its own, its ERRORLEVEL
// echoed after it. A run is judged by those files alone, never by DOSBox's exit status.

#include <string>
#include <vector>

struct DosRun {
  std::string output;    // the program's standard output, its CR LF line ends made LF
  int exit_status = -1;  // its ERRORLEVEL; -1 when the batch never reached its echo
};

class DosboxSession {
 public:
  // The session keeps its DOS folder in `folder` (made afresh), with the programs in it.
  DosboxSession(const std::string& folder, const std::vector<std::string>& programs);

  // A run of `program` (its DOS name, PROGRAM.EXE) with `arguments`; returns its index.
  int add_run(const std::string& program, const std::vector<std::string>& arguments);

  // Runs every run added in one DOSBox at `cycles` ("max" or a number), stopped after
  // `timeout_s` seconds.
  void run(const std::string& cycles, int timeout_s);

  DosRun result(int index) const;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::vector<std::string> programs_;
  std::vector<std::string> command_lines_;
};

// A DOS command line can carry `arguments` (at most 126 characters, nothing DOS would take for a
// redirection or a pipe).
bool fits_dos_command_line(const std::vector<std::string>& arguments);

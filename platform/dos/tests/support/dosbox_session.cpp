/*
 * Collects DOS command lines, hands them all to one call of the DOSBox runner script, and reads
 * each run's outcome back from files in the session's drive folder. The calls go in that order:
 * add_run for each program, then run, which blocks until the script ends, then result. The index
 * from add_run is what ties a command line to its files.
 */
#include "support/dosbox_session.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened reads as an empty string, which result takes as no status.
std::string read_whole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string without_carriage_returns(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF goes: "a\r\r\n" becomes "a\r\n".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      continue;
    result += text[i];
  }
  return result;
}

// The argument as COMMAND.COM passes it on: in double quotes when it holds blanks or is empty.
std::string dos_argument(const std::string& argument) {
  if (argument.empty() || argument.find_first_of(" \t") != std::string::npos) {
    std::string quoted = "\"";
    quoted += argument;
    quoted += '"';
    return quoted;
  }
  std::string doubled;
  for (const char c : argument) {
    doubled += c;
    if (c == '%')
      doubled += '%';  // a batch file's variables
  }
  return doubled;
}

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

bool fits_dos_command_line(const std::vector<std::string>& arguments) {
  std::size_t length = 0;
  for (const std::string& argument : arguments) {
    // A double quote is refused too, since dos_argument does not escape one inside its own quotes.
    if (argument.find_first_of("<>|\"") != std::string::npos)
      return false;
    // The 1 is the blank that add_run puts before each argument.
    length += 1 + dos_argument(argument).size();
  }
  return length <= 126;
}

DosboxSession::DosboxSession(const std::string& folder, const std::vector<std::string>& programs)
    : folder_(folder), programs_(programs) {}

int DosboxSession::add_run(const std::string& program, const std::vector<std::string>& arguments) {
  std::string line = program;
  for (const std::string& argument : arguments) {
    line += ' ';
    line += dos_argument(argument);
  }
  command_lines_.push_back(line);
  // Taken after the push, so the first run is 1 and its output is OUT1.TXT.
  return static_cast<int>(command_lines_.size());
}

void DosboxSession::run(const std::string& cycles, int timeout_s) {
  const std::string cycles_setting = cycles == "max" ? cycles : "fixed " + cycles;
  std::string command = shell_quoted(BLITMARK_DOSBOX_RUN);
  command += " --results ";
  command += shell_quoted(folder_);
  command += " --timeout ";
  command += std::to_string(timeout_s);
  command += " --set ";
  command += shell_quoted("cpu.cycles=" + cycles_setting);
  for (const std::string& program : programs_) {
    command += " --file ";
    command += shell_quoted(program);
  }
  command += " --";
  for (const std::string& line : command_lines_) {
    command += ' ';
    // Quoted whole, so that a program and its arguments reach the runner as one argument.
    command += shell_quoted(line);
  }
  // What the runner prints (each run's status and output) goes into the test's log.
  std::fflush(stdout);
  const int status = std::system(command.c_str());
  if (status != 0)
    std::fprintf(stderr, "%s: status %d\n", BLITMARK_DOSBOX_RUN, status);
}

DosRun DosboxSession::result(int index) const {
  DosRun run;
  const std::string drive = folder_ + "/drive/";
  const std::string number = std::to_string(index);
  run.output = without_carriage_returns(read_whole(drive + "OUT" + number + ".TXT"));
  const std::string status = read_whole(drive + "ST" + number + ".TXT");
  // atoi gives 0 for text without a number, which would pass for success; without a leading digit
  // the status stays -1.
  if (!status.empty() && status[0] >= '0' && status[0] <= '9')
    run.exit_status = std::atoi(status.c_str());
  return run;
}

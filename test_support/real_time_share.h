#pragma once

// The line a paced run ends with on standard error when the host held the machine back (a loaded
// host, as under a parallel test run, or what a test does to it): "blitmark: the simulated PC
// had <n>% of real time, held back <t> s by <cause>[, <t> s by <cause>][ and <t> s by <cause>];
// the figures are the simulated PC's".

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

struct RealTimeShare {
  int percent = 0;
  std::vector<std::pair<std::string, double>> causes = {};  // each cause and its seconds, as named
};

// What the line says, or nothing when `line` (without its line end) is not such a line.
std::optional<RealTimeShare> real_time_share(std::string_view line);

bool is_real_time_share(std::string_view line);

// `errors` without such lines; a terminal's lines, which end in "\r\n" too.
std::string without_real_time_share(const std::string& errors);

// The seconds that the line in `errors` says `cause` held the machine back; -1 when no line
// there names it.
double held_back_by(const std::string& errors, std::string_view cause);

}  // namespace test_support

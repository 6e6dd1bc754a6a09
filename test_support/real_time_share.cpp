#include "test_support/real_time_share.h"

#include <regex>

namespace test_support {
namespace {

constexpr std::string_view prefix = "blitmark: the simulated PC had ";
constexpr std::string_view suffix = "; the figures are the simulated PC's";

std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// Each line of `text`, with its line end.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

}  // namespace

std::optional<RealTimeShare> real_time_share(std::string_view line) {
  static const std::regex whole(
      "(\\d+)% of real time, held back ((?:\\d+(?:\\.\\d+)? s by [^,]+?)"
      "(?:(?:, | and )\\d+(?:\\.\\d+)? s by [^,]+?)*)");
  static const std::regex cause("(\\d+(?:\\.\\d+)?) s by (.+?)(?=, \\d| and \\d|$)");
  if (!line.starts_with(prefix) || !line.ends_with(suffix)) {
    return std::nullopt;
  }
  const std::string said(line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
  std::smatch parts;
  if (!std::regex_match(said, parts, whole)) {
    return std::nullopt;
  }
  RealTimeShare share{.percent = std::stoi(parts[1].str())};
  const std::string causes = parts[2].str();
  for (auto at = std::sregex_iterator(causes.begin(), causes.end(), cause);
       at != std::sregex_iterator(); ++at) {
    share.causes.emplace_back((*at)[2].str(), std::stod((*at)[1].str()));
  }
  return share;
}

bool is_real_time_share(std::string_view line) {
  return real_time_share(without_line_end(line)).has_value();
}

std::string without_real_time_share(const std::string& errors) {
  std::string kept;
  for (const std::string_view line : lines_of(errors)) {
    if (!is_real_time_share(line)) {
      kept += line;
    }
  }
  return kept;
}

double held_back_by(const std::string& errors, std::string_view cause) {
  for (const std::string_view line : lines_of(errors)) {
    if (const std::optional<RealTimeShare> share = real_time_share(without_line_end(line))) {
      for (const auto& [named, seconds] : share->causes) {
        if (named == cause) {
          return seconds;
        }
      }
    }
  }
  return -1;
}

}  // namespace test_support

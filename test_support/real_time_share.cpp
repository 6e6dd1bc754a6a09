/*
 * Parses the real-time report strictly from left to right: take and take_number shorten a view as
 * each piece matches, and a mismatch rejects the whole line. The functions that filter or search a
 * text split it into lines and put each through this same parser, with its line end taken off
 * first.
 */
#include "test_support/real_time_share.h"

#include <cctype>
#include <cstdlib>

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
    // Keeping the line ends means the pieces joined together give the text back byte for byte,
    // which without_real_time_share relies on.
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

// `word` at the start of `text`, taken off it.
bool take(std::string_view& text, std::string_view word) {
  // A failed match leaves `text` as it was, so a caller can try another word at the same place.
  if (!text.starts_with(word)) {
    return false;
  }
  text.remove_prefix(word.size());
  return true;
}

std::size_t digits_at(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
    ++end;
  }
  return end - at;
}

// A number at the start of `text` ("12", or with `fraction` "1.5" too), taken off it.
bool take_number(std::string_view& text, double& value, bool fraction) {
  std::size_t length = digits_at(text, 0);
  if (length == 0) {
    return false;
  }
  // The point counts only with a digit after it: "1.5 s" gives 1.5, while "1. s" gives 1 and
  // leaves ". s".
  if (fraction && length < text.size() && text[length] == '.' && digits_at(text, length + 1) > 0) {
    length += 1 + digits_at(text, length + 1);
  }
  // The copy ends exactly at the digits, so strtod gets a terminated string and cannot read on
  // into the text.
  value = std::strtod(std::string(text.substr(0, length)).c_str(), nullptr);
  text.remove_prefix(length);
  return true;
}

// Where the cause at the start of `text` ends: at ", " or " and " before the next cause's time,
// or at the end.
std::size_t next_cause(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const std::string_view separator : {std::string_view(", "), std::string_view(" and ")}) {
      const std::string_view rest = text.substr(at);
      // Asking for a digit lets a cause hold a separator itself: in "disk and sound, 1.5 s by
      // host" the result is 14, the comma, not the " and ".
      if (rest.starts_with(separator) && digits_at(rest, separator.size()) > 0) {
        return at;
      }
    }
  }
  return text.size();
}

}  // namespace

std::optional<RealTimeShare> real_time_share(std::string_view line) {
  if (!line.starts_with(prefix) || !line.ends_with(suffix)) {
    return std::nullopt;
  }
  // The lengths cannot make this negative: the suffix starts with ";", which the prefix does not
  // contain, so the two cannot overlap.
  std::string_view said = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
  RealTimeShare share;
  double percent = 0;
  if (!take_number(said, percent, false) || !take(said, "% of real time, held back ")) {
    return std::nullopt;
  }
  share.percent = static_cast<int>(percent);
  do {
    double seconds = 0;
    if (!take_number(said, seconds, true) || !take(said, " s by ")) {
      return std::nullopt;
    }
    const std::size_t end = next_cause(said);
    if (end == 0) {
      return std::nullopt;  // a time with no cause
    }
    share.causes.emplace_back(std::string(said.substr(0, end)), seconds);
    // What is left is now empty or starts with a separator, so the loop ends only with everything
    // parsed. "95% of real time, held back 1.5 s by host" gives percent 95 and one cause, "host"
    // with 1.5.
    said.remove_prefix(end);
  } while (take(said, ", ") || take(said, " and "));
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

// The first match counts; seconds from further lines or repeated causes are not added up.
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

/*
 * Turns a Recording into its text and back. format_recording groups neighbouring inputs of equal
 * time on one line, and parse_recording feeds each line to a Parser, which fills the Recording as
 * it goes and stops at the first error. The Parser enforces the order: header, both names, inputs
 * with times that never decrease, then the end. Whoever uses the result can rely on that order.
 */
#include "sim/recording/recording_file.h"

#include <algorithm>
#include <charconv>

namespace sim {
namespace {

constexpr std::string_view magic = "blitmark input recording";

std::string hex_byte(std::uint8_t byte) {
  constexpr char digits[] = "0123456789abcdef";
  // The high four bits pick the first digit and the low four the second: 0x39 gives '3' and '9'.
  return std::string{'0', 'x', digits[byte >> 4], digits[byte & 0xF]};
}

// The words of a line, split at single or repeated spaces and tabs.
std::vector<std::string_view> words_of(std::string_view line) {
  // The words are views into `line`, valid only as long as its text. No word is ever empty, so a
  // caller may take front() of one.
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) {
      break;
    }
    const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

// The whole word must be the number: "12ns" stops early, a number too large sets ec, and "-5" is
// refused.
bool parse_decimal(std::string_view word, Nanoseconds& value) {
  const char* end = word.data() + word.size();
  const auto result = std::from_chars(word.data(), end, value);
  return result.ec == std::errc{} && result.ptr == end && value >= 0;
}

bool parse_byte(std::string_view word, std::uint8_t& byte) {
  // Exactly four characters leave two digits, so the value fits a byte; "0x1" and "0x100" are both
  // refused.
  if (word.size() != 4 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) {
    return false;
  }
  unsigned value = 0;
  const char* end = word.data() + word.size();
  const auto result = std::from_chars(word.data() + 2, end, value, 16);
  byte = static_cast<std::uint8_t>(value);
  return result.ec == std::errc{} && result.ptr == end;
}

std::string quoted(std::string_view word) {
  std::string text(1, '"');
  text.append(word);
  text.push_back('"');
  return text;
}

// Takes the lines in order, one call of line each, then finish. After a failure the Recording may
// be partly filled and is not to be used.
class Parser {
 public:
  explicit Parser(Recording& recording) : recording_(recording) {}

  // False with `error` set for a line that is wrong.
  bool line(std::string_view text, std::string& error) {
    // Lets a file saved with CR LF line ends pass.
    if (!text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
    }
    // Counted before blank lines and comments are skipped, so the number in a message matches the
    // one an editor shows.
    ++number_;
    if (number_ == 1) {
      return header(text, error);
    }
    const std::vector<std::string_view> words = words_of(text);
    // Comes before the test of ended_, so blank lines and comments may follow the end line.
    if (words.empty() || words[0].front() == '#') {
      return true;
    }
    if (ended_) {
      return fail("a line after the end", error);
    }
    if (words[0] == "profile" || words[0] == "program") {
      return naming(words, error);
    }
    Nanoseconds time = 0;
    if (!parse_decimal(words[0], time) || words.size() < 2) {
      return fail(
          "not a machine time in nanoseconds and an input (key or end): " + std::string(text),
          error);
    }
    // Applies to the end line too, so a recording that parses has both names.
    if (recording_.profile.empty() || recording_.program.empty()) {
      return fail("an input before the profile and the program are named", error);
    }
    // Equal times pass. InputReplay::take looks only at the next input, so an earlier time further
    // down would be handed out late.
    if (time < last_time_) {
      return fail("its time comes before the time of the line above", error);
    }
    last_time_ = time;
    if (words[1] == "end") {
      if (words.size() != 2) {
        return fail("the end takes no bytes", error);
      }
      recording_.end = time;
      ended_ = true;
      return true;
    }
    if (words[1] != "key") {
      return fail("unknown input " + quoted(words[1]) + " (key or end)", error);
    }
    if (words.size() == 2) {
      return fail("a key line without bytes", error);
    }
    // "2000000000 key 0xe0 0x4d" becomes two inputs, both at 2000000000.
    for (std::size_t i = 2; i < words.size(); ++i) {
      std::uint8_t byte = 0;
      if (!parse_byte(words[i], byte)) {
        return fail(quoted(words[i]) + " is not a byte in hexadecimal (0x00 to 0xff)", error);
      }
      recording_.inputs.push_back({time, byte});
    }
    return true;
  }

  bool finish(std::string& error) const {
    // Only a text of no bytes gets here without a line; a lone newline already fails as a header.
    if (number_ == 0) {
      error = "an empty file, not an input recording";
      return false;
    }
    if (!ended_) {
      error = "it has no end line: the recording was cut short";
      return false;
    }
    return true;
  }

 private:
  bool header(std::string_view text, std::string& error) {
    const std::vector<std::string_view> words = words_of(text);
    int version = 0;
    const bool is_header =
        words.size() == 4 && words[0] == "blitmark" && words[1] == "input" &&
        words[2] == "recording" &&
        std::from_chars(words[3].data(), words[3].data() + words[3].size(), version).ptr ==
            words[3].data() + words[3].size();
    if (!is_header) {
      error = "not an input recording: its first line is not \"" + std::string(magic) + " " +
              std::to_string(Recording::format_version) + "\"";
      return false;
    }
    // Told apart from a wrong header, so that the message can name both formats.
    if (version != Recording::format_version) {
      error = "a recording of format " + std::to_string(version) + ", and this build reads " +
              std::to_string(Recording::format_version);
      return false;
    }
    return true;
  }

  bool naming(const std::vector<std::string_view>& words, std::string& error) {
    std::string& field = words[0] == "profile" ? recording_.profile : recording_.program;
    if (words.size() != 2) {
      return fail(std::string(words[0]) + " takes one name", error);
    }
    // A field that is not empty doubles as the mark that the name was already given.
    if (!field.empty() || !recording_.inputs.empty()) {
      return fail(std::string(words[0]) + " named twice, or after an input", error);
    }
    field = words[1];
    return true;
  }

  bool fail(const std::string& what, std::string& error) const {
    error = "line " + std::to_string(number_) + ": " + what;
    return false;
  }

  Recording& recording_;
  int number_ = 0;
  Nanoseconds last_time_ = 0;
  bool ended_ = false;
};

}  // namespace

std::string to_string(const RecordedInput& input) {
  return std::to_string(input.time) + " " + hex_byte(input.byte);
}

std::string format_recording(const Recording& recording) {
  std::string text = std::string(magic) + " " + std::to_string(Recording::format_version) + "\n";
  text += "profile " + recording.profile + "\n";
  text += "program " + recording.program + "\n";
  text += "# machine time in nanoseconds, then what the keyboard controller took at that time\n";
  // The newline goes before each new time but the first, because a line stays open until the time
  // changes; the last one is closed after the loop.
  for (std::size_t i = 0; i < recording.inputs.size(); ++i) {
    const RecordedInput& input = recording.inputs[i];
    const bool same_time = i > 0 && recording.inputs[i - 1].time == input.time;
    if (!same_time) {
      text.append(i > 0 ? "\n" : "").append(std::to_string(input.time)).append(" key");
    }
    text.append(" ").append(hex_byte(input.byte));
  }
  if (!recording.inputs.empty()) {
    text += "\n";
  }
  text += std::to_string(recording.end) + " end\n";
  return text;
}

bool parse_recording(std::string_view text, Recording& recording, std::string& error) {
  // Needed before parsing: naming takes a name left from earlier use for a second one.
  recording = Recording{};
  Parser parser(recording);
  std::size_t at = 0;
  while (at < text.size()) {
    // A last line without a newline is still read, and a final newline adds no empty line after
    // it.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (!parser.line(text.substr(at, end - at), error)) {
      return false;
    }
    at = end + 1;
  }
  return parser.finish(error);
}

}  // namespace sim

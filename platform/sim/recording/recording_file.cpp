/*
 * Turns a Recording into its text and back, the two directions kept in step so that names, bytes
 * and times survive the trip. Writing is one pass that gathers the bytes of one time on one line.
 * Reading cuts the text at newlines and feeds each line, in order, to a Parser, which fills the
 * caller's Recording as it goes and stops at the first wrong line; its finish then tells a
 * complete recording from one cut short. Text from the file passes through the quoting helpers
 * before it enters a message.
 */
#include "sim/recording/recording_file.h"

#include <algorithm>
#include <charconv>

#include "sim/host/quoted_text.h"

namespace sim {
namespace {

constexpr std::string_view magic = "blitmark input recording";

// Two digits even for small values, so 0x05 gives "0x05"; parse_byte requires that width and
// name_field cuts off the first two characters.
std::string hex_byte(std::uint8_t byte) {
  constexpr char digits[] = "0123456789abcdef";
  return std::string{'0', 'x', digits[byte >> 4], digits[byte & 0xF]};
}

// The words of a line, split at single or repeated spaces and tabs, taken one at a time: a line
// of a file can be as long as the file.
class Words {
 public:
  explicit Words(std::string_view line) : line_(line) {}

  // A word returned is never empty, so callers may look at its first character. It is a view into
  // the line and lives no longer than the line's text.
  bool next(std::string_view& word) {
    const std::size_t start = line_.find_first_not_of(" \t", at_);
    if (start == std::string_view::npos) {
      at_ = line_.size();
      return false;
    }
    const std::size_t end = std::min(line_.find_first_of(" \t", start), line_.size());
    word = line_.substr(start, end - start);
    at_ = end;
    return true;
  }
  // What is left of the line after the words taken, without the spaces before it.
  std::string_view rest() const {
    const std::size_t start = line_.find_first_not_of(" \t", at_);
    return start == std::string_view::npos ? std::string_view{} : line_.substr(start);
  }
  bool at_end() const { return rest().empty(); }

 private:
  std::string_view line_;
  std::size_t at_ = 0;
};

// Keeps signs out: from_chars would accept a leading minus for a signed time.
bool all_digits(std::string_view word) {
  return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}

// Exactly "0x" and two digits. from_chars knows no prefix, so it starts after it, and it must
// reach the end of the word: "0x4g" stops at the g and is refused.
bool parse_byte(std::string_view word, std::uint8_t& byte) {
  if (word.size() != 4 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) {
    return false;
  }
  unsigned value = 0;
  const char* end = word.data() + word.size();
  const auto result = std::from_chars(word.data() + 2, end, value, 16);
  byte = static_cast<std::uint8_t>(value);
  return result.ec == std::errc{} && result.ptr == end;
}

// What a message shows of the file's text: its controls and stray bytes escaped, cut after a
// few words, so that a file cannot act on the terminal or fill it.
using QuotedFileText = QuotedText<64>;

std::string shown(std::string_view text) {
  return QuotedFileText(text).c_str();
}

// A word of the file between double quotes, as the messages show one.
std::string quoted(std::string_view word) {
  const std::string text = shown(word);
  // Text that already begins with a quote is left alone, so that it does not get a second pair.
  return text.front() == '"' ? text : '"' + text + '"';
}

// A name as the file holds it: bare when it is one word of printable ASCII that does not begin
// with a quote, otherwise between double quotes with C escapes, so that any name (spaces, tabs,
// a newline, bytes of any value) is read back as it was.
std::string name_field(const std::string& name) {
  // A bare name may hold a backslash or a later quote, since parse_name undoes escapes only in a
  // name that begins with a quote.
  const bool bare =
      !name.empty() && name.front() != '"' &&
      std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
  if (bare) {
    return name;
  }
  std::string text(1, '"');
  for (const char c : name) {
    // A plain char may be signed, which would make bytes from 0x80 up negative and fail the test
    // against 0x7F.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text.append(1, '\\').append(1, c);
    } else if (c == '\t') {
      text.append("\\t");
    } else if (c == '\n') {
      text.append("\\n");
    } else if (byte < 0x20 || byte >= 0x7F) {
      // parse_name takes exactly two digits after \x, so byte 0x01 followed by the letter b,
      // written \x01b, is not read as one longer number.
      text.append("\\x").append(hex_byte(byte).substr(2));
    } else {
      text.push_back(c);
    }
  }
  text.push_back('"');
  return text;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Reads a name as name_field writes it, the rest of its line: false when it is not one.
bool parse_name(std::string_view field, std::string& name) {
  // An empty name is refused in either form, because the Parser takes an empty name to mean one
  // not given yet.
  name.clear();
  if (field.empty() || field.front() != '"') {
    if (field.find_first_of(" \t") != std::string_view::npos) {
      return false;
    }
    name = field;
    return !name.empty();
  }
  std::size_t at = 1;
  // Stops at the first quote that is not escaped, or at the end of the field. A missing closing
  // quote leaves `at` at the size, which fails the test after the loop.
  while (at < field.size() && field[at] != '"') {
    char c = field[at++];
    if (c == '\\') {
      if (at == field.size()) {
        return false;
      }
      const char escape = field[at++];
      constexpr std::string_view named = "abtnvfr";
      if (const std::size_t i = named.find(escape); i != std::string_view::npos) {
        // The letters stand in the order of their codes from 0x07 to 0x0D: n is at index 3, so it
        // gives 0x0A, the newline.
        c = static_cast<char>(0x07 + i);
      } else if (escape == '"' || escape == '\\') {
        c = escape;
      } else if (escape == 'x' && at + 2 <= field.size() && hex_digit(field[at]) >= 0 &&
                 hex_digit(field[at + 1]) >= 0) {
        // For \x4d this is 4 * 16 + 13 = 77, the letter M.
        c = static_cast<char>(hex_digit(field[at]) * 16 + hex_digit(field[at + 1]));
        at += 2;
      } else {
        return false;
      }
    }
    name.push_back(c);
  }
  // The closing quote, and nothing after it.
  return at + 1 == field.size() && !name.empty();
}

// Checks a recording one line at a time. It must be given an empty Recording, which has to outlive
// it: the names and inputs already stored there serve as state, beside the line count, the last
// time and whether the end was seen.
class Parser {
 public:
  explicit Parser(Recording& recording) : recording_(recording) {}

  // False with `error` set for a line that is wrong.
  bool line(std::string_view text, std::string& error) {
    // A file saved with CR LF line ends reads the same as one with LF alone.
    if (!text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
    }
    // Counted before any check, so blank lines and comments count too and a message gives the
    // number an editor shows.
    ++number_;
    // The header must be the very first line; not even a comment may come before it.
    if (number_ == 1) {
      return header(text, error);
    }
    Words words(text);
    std::string_view first;
    if (!words.next(first) || first.front() == '#') {
      return true;
    }
    // Tested after blank lines and comments are let through, so those may still follow the end
    // line.
    if (ended_) {
      return fail("a line after the end", error);
    }
    if (first == "profile" || first == "program") {
      // The rest of the line goes over unsplit, because a quoted name may contain spaces.
      return naming(first, words.rest(), error);
    }
    std::string_view input;
    if (!all_digits(first) || !words.next(input)) {
      return fail("not a machine time in nanoseconds and an input (key or end): " + shown(text),
                  error);
    }
    Nanoseconds time = 0;
    const auto parsed = std::from_chars(first.data(), first.data() + first.size(), time);
    // A number too big for the type leaves `time` at 0, so the error code has to be tested as well
    // as the limit.
    if (parsed.ec != std::errc{} || time > Recording::latest_time) {
      return fail("its time is past " + std::to_string(Recording::latest_time) +
                      " ns, the latest a recording holds",
                  error);
    }
    if (recording_.profile.empty() || recording_.program.empty()) {
      return fail("an input before the profile and the program are named", error);
    }
    // An equal time is allowed, so the bytes of one moment may be spread over several lines. The
    // end line passes here too and so cannot come before an input.
    if (time < last_time_) {
      return fail("its time comes before the time of the line above", error);
    }
    last_time_ = time;
    if (input == "end") {
      if (!words.at_end()) {
        return fail("the end takes no bytes", error);
      }
      recording_.end = time;
      ended_ = true;
      return true;
    }
    if (input != "key") {
      return fail("unknown input " + quoted(input) + " (key or end)", error);
    }
    if (words.at_end()) {
      return fail("a key line without bytes", error);
    }
    for (std::string_view word; words.next(word);) {
      std::uint8_t byte = 0;
      if (!parse_byte(word, byte)) {
        return fail(quoted(word) + " is not a byte in hexadecimal (0x00 to 0xff)", error);
      }
      // Tested before each byte is added, so exactly most_inputs bytes are accepted and the next
      // one is refused.
      if (recording_.inputs.size() == Recording::most_inputs) {
        return fail("more than " + std::to_string(Recording::most_inputs) +
                        " inputs, more than any recording holds",
                    error);
      }
      recording_.inputs.push_back({time, byte});
    }
    return true;
  }

  bool finish(std::string& error) const {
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
    Words words(text);
    std::string_view word[4];
    bool is_header = true;
    for (std::string_view& w : word) {
      // Once a word is missing, the && stops further reads and the rest of the array stays empty.
      is_header = is_header && words.next(w);
    }
    is_header = is_header && words.at_end() && word[0] == "blitmark" && word[1] == "input" &&
                word[2] == "recording" && all_digits(word[3]);
    if (!is_header) {
      error = "not an input recording: its first line is not \"" + std::string(magic) + " " +
              std::to_string(Recording::format_version) + "\"";
      return false;
    }
    // Compared as text, so a version number of any length needs no conversion, and "01" is not
    // format 1.
    if (word[3] != std::to_string(Recording::format_version)) {
      error = "a recording of format " + shown(word[3]) + ", and this build reads " +
              std::to_string(Recording::format_version);
      return false;
    }
    return true;
  }

  bool naming(std::string_view what, std::string_view field, std::string& error) {
    std::string& name = what == "profile" ? recording_.profile : recording_.program;
    std::string read;
    if (!parse_name(field, read)) {
      return fail(std::string(what) + " takes one name, bare or in double quotes", error);
    }
    if (!name.empty() || !recording_.inputs.empty()) {
      return fail(std::string(what) + " named twice, or after an input", error);
    }
    name = read;
    return true;
  }

  // Returns false so that a check can report and leave in one statement.
  bool fail(const std::string& what, std::string& error) const {
    error = "line " + std::to_string(number_) + ": " + what;
    return false;
  }

  Recording& recording_;
  std::size_t number_ = 0;
  Nanoseconds last_time_ = 0;
  bool ended_ = false;
};

}  // namespace

std::string format_recording(const Recording& recording) {
  std::string text = std::string(magic) + " " + std::to_string(Recording::format_version) + "\n";
  text += "profile " + name_field(recording.profile) + "\n";
  text += "program " + name_field(recording.program) + "\n";
  text += "# machine time in nanoseconds, then what the keyboard controller took at that time\n";
  for (std::size_t i = 0; i < recording.inputs.size(); ++i) {
    const RecordedInput& input = recording.inputs[i];
    const bool same_time = i > 0 && recording.inputs[i - 1].time == input.time;
    // Inputs 0xe0 and 0x4d, both at 2000000000, become "2000000000 key 0xe0 0x4d". A new time
    // first closes the line before it, which is why the last line gets its newline after the loop.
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
  // Clears what an earlier parse left. After a failure it holds whatever was read before the
  // error, so use it only on true.
  recording = Recording{};
  Parser parser(recording);
  std::size_t at = 0;
  while (at < text.size()) {
    // A last line without a newline runs to the end of the text, and a final newline does not
    // begin another line. Empty text never enters the loop and is refused by finish.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (!parser.line(text.substr(at, end - at), error)) {
      return false;
    }
    at = end + 1;
  }
  return parser.finish(error);
}

}  // namespace sim

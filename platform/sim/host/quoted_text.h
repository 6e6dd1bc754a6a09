#pragma once

#include <cstddef>
#include <string_view>

namespace sim {

// Text that came from outside the program (an environment variable's value, a file name) as a
// message on a terminal shows it. A text that prints as itself stands bare, as it was given.
// Any other is put between double quotes, with every byte that a terminal would act on instead
// of showing (C0 and C1 controls, DEL) and every byte outside a well-formed UTF-8 character
// written as a C escape (\a \b \t \n \v \f \r, otherwise \xHH), and the quote and the backslash
// as \" and \\: so an echoed value cannot ring the bell, move the cursor or recolour the
// terminal. So are an empty text and one with white space at either end, which would be lost
// bare. A text of more than `longest` characters is cut there, quoted, and "..." follows the
// closing quote.
//
// The result is built in the object itself, with no allocation: it serves on the way out of a
// process that has run out of memory.

// Writes the quoted `text` to `out` (which holds quoted_text_capacity(longest) bytes) with its
// terminating zero; returns its length.
std::size_t quote_text(const char* text, std::size_t longest, char* out) noexcept;
// The same for the `size` bytes at `text`, a zero among them shown as \x00: a file's text.
std::size_t quote_text(const char* text, std::size_t size, std::size_t longest, char* out) noexcept;

constexpr std::size_t quoted_text_capacity(std::size_t longest) noexcept {
  // At most 8 bytes a character (a C1 control is two bytes, each escaped in 4), then the quotes,
  // the ellipsis and the zero.
  return longest * 8 + 2 + 3 + 1;
}

template <std::size_t Longest>
class QuotedText {
 public:
  explicit QuotedText(const char* text) noexcept { quote_text(text, Longest, text_); }
  explicit QuotedText(std::string_view text) noexcept {
    quote_text(text.data(), text.size(), Longest, text_);
  }
  const char* c_str() const noexcept { return text_; }

 private:
  char text_[quoted_text_capacity(Longest)];
};

// A value from the environment that names something (a machine profile, a display): a name is
// a few characters, so 64 show all of any that could be meant.
using QuotedName = QuotedText<64>;
// A file name from the environment: the paths that users give fit in full.
using QuotedPath = QuotedText<256>;

}  // namespace sim

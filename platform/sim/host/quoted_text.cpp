#include "sim/host/quoted_text.h"

#include <cstdint>
#include <cstring>

namespace sim {

namespace {

// One character of the text: `length` bytes, shown as they are or each as an escape.
struct Character {
  std::size_t length = 1;
  bool shown_as_is = true;
};

// The length of the well-formed UTF-8 sequence at `s` and its code point, or 0 when the bytes
// there are not one (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF,
// or cut short by the end of the text at `end`).
std::size_t utf8_sequence(const unsigned char* s, const unsigned char* end,
                          std::uint32_t& code_point) noexcept {
  const unsigned char lead = s[0];
  std::size_t length = 0;
  std::uint32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    least = 0x80;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    least = 0x800;
    code_point = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    least = 0x10000;
    code_point = lead & 0x07u;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - s) < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      return 0;
    }
    code_point = (code_point << 6) | (s[i] & 0x3Fu);
  }
  if (code_point < least || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return 0;
  }
  return length;
}

Character character_at(const unsigned char* s, const unsigned char* end) noexcept {
  const unsigned char byte = s[0];
  if (byte < 0x80) {
    return {1, byte >= 0x20 && byte != 0x7F};
  }
  std::uint32_t code_point = 0;
  const std::size_t length = utf8_sequence(s, end, code_point);
  if (length == 0) {
    return {1, false};
  }
  // The C1 controls, U+0080 to U+009F, act on a terminal as the C0 ones do.
  return {length, code_point > 0x9F};
}

bool is_space(unsigned char byte) noexcept {
  return byte == ' ';
}

// Whether the text stands bare: every character shown as it is, white space at neither end,
// not empty, not cut.
bool stands_bare(const unsigned char* text, const unsigned char* end,
                 std::size_t longest) noexcept {
  if (text == end || is_space(text[0])) {
    return false;
  }
  std::size_t characters = 0;
  unsigned char last = 0;
  for (const unsigned char* s = text; s != end;) {
    const Character c = character_at(s, end);
    if (!c.shown_as_is || ++characters > longest) {
      return false;
    }
    last = s[c.length - 1];
    s += c.length;
  }
  return !is_space(last);
}

char* put_escape(unsigned char byte, char* out) noexcept {
  constexpr char named[] = "abtnvfr";  // the C escapes of 0x07 to 0x0D
  *out++ = '\\';
  if (byte >= 0x07 && byte <= 0x0D) {
    *out++ = named[byte - 0x07];
    return out;
  }
  *out++ = 'x';
  *out++ = "0123456789abcdef"[byte >> 4];
  *out++ = "0123456789abcdef"[byte & 0x0F];
  return out;
}

}  // namespace

std::size_t quote_text(const char* text, std::size_t longest, char* out) noexcept {
  const char* const shown = text != nullptr ? text : "";
  return quote_text(shown, std::strlen(shown), longest, out);
}

std::size_t quote_text(const char* text, std::size_t size, std::size_t longest,
                       char* out) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* const end = s + size;
  char* const start = out;
  if (stands_bare(s, end, longest)) {
    while (s != end) {
      *out++ = static_cast<char>(*s++);
    }
    *out = '\0';
    return static_cast<std::size_t>(out - start);
  }
  *out++ = '"';
  std::size_t characters = 0;
  while (s != end && characters < longest) {
    const Character c = character_at(s, end);
    if (c.shown_as_is && (*s == '"' || *s == '\\')) {
      *out++ = '\\';
      *out++ = static_cast<char>(*s);
    } else {
      for (std::size_t i = 0; i < c.length; ++i) {
        if (c.shown_as_is) {
          *out++ = static_cast<char>(s[i]);
        } else {
          out = put_escape(s[i], out);
        }
      }
    }
    s += c.length;
    ++characters;
  }
  *out++ = '"';
  if (s != end) {
    for (int i = 0; i < 3; ++i) {
      *out++ = '.';
    }
  }
  *out = '\0';
  return static_cast<std::size_t>(out - start);
}

}  // namespace sim

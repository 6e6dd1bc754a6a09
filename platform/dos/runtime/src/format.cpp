/*
 * Expands a printf format into pieces of text and hands them to a writer callback, so one engine
 * serves both streams and buffers. format_text copies plain runs straight through; at a '%',
 * read_directive fills a Spec, the conversion's case takes its value from the same argument list,
 * and a put_ function breaks the value into prefix, digits and zero counts, which put_field lays
 * out to the width. Arguments must be read in order: '*' width, '*' precision, then the value.
 */
#include "format.h"

#include <cstdint>

#include "exact_decimal.h"

namespace dos_runtime {

namespace {

struct Spec {
  bool left = false;       // -
  bool plus = false;       // +
  bool space = false;      // ' '
  bool alternate = false;  // #
  bool zero = false;       // 0
  int width = 0;
  int precision = -1;  // -1: none given
  char length = 0;     // 'H' hh, 'h', 'l', 'L' ll or long double, 'j', 'z', 't'
  char conversion = 0;
};

// Counts the characters handed to the writer, whether or not the writer keeps them; this is how
// format_to_buffer can return the full length of a text it has cut short.
class Output {
 public:
  Output(TextWriter writer, void* context) : writer_(writer), context_(context) {}

  // An empty piece does not reach the writer, so a null pointer with size 0 is fine, as put_field
  // passes for an absent tail.
  void put(const char* text, std::size_t size) {
    if (size != 0) {
      writer_(context_, text, size);
      count_ += size;
    }
  }

  void repeat(char c, int times) {
    char block[16];
    for (char& cell : block) cell = c;
    while (times > 0) {
      const int piece = times < 16 ? times : 16;
      put(block, static_cast<std::size_t>(piece));
      times -= piece;
    }
  }

  int count() const { return static_cast<int>(count_); }

 private:
  TextWriter writer_;
  void* context_;
  std::size_t count_ = 0;
};

std::size_t text_length(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// A field: sign or prefix, zeros, body, padded to the width on the side the flags say.
void put_field(Output& out, const Spec& spec, const char* prefix, std::size_t prefix_size,
               int zeros, const char* body, std::size_t body_size, int trailing_zeros = 0,
               const char* tail = nullptr, std::size_t tail_size = 0) {
  // Padding goes to one of three places: spaces in front, zeros between prefix and digits, or
  // spaces at the end. Setting it to 0 after use keeps the last repeat silent. With %08.3f,
  // -3.14159 has the prefix "-" and the body "3.142", length 6, so two zeros follow the sign:
  // "-003.142".
  const int length = static_cast<int>(prefix_size + body_size + tail_size) + zeros + trailing_zeros;
  int padding = spec.width > length ? spec.width - length : 0;
  if (!spec.left && !spec.zero) {
    out.repeat(' ', padding);
    padding = 0;
  }
  out.put(prefix, prefix_size);
  if (!spec.left && spec.zero) {
    out.repeat('0', padding);
    padding = 0;
  }
  out.repeat('0', zeros);
  out.put(body, body_size);
  out.repeat('0', trailing_zeros);
  out.put(tail, tail_size);
  out.repeat(' ', padding);
}

void put_integer(Output& out, Spec spec, std::uintmax_t magnitude, bool negative) {
  const char conversion = spec.conversion;
  const bool is_signed = conversion == 'd' || conversion == 'i';
  const unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
  const char* digits = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";

  // Filled from the end, since division yields the lowest digit first. The longest case, a 64-bit
  // value in octal, takes 22 digits. The value 0 leaves no digits here; whether a "0" appears is
  // decided through `zeros`.
  char body[32];
  std::size_t size = 0;
  for (std::uintmax_t rest = magnitude; rest != 0; rest /= base) {
    body[sizeof body - 1 - size++] = digits[rest % base];
  }
  const char* text = body + sizeof body - size;

  int zeros = 0;
  // A precision is the least number of digits and turns the 0 flag off: %08.5d of 42 has two
  // digits and three zeros, after three spaces of padding. With precision 0, the value 0 prints no
  // digits.
  if (spec.precision >= 0) {
    spec.zero = false;
    zeros = spec.precision > static_cast<int>(size) ? spec.precision - static_cast<int>(size) : 0;
  } else if (size == 0) {
    zeros = 1;  // the value 0 with the default precision of 1
  }
  if (spec.left)
    spec.zero = false;

  char prefix[2];
  std::size_t prefix_size = 0;
  if (is_signed) {
    if (negative) {
      prefix[prefix_size++] = '-';
    } else if (spec.plus) {
      prefix[prefix_size++] = '+';
    } else if (spec.space) {
      prefix[prefix_size++] = ' ';
    }
  } else if (spec.alternate) {
    // Adds a 0 only when the precision has not already put one in front: %#o and %#.3o of 8 both
    // give "010". `size` is tested first because without digits `text` points past the end of the
    // array.
    if (base == 8 && zeros == 0 && (size == 0 || text[0] != '0')) {
      zeros = 1;  // the octal form starts with a 0
    } else if (base == 16 && magnitude != 0) {
      prefix[prefix_size++] = '0';
      prefix[prefix_size++] = conversion;
    }
  }
  put_field(out, spec, prefix, prefix_size, zeros, text, size);
}

void put_text(Output& out, Spec spec, const char* text) {
  if (text == nullptr) {
    // glibc's way with a null string: "(null)" when the precision leaves room for it.
    text = spec.precision < 0 || spec.precision >= 6 ? "(null)" : "";
  }
  std::size_t size = 0;
  // The count stops at the precision before looking at the next character, so a string of at least
  // that length needs no terminating zero.
  if (spec.precision >= 0) {
    while (size < static_cast<std::size_t>(spec.precision) && text[size] != '\0') ++size;
  } else {
    size = text_length(text);
  }
  spec.zero = false;
  put_field(out, spec, nullptr, 0, 0, text, size);
}

void put_character(Output& out, Spec spec, char c) {
  spec.zero = false;
  put_field(out, spec, nullptr, 0, 0, &c, 1);
}

void put_pointer(Output& out, Spec spec, const void* pointer) {
  if (pointer == nullptr) {
    // A small precision would otherwise cut "(nil)" short in put_text.
    spec.precision = -1;
    put_text(out, spec, "(nil)");
    return;
  }
  spec.conversion = 'x';
  spec.alternate = true;
  put_integer(out, spec, reinterpret_cast<std::uintptr_t>(pointer), false);
}

void put_floating(Output& out, Spec spec, double value) {
  const char conversion = spec.conversion;
  const bool upper = conversion == 'F' || conversion == 'E' || conversion == 'G';
  const ExactDecimal decimal(value);

  char sign[1];
  std::size_t sign_size = 0;
  if (decimal.negative()) {
    sign[sign_size++] = '-';
  } else if (spec.plus) {
    sign[sign_size++] = '+';
  } else if (spec.space) {
    sign[sign_size++] = ' ';
  }
  if (spec.left)
    spec.zero = false;

  if (!decimal.finite()) {
    // Zeros in front of a word make no sense, so %06f of infinity gives three spaces and "inf".
    spec.zero = false;
    const char* word = decimal.is_nan() ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    put_field(out, spec, sign, sign_size, 0, word, 3);
    return;
  }

  const int precision = spec.precision < 0 ? 6 : spec.precision;
  DecimalText text;
  bool strip_zeros = false;
  if (conversion == 'f' || conversion == 'F') {
    decimal.fixed(precision, spec.alternate, text);
  } else if (conversion == 'e' || conversion == 'E') {
    decimal.scientific(precision, spec.alternate, upper, text);
  } else {
    // %g: the style by the exponent that %e of the same precision would show.
    const int significant = precision == 0 ? 1 : precision;
    // The exponent is taken after rounding, which can carry into a new digit: 999999.9 at six
    // significant digits becomes 1.00000e+06, so %g writes "1e+06". For 0.0001 the exponent is -4,
    // so fixed gets 6 - 1 + 4 = 9 decimals, and stripping the zeros leaves "0.0001".
    const int exponent = decimal.rounded_exponent(significant);
    if (exponent < significant && exponent >= -4) {
      decimal.fixed(significant - 1 - exponent, spec.alternate, text);
    } else {
      decimal.scientific(significant - 1, spec.alternate, upper, text);
    }
    strip_zeros = !spec.alternate;
  }
  if (strip_zeros)
    text.strip_fraction_zeros();
  put_field(out, spec, sign, sign_size, 0, text.mantissa(), text.mantissa_size(),
            text.trailing_zeros(), text.exponent(), text.exponent_size());
}

// Digits beyond the cap are read but dropped, so the result stays at or below 999999999 and cannot
// overflow an int. No digits give 0, which is why "%.f" means precision 0.
const char* read_number(const char* p, int& number) {
  number = 0;
  while (*p >= '0' && *p <= '9') {
    if (number < 100000000)
      number = number * 10 + (*p - '0');
    ++p;
  }
  return p;
}

// The directive after its '%': flags, width, precision and length into `spec`, the widths and
// precisions given as '*' taken from the arguments. Returns where the conversion character is.
const char* read_directive(const char* p, std::va_list* args, Spec& spec) {
  for (;; ++p) {
    if (*p == '-') {
      spec.left = true;
    } else if (*p == '+') {
      spec.plus = true;
    } else if (*p == ' ') {
      spec.space = true;
    } else if (*p == '#') {
      spec.alternate = true;
    } else if (*p == '0') {
      spec.zero = true;
    } else {
      break;
    }
  }
  if (*p == '*') {
    spec.width = va_arg(*args, int);
    // A negative '*' width stands for the - flag and the absolute value: -6 works like "%-6d".
    if (spec.width < 0) {
      spec.left = true;
      spec.width = -spec.width;
    }
    ++p;
  } else {
    p = read_number(p, spec.width);
  }
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      spec.precision = va_arg(*args, int);
      if (spec.precision < 0)
        spec.precision = -1;
      ++p;
    } else {
      p = read_number(p, spec.precision);
    }
  }
  if (*p == 'h') {
    spec.length = p[1] == 'h' ? 'H' : 'h';
    p += p[1] == 'h' ? 2 : 1;
  } else if (*p == 'l') {
    spec.length = p[1] == 'l' ? 'L' : 'l';
    p += p[1] == 'l' ? 2 : 1;
  } else if (*p == 'L' || *p == 'j' || *p == 'z' || *p == 't') {
    spec.length = *p == 'L' ? 'L' : *p;
    ++p;
  }
  // This is the terminating zero when the format ends inside the directive; the caller has to
  // check for that before stepping past it.
  spec.conversion = *p;
  return p;
}

// The argument of %d and %i, of the type the length names.
std::intmax_t signed_argument(char length, std::va_list* args) {
  // Types narrower than int arrive promoted to int, so they are read as int and cut down
  // afterwards: %hhd of 300 prints 44.
  switch (length) {
    case 'L':
      return va_arg(*args, long long);
    case 'l':
      return va_arg(*args, long);
    case 'j':
      return va_arg(*args, std::intmax_t);
    case 'z':
    case 't':
      return va_arg(*args, std::ptrdiff_t);
    case 'h':
      return static_cast<short>(va_arg(*args, int));
    case 'H':
      return static_cast<signed char>(va_arg(*args, int));
    default:
      return va_arg(*args, int);
  }
}

// The argument of %u, %o, %x and %X, of the type the length names.
std::uintmax_t unsigned_argument(char length, std::va_list* args) {
  switch (length) {
    case 'L':
      return va_arg(*args, unsigned long long);
    case 'l':
      return va_arg(*args, unsigned long);
    case 'j':
      return va_arg(*args, std::uintmax_t);
    case 'z':
    case 't':
      return va_arg(*args, std::size_t);
    case 'h':
      return static_cast<unsigned short>(va_arg(*args, unsigned));
    case 'H':
      return static_cast<unsigned char>(va_arg(*args, unsigned));
    default:
      return va_arg(*args, unsigned);
  }
}

}  // namespace

int format_text(TextWriter writer, void* context, const char* format, std::va_list arguments) {
  Output out(writer, context);
  std::va_list args;
  // The helpers advance the list through its address. Where va_list is an array type, a parameter
  // of that type is really a pointer and its address has the wrong type; the copy is a proper
  // va_list.
  va_copy(args, arguments);
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      const char* start = p;
      while (*p != '\0' && *p != '%') ++p;
      out.put(start, static_cast<std::size_t>(p - start));
      continue;
    }
    const char* directive = p;
    Spec spec;
    p = read_directive(p + 1, &args, spec);
    switch (spec.conversion) {
      case 'd':
      case 'i': {
        const std::intmax_t value = signed_argument(spec.length, &args);
        const bool negative = value < 0;
        // Negating in the unsigned type keeps the lowest value right: -2^63 has no positive
        // counterpart in the signed type, but becomes 2^63 here.
        const std::uintmax_t magnitude =
            negative ? 0 - static_cast<std::uintmax_t>(value) : static_cast<std::uintmax_t>(value);
        put_integer(out, spec, magnitude, negative);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        put_integer(out, spec, unsigned_argument(spec.length, &args), false);
        break;
      case 'c':
        put_character(out, spec, static_cast<char>(va_arg(args, int)));
        break;
      case 's':
        put_text(out, spec, va_arg(args, const char*));
        break;
      case 'p':
        put_pointer(out, spec, va_arg(args, const void*));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
        if (spec.length == 'L') {
          put_floating(out, spec, static_cast<double>(va_arg(args, long double)));
        } else {
          put_floating(out, spec, va_arg(args, double));
        }
        break;
      case '%':
        out.put("%", 1);
        break;
      default:
        // Unknown, or %n, which writes into memory the format names: written as it stands.
        if (*p == '\0') {
          // A '%' at the very end, as in "50%", is written and the function returns here, since
          // the step after the switch would go beyond the terminating zero.
          out.put(directive, static_cast<std::size_t>(p - directive));
          va_end(args);
          return out.count();
        }
        // The conversion character is included, so "%5y" comes out unchanged. No value is taken
        // from the arguments for it, though a '*' has already taken its own.
        out.put(directive, static_cast<std::size_t>(p + 1 - directive));
        break;
    }
    ++p;
  }
  va_end(args);
  return out.count();
}

namespace {

struct BufferTarget {
  char* buffer;
  std::size_t room;  // characters that still fit before the terminating zero
};

void write_to_buffer(void* context, const char* text, std::size_t size) {
  BufferTarget& target = *static_cast<BufferTarget*>(context);
  const std::size_t taken = size < target.room ? size : target.room;
  for (std::size_t i = 0; i < taken; ++i) target.buffer[i] = text[i];
  target.buffer += taken;
  target.room -= taken;
}

}  // namespace

int format_to_buffer(char* buffer, std::size_t size, const char* format, std::va_list arguments) {
  // One cell is kept back for the terminating zero. With size 4, "hello" leaves "hel" and a zero,
  // and 5 is returned. With size 0 nothing is written, so `buffer` may then be null.
  BufferTarget target{buffer, size == 0 ? 0 : size - 1};
  const int length = format_text(write_to_buffer, &target, format, arguments);
  if (size != 0)
    *target.buffer = '\0';
  return length;
}

}  // namespace dos_runtime

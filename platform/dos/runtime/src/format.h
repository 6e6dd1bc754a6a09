#pragma once

// The runtime's formatted output, apart from where the text goes: the printf family's engine.
// Portable C++ with no call into a C library, so that the host's tests can build it beside glibc
// and compare the two.
//
// Conversions: d i u o x X c s p f F e E g G and %%, with the flags - + space # 0, a width and a
// precision (digits or *), and the length modifiers hh h l ll j z t (L reads a long double and
// formats it as a double). Floating-point values are converted exactly, from their binary value,
// and rounded to nearest with ties to even, as glibc does in its default rounding mode. An
// unknown conversion, and %n, is written as it stands.

#include <cstdarg>
#include <cstddef>

namespace dos_runtime {

// Receives the text, piece by piece, in order.
using TextWriter = void (*)(void* context, const char* text, std::size_t size);

// Writes the formatted text and returns the number of characters it holds.
int format_text(TextWriter writer, void* context, const char* format, std::va_list arguments);

// vsnprintf's contract: at most size - 1 characters and a terminating zero (nothing when size
// is 0); returns the length of the whole text.
int format_to_buffer(char* buffer, std::size_t size, const char* format, std::va_list arguments);

}  // namespace dos_runtime

#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

// Builds a line of text without stdio or allocation, so that it works from an interrupt handler
// and on the way out of a failing process. Text beyond the capacity is dropped.
class LineWriter {
 public:
  LineWriter(char* line, std::size_t capacity) noexcept : line_(line), capacity_(capacity) {}

  LineWriter& text(const char* s) noexcept {
    while (*s != '\0') {
      put(*s++);
    }
    return *this;
  }
  LineWriter& decimal(std::uint64_t value) noexcept {
    char digits[20] = {};
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) {
      put(digits[--n]);
    }
    return *this;
  }
  LineWriter& signed_decimal(std::int64_t value) noexcept {
    if (value < 0) {
      put('-');
      return decimal(static_cast<std::uint64_t>(-(value + 1)) + 1);
    }
    return decimal(static_cast<std::uint64_t>(value));
  }
  // Lower-case hexadecimal with 0x, at least `min_digits` digits.
  LineWriter& hex(std::uint64_t value, int min_digits = 1) noexcept {
    char digits[16] = {};
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    while (n < min_digits) {
      digits[n++] = '0';
    }
    text("0x");
    while (n > 0) {
      put(digits[--n]);
    }
    return *this;
  }
  std::size_t length() const noexcept { return length_; }

 private:
  void put(char c) noexcept {
    if (length_ < capacity_) {
      line_[length_++] = c;
    }
  }

  char* line_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

}  // namespace sim

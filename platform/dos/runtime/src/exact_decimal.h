#pragma once

// A double's exact decimal value, and its text rounded to a number of decimals or of significant
// digits, to nearest with ties to even: what %f, %e and %g print. A double is m x 2^e exactly;
// its integer part and its binary fraction are held as big numbers, the digits of the one by
// division and of the other by multiplication by ten, so every digit is exact and the rounding
// looks at the whole remainder.

#include <cstddef>
#include <cstdint>

namespace dos_runtime {

// The text of a finite value without its sign: mantissa digits (with the point), zeros that
// follow them, and an exponent ("e+05") for the scientific style.
class DecimalText {
 public:
  const char* mantissa() const { return text_ + start_; }
  std::size_t mantissa_size() const { return size_; }
  int trailing_zeros() const { return trailing_zeros_; }
  const char* exponent() const { return exponent_; }
  std::size_t exponent_size() const { return exponent_size_; }

  // %g's removal of the zeros that end the fraction, and of the point when nothing follows it.
  void strip_fraction_zeros();

 private:
  friend class ExactDecimal;
  void clear() {
    start_ = 1;  // one cell in front for a carry out of the first digit
    size_ = 0;
    trailing_zeros_ = 0;
    exponent_size_ = 0;
  }
  void append(char c) { text_[start_ + size_++] = c; }
  bool round_up();  // true when the carry made a new first digit

  // 309 integer digits, the point and 1074 fraction digits at the most.
  char text_[1400];
  std::size_t start_ = 1;
  std::size_t size_ = 0;
  int trailing_zeros_ = 0;
  char exponent_[8] = {};
  std::size_t exponent_size_ = 0;
};

class ExactDecimal {
 public:
  explicit ExactDecimal(double value);

  bool negative() const { return negative_; }
  bool finite() const { return finite_; }
  bool is_nan() const { return nan_; }

  // [-]ddd.ddd with `decimals` digits after the point (the point only when there are some, or
  // with `point_always`).
  void fixed(int decimals, bool point_always, DecimalText& text) const;
  // d.ddde+XX with `decimals` digits after the point.
  void scientific(int decimals, bool point_always, bool upper, DecimalText& text) const;
  // The exponent that scientific() shows for `significant` digits.
  int rounded_exponent(int significant) const;

 private:
  // A number of up to 36 32-bit words, least significant first.
  struct Big {
    std::uint32_t words[36] = {};
    int used = 0;
    bool is_zero() const { return used == 0; }
    void trim() {
      while (used > 0 && words[used - 1] == 0) --used;
    }
  };

  // Digits of the integer part, most significant first; returns their count (0 for none).
  int integer_digits(char* digits) const;
  // The fraction multiplied by ten: returns the digit that passed the point.
  static int next_fraction_digit(Big& fraction, int bits);
  // The remaining fraction against one half: -1, 0 or 1.
  static int compare_with_half(const Big& fraction, int bits);
  // The digits of the scientific form: `count` significant digits in `text` (no point), the
  // decimal exponent of the first, after rounding.
  int significant_digits(int count, DecimalText& text) const;

  bool negative_ = false;
  bool finite_ = true;
  bool nan_ = false;
  Big integer_;
  Big fraction_;           // the fraction is fraction_ / 2^fraction_bits_
  int fraction_bits_ = 0;  // 0: no fraction
};

}  // namespace dos_runtime

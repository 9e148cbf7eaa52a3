#include "objlib/line_io.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace objlib {

namespace {

// The decimal exponent of the first nonzero digit of a number written with
// the given digit runs and exponent; only used to tell overflow from underflow.
std::int64_t decimal_magnitude(const char* int_begin, const char* int_end, const char* frac_begin,
                               const char* frac_end, std::int64_t written_exponent) {
  for (const char* p = int_begin; p != int_end; ++p)
    if (*p != '0') return (int_end - p - 1) + written_exponent;
  for (const char* p = frac_begin; p != frac_end; ++p)
    if (*p != '0') return -(p - frac_begin + 1) + written_exponent;
  return 0;
}

}  // namespace

const char* parse_float(const char* first, const char* last, float& value, const char* readable_end) noexcept {
  if (readable_end == nullptr || readable_end < last) readable_end = last;
  const char* p = first;
  bool negative = false;
  if (p != last && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* const unsigned_start = p;

  // All digits go into `mantissa`, which is exact while there are at most 19
  // of them; longer numbers take the exact conversion below.
  std::uint64_t mantissa = 0;
  const char* const int_begin = p;
  p = scan_digits(p, last, readable_end, mantissa);
  const char* const int_end = p;
  const char* frac_begin = p;
  const char* frac_end = p;
  if (p != last && *p == '.') {
    frac_begin = ++p;
    p = scan_digits(p, last, readable_end, mantissa);
    frac_end = p;
  }
  const auto fraction_digits = frac_end - frac_begin;
  const auto digit_count = (int_end - int_begin) + fraction_digits;
  if (digit_count == 0) return nullptr;
  std::int64_t written = 0;
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool exponent_negative = false;
    if (q != last && (*q == '+' || *q == '-')) exponent_negative = *q++ == '-';
    if (q == last || !is_ascii_digit(*q)) return nullptr;  // "1e", "1.5e+": no number at all
    for (; q != last && is_ascii_digit(*q); ++q)
      if (written < 1'000'000'000) written = written * 10 + (*q - '0');
    if (exponent_negative) written = -written;
    p = q;
  }
  const bool exact_mantissa = digit_count <= 19;
  const std::int64_t exponent = written - fraction_digits;

  if (exact_mantissa && mantissa == 0) {
    value = negative ? -0.0f : 0.0f;
    return p;
  }
  if (exact_mantissa) {
    // Both operands exact in float and one rounding: the nearest float.
    static constexpr float float_powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                             1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    if (mantissa <= (std::uint64_t{1} << 24) && exponent >= -10 && exponent <= 10) {
      float result = static_cast<float>(mantissa);
      result = exponent < 0 ? result / float_powers[-exponent] : result * float_powers[exponent];
      value = negative ? -result : result;
      return p;
    }
    // Exact operands in double give the nearest double; rounding that to float
    // is the nearest float too, unless the double lies exactly halfway between
    // two floats (low 29 of its 52 fraction bits are 1000...0). All results
    // here are normal floats, so the bit test holds.
    static constexpr double double_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (mantissa <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
      double result = static_cast<double>(mantissa);
      result = exponent < 0 ? result / double_powers[-exponent] : result * double_powers[exponent];
      const auto bits = std::bit_cast<std::uint64_t>(result);
      if ((bits & 0x1FFFFFFFu) != 0x10000000u) {
        const float rounded = static_cast<float>(result);
        value = negative ? -rounded : rounded;
        return p;
      }
    }
  }

  // Exact, locale-free conversion of the text already checked above.
  float result = 0;
  const auto [end, error] = std::from_chars(unsigned_start, p, result, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Either too large for a float (unreadable) or so small that it rounds to 0.
    if (decimal_magnitude(int_begin, int_end, frac_begin, frac_end, written) >= 0) return nullptr;
    result = 0.0f;
  } else if (error != std::errc() || end != p) {
    return nullptr;
  }
  value = negative ? -result : result;
  return p;
}

}  // namespace objlib

#pragma once
// The value readers that the MTL and OBJ readers share: the line cursor
// through which both read the values of one logical line (line_source_t
// hands out the lines).

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace objlib {

// Blanks are spaces and tabs.
constexpr bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

// The text without its leading and trailing blanks.
constexpr std::string_view trim_blanks(std::string_view text) noexcept {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Whitespace as a value read skips it: space, tab, CR, LF, vertical tab, form feed.
constexpr bool is_space(char c) noexcept {
  constexpr std::uint64_t spaces = (std::uint64_t{1} << ' ') | (std::uint64_t{1} << '\t') | (std::uint64_t{1} << '\n') |
                                   (std::uint64_t{1} << '\r') | (std::uint64_t{1} << '\v') | (std::uint64_t{1} << '\f');
  const auto code = static_cast<unsigned char>(c);
  return code <= ' ' && ((spaces >> code) & 1) != 0;
}

constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Reads the run of ASCII digits that starts at `p` and ends at or before
// `end`, and appends it to `value` (value * 10^n + digits; past 19 digits the
// value wraps and only the count is meaningful). Memory up to `readable_end`
// (at or after `end`) may be read, which lets it take eight bytes at a time.
// Returns the end of the run.
inline const char* scan_digits(const char* p, const char* end, const char* readable_end,
                               std::uint64_t& value) noexcept;

// Reads the values of one logical line, as formatted extraction from a stream
// over the line would: the first read that fails (at the end of the line or at
// text that is not a value) puts the cursor into a failed state, after which
// every read and consume fails and leaves its target unchanged, and peek sees
// nothing. The handlers of both readers rely on that.
class line_cursor_t {
 public:
  line_cursor_t() = default;
  // `readable_end`, when given, says that memory past the line is readable up
  // to there; what lies beyond the line is never taken as part of it.
  explicit line_cursor_t(std::string_view line, const char* readable_end = nullptr) noexcept
      : pos_(line.data()), end_(line.data() + line.size()),
        readable_end_(readable_end != nullptr ? readable_end : end_) {}

  [[nodiscard]] bool failed() const noexcept { return failed_; }
  [[nodiscard]] std::string_view rest() const noexcept {
    return failed_ ? std::string_view{} : std::string_view(pos_, static_cast<std::size_t>(end_ - pos_));
  }

  // The next character, or -1 when there is none (end of line or failed).
  [[nodiscard]] int peek() const noexcept {
    return failed_ || pos_ == end_ ? -1 : static_cast<unsigned char>(*pos_);
  }
  // Takes the next character, whatever it is.
  bool consume() noexcept {
    if (failed_ || pos_ == end_) return fail();
    ++pos_;
    return true;
  }
  // Spaces and tabs only.
  void skip_blanks() noexcept {
    if (failed_) return;
    while (pos_ != end_ && (*pos_ == ' ' || *pos_ == '\t')) ++pos_;
  }
  // The keyword at the start of a line: blanks skipped, then characters up
  // to a space, tab, LF, CR or the end. Exporters such as Meshlab write a tab
  // after the keyword ("newmtl<TAB>name"), so a tab ends a keyword as a space
  // does. Never fails.
  std::string_view read_token() noexcept;

  // A decimal number: optional sign, digits with an optional point (at least
  // one digit), optional exponent (e or E, optional sign, at least one digit).
  // Locale-independent; the value is the nearest float. A value too large for
  // a float cannot be read; one too small gives the nearest float (maybe 0).
  bool read_float(float& value) noexcept;
  // Optional sign and decimal digits; a value outside int32 cannot be read.
  bool read_int(std::int32_t& value) noexcept;
  // As strtoul: the magnitude must fit 32 bits and a minus negates it modulo 2^32.
  bool read_uint(std::uint32_t& value) noexcept;
  // Characters up to the next whitespace, after skipping whitespace.
  bool read_word(std::string_view& word) noexcept;
  bool read_word(std::string& word);

 private:
  bool fail() noexcept {
    failed_ = true;
    return false;
  }
  void skip_space() noexcept {
    while (pos_ != end_ && is_space(*pos_)) ++pos_;
  }

  // Reads digits as read_int and read_uint do; fails past `max_magnitude`.
  bool read_magnitude(std::uint64_t max_magnitude, bool& negative, std::uint64_t& magnitude) noexcept;

  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  const char* readable_end_ = nullptr;
  bool failed_ = false;
};

// The number syntax above, on [first, last). On success returns the end of
// the number and sets `value`; returns nullptr when no number can be read there.
// Memory up to `readable_end` (at or after `last`) may be read.
const char* parse_float(const char* first, const char* last, float& value,
                        const char* readable_end = nullptr) noexcept;

inline std::string_view line_cursor_t::read_token() noexcept {
  skip_blanks();
  if (failed_) return {};
  const char* start = pos_;
  while (pos_ != end_ && *pos_ != ' ' && *pos_ != '\t' && *pos_ != '\n' && *pos_ != '\r') ++pos_;
  return {start, static_cast<std::size_t>(pos_ - start)};
}

namespace detail {

// Leading ASCII digits of eight bytes (little-endian load), 0 to 8. A byte is
// a digit when it is 0x30..0x39, so x below is 0..9 for those; adding 0x76
// sets the top bit of every other byte. A carry out of a byte disturbs only
// bytes after the first non-digit, which do not count.
inline std::size_t leading_digits(std::uint64_t bytes) noexcept {
  const std::uint64_t x = bytes ^ 0x3030303030303030u;
  const std::uint64_t non_digits = ((x + 0x7676767676767676u) | x) & 0x8080808080808080u;
  return non_digits == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(non_digits)) >> 3;
}

// The value of the first `count` (1 to 8) digits of eight bytes: the digits
// moved to the top and read as one eight-digit number with leading zeros,
// by pairs, then fours, then all eight.
inline std::uint64_t digits_value(std::uint64_t bytes, std::size_t count) noexcept {
  std::uint64_t digits = (bytes - 0x3030303030303030u) << (8 * (8 - count));
  digits = digits * 10 + (digits >> 8);
  return (((digits & 0x000000FF000000FFu) * 0x000F424000000064u) +
          (((digits >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >> 32;
}

inline std::uint64_t load8(const char* p) noexcept {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

}  // namespace detail

// Always inlined: a vertex line's cursor then stays in registers across its
// values, which the compiler does not do for a call per value.
[[gnu::always_inline]] inline bool line_cursor_t::read_float(float& value) noexcept {
  if (failed_) return false;
  skip_space();
  if constexpr (std::endian::native == std::endian::little) {
    // The usual shape, such as -12.345678: at most seven digits on each side
    // of the point and no exponent, so the digits are exact in a double.
    // Anything else takes the general reader.
    const char* p = pos_;
    const bool negative = p != end_ && *p == '-';
    p += negative || (p != end_ && *p == '+');
    if (readable_end_ - p >= 17) {
      // The integer part is short as a rule: one or two digits are read
      // directly, more as one eight-digit word.
      const std::uint64_t head = detail::load8(p);
      const std::size_t int_digits = std::min(detail::leading_digits(head), static_cast<std::size_t>(end_ - p));
      std::uint64_t mantissa = int_digits == 0   ? 0
                               : int_digits == 1 ? static_cast<unsigned>(p[0] - '0')
                               : int_digits == 2 ? static_cast<unsigned>(p[0] - '0') * 10 + static_cast<unsigned>(p[1] - '0')
                                                 : detail::digits_value(head, int_digits);
      const char* q = p + int_digits;
      std::size_t frac_digits = 0;
      if (int_digits < 8) {
        if (q != end_ && *q == '.') {
          ++q;
          const std::uint64_t tail = detail::load8(q);
          frac_digits = std::min(detail::leading_digits(tail), static_cast<std::size_t>(end_ - q));
          if (frac_digits != 0) {
            static constexpr std::uint64_t powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
            mantissa = mantissa * powers[frac_digits] + detail::digits_value(tail, frac_digits);
          }
          q += frac_digits;
        }
        if (int_digits + frac_digits != 0 && frac_digits < 8 && (q == end_ || (*q != 'e' && *q != 'E'))) {
          // A multiply by the nearest double of 10^-k is within two units in
          // the last place of the exact quotient; rounding it to float gives
          // the nearest float unless it lies that close to a point halfway
          // between two floats (low 29 of its 52 fraction bits near 1 << 28).
          // Then the exact reader decides.
          static constexpr double scales[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};
          const double result = static_cast<double>(mantissa) * scales[frac_digits];
          const std::uint64_t low_bits = std::bit_cast<std::uint64_t>(result) & 0x1FFFFFFFu;
          if (low_bits - (0x10000000u - 4) > 8) {
            const float rounded = static_cast<float>(result);
            value = negative ? -rounded : rounded;
            pos_ = q;
            return true;
          }
        }
      }
    }
  }
  const char* next = parse_float(pos_, end_, value, readable_end_);
  if (next == nullptr) return fail();
  pos_ = next;
  return true;
}

inline bool line_cursor_t::read_magnitude(std::uint64_t max_magnitude, bool& negative,
                                          std::uint64_t& magnitude) noexcept {
  if (failed_) return false;
  skip_space();
  const char* p = pos_;
  negative = false;
  if (p != end_ && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* const digits = p;
  magnitude = 0;
  p = scan_digits(p, end_, readable_end_, magnitude);
  if (p == digits) return fail();
  if (p - digits > 10) {
    // Only leading zeros can keep so long a run within 32 bits.
    const char* significant = digits;
    while (significant != p && *significant == '0') ++significant;
    if (p - significant > 10) return fail();
    magnitude = 0;
    for (const char* d = significant; d != p; ++d) magnitude = magnitude * 10 + static_cast<unsigned>(*d - '0');
  }
  if (magnitude > max_magnitude) return fail();
  pos_ = p;
  return true;
}

// Always inlined too: it runs for every corner of every face, and the
// compiler's own choice flips with the size of the face reader around it.
[[gnu::always_inline]] inline bool line_cursor_t::read_int(std::int32_t& value) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    // The usual index: one to seven digits right here, which cannot overflow.
    if (!failed_ && readable_end_ - pos_ >= 8) {
      const std::uint64_t bytes = detail::load8(pos_);
      const std::size_t digits = std::min(detail::leading_digits(bytes), static_cast<std::size_t>(end_ - pos_));
      if (digits - 1 < 7) {
        value = static_cast<std::int32_t>(detail::digits_value(bytes, digits));
        pos_ += digits;
        return true;
      }
    }
  }
  bool negative = false;
  std::uint64_t magnitude = 0;
  // The magnitude may reach 2^31 for a negative value only.
  if (!read_magnitude(std::uint64_t{1} << 31, negative, magnitude)) return false;
  if (!negative && magnitude == std::uint64_t{1} << 31) return fail();
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<std::int32_t>(magnitude);
  return true;
}

inline bool line_cursor_t::read_uint(std::uint32_t& value) noexcept {
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (!read_magnitude(std::numeric_limits<std::uint32_t>::max(), negative, magnitude)) return false;
  const auto bits = static_cast<std::uint32_t>(magnitude);
  value = negative ? 0u - bits : bits;
  return true;
}

inline bool line_cursor_t::read_word(std::string_view& word) noexcept {
  if (failed_) return false;
  skip_space();
  if (pos_ == end_) return fail();
  const char* start = pos_;
  while (pos_ != end_ && !is_space(*pos_)) ++pos_;
  word = std::string_view(start, static_cast<std::size_t>(pos_ - start));
  return true;
}

inline bool line_cursor_t::read_word(std::string& word) {
  std::string_view view;
  if (!read_word(view)) return false;
  word.assign(view);
  return true;
}

inline const char* scan_digits(const char* p, const char* end, const char* readable_end, std::uint64_t& value) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    static constexpr std::uint64_t powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    while (readable_end - p >= 8) {
      const std::uint64_t bytes = detail::load8(p);
      const std::size_t count = std::min(detail::leading_digits(bytes), static_cast<std::size_t>(end - p));
      if (count == 0) return p;
      value = value * powers[count] + detail::digits_value(bytes, count);
      p += count;
      if (count < 8) return p;
    }
  }
  while (p != end && is_ascii_digit(*p)) value = value * 10 + static_cast<unsigned>(*p++ - '0');
  return p;
}

}  // namespace objlib

#pragma once
// The line and keyword readers that the MTL and OBJ readers share, and the
// line cursor through which both read the values of one logical line.

#include <cstdint>
#include <limits>
#include <iosfwd>
#include <string>
#include <string_view>

namespace objlib {

// Reads one logical line. Characters up to the next LF are the line; the LF is
// consumed and not stored, nor is one CR directly before it. At end of input
// whatever was read is the line. While the line ends in a backslash, the
// backslash is removed and the next physical line appended, with nothing in
// between; at end of input that piece is empty, so a last line loses all its
// trailing backslashes. A lone CR is an ordinary character.
void read_logical_line(std::istream& in, std::string& line);

// Consumes spaces and tabs, and nothing else.
void skip_blanks(std::istream& in);

// Reads the keyword at the start of a line: skip_blanks, then characters up to
// a space, LF, CR or the end. A tab does not end a keyword, so a keyword
// followed by a tab runs together with what follows it.
void read_token(std::istream& in, std::string& token);

// Whitespace as a value read skips it: space, tab, CR, LF, vertical tab, form feed.
constexpr bool is_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

constexpr bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Reads the values of one logical line, as formatted extraction from a stream
// over the line would: the first read that fails (at the end of the line or at
// text that is not a value) puts the cursor into a failed state, after which
// every read and consume fails and leaves its target unchanged, and peek sees
// nothing. The handlers of both readers rely on that.
class line_cursor_t {
 public:
  line_cursor_t() = default;
  explicit line_cursor_t(std::string_view line) noexcept
      : pos_(line.data()), end_(line.data() + line.size()) {}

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
  // As read_token on a stream; never fails.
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

  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  bool failed_ = false;
};

// The number syntax above, on [first, last). On success returns the end of
// the number and sets `value`; returns nullptr when no number can be read there.
const char* parse_float(const char* first, const char* last, float& value) noexcept;

inline std::string_view line_cursor_t::read_token() noexcept {
  skip_blanks();
  if (failed_) return {};
  const char* start = pos_;
  while (pos_ != end_ && *pos_ != ' ' && *pos_ != '\n' && *pos_ != '\r') ++pos_;
  return {start, static_cast<std::size_t>(pos_ - start)};
}

inline bool line_cursor_t::read_float(float& value) noexcept {
  if (failed_) return false;
  skip_space();
  const char* next = parse_float(pos_, end_, value);
  if (next == nullptr) return fail();
  pos_ = next;
  return true;
}

inline bool line_cursor_t::read_int(std::int32_t& value) noexcept {
  if (failed_) return false;
  skip_space();
  const char* p = pos_;
  bool negative = false;
  if (p != end_ && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end_ || !is_ascii_digit(*p)) return fail();
  // The magnitude may reach 2^31 for a negative value.
  constexpr std::uint64_t limit = std::uint64_t{1} << 31;
  std::uint64_t magnitude = 0;
  do {
    magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
    if (magnitude > limit) return fail();
    ++p;
  } while (p != end_ && is_ascii_digit(*p));
  if (!negative && magnitude == limit) return fail();
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<std::int32_t>(magnitude);
  pos_ = p;
  return true;
}

inline bool line_cursor_t::read_uint(std::uint32_t& value) noexcept {
  if (failed_) return false;
  skip_space();
  const char* p = pos_;
  bool negative = false;
  if (p != end_ && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end_ || !is_ascii_digit(*p)) return fail();
  constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t magnitude = 0;
  do {
    magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
    if (magnitude > limit) return fail();
    ++p;
  } while (p != end_ && is_ascii_digit(*p));
  const auto bits = static_cast<std::uint32_t>(magnitude);
  value = negative ? 0u - bits : bits;
  pos_ = p;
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

}  // namespace objlib

/*
 * Checks how text is cut into logical lines and how a cursor then reads tokens, words and numbers
 * from one line. Most tests run a table of texts and compare the result, what is left over and, on
 * failure, that the target kept its old value. Float reading is also run on random and
 * near-halfway decimals, with strtof as the reference. Two helpers carry the set-up: one collects
 * the lines of a text at a chosen block size, the other places a number in front of readable
 * digits that are not part of its line.
 */
#include "objlib/line_io.hpp"
#include "objlib/line_source.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace objlib {
namespace {

using namespace std::string_literals;

// The end is tested before each read, yet empty input must still give one empty line, so a source
// may report its end only once a read has run into it. That is also why "a\n" style input yields a
// last empty line, while "x\\\n" yields just "x": there the joined read has already reached the
// end.
std::vector<std::string> logical_lines(const std::string& text, std::size_t block_size) {
  std::istringstream in(text);
  line_source_t source(in, block_size);
  std::vector<std::string> lines;
  while (!source.at_end()) lines.emplace_back(source.read_logical_line());
  return lines;
}

struct line_case_t {
  std::string text;
  std::vector<std::string> lines;
};

// The case with a NUL needs its s suffix: a plain literal would become a string that stops at the
// NUL, and the rest of the text would go untested.
const std::vector<line_case_t>& line_cases() {
  static const std::vector<line_case_t> cases = {
      {"", {""}},
      {"\n", {"", ""}},
      {"abc", {"abc"}},
      {"a\nb\n", {"a", "b", ""}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\r\nb", {"a\r", "b"}},  // only the CR right before the LF goes
      {"a\rb\n", {"a\rb", ""}},    // a lone CR is part of the line
      {"a\r", {"a\r"}},            // at the end without LF the CR stays
      {"1 \\\n2 3\n", {"1 2 3", ""}},
      {"1\\\r\n2", {"12"}},        // CR LF joins as LF does
      {"a\\ \nb", {"a\\ ", "b"}},  // a backslash counts only right before the line end
      {"a\\\\\n\nb\n", {"ab", ""}},
      {"\\\n\\\nx", {"x"}},
      {"abc\\", {"abc"}},          // at the end of input every trailing backslash goes
      {"abc\\\\\\", {"abc"}},
      {"a\\\r", {"a\\\r"}},
      {"x\\\n", {"x"}},            // the joined piece runs into the end of input
      {"a\0b\nc"s, {"a\0b"s, "c"}},
  };
  return cases;
}

TEST(ReadLogicalLine, SplitsJoinsAndStripsAsTheLineRulesSay) {
  // The largest block holds each text whole. Blocks of one to three bytes put boundaries between a
  // backslash, its CR and its LF, so the result must not depend on where a block ends.
  for (const auto& c : line_cases())
    for (const std::size_t block : {std::size_t{1} << 20, std::size_t{1}, std::size_t{2}, std::size_t{3}})
      EXPECT_EQ(logical_lines(c.text, block), c.lines) << ::testing::PrintToString(c.text) << " block " << block;
}

// Each piece is four bytes, so a block of 64 holds 16 of them and the one joined line stretches
// over some 626 blocks.
TEST(ReadLogicalLine, TenThousandContinuationsMakeOneLine) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "1 \\\n";
  text += "2\n";
  const auto lines = logical_lines(text, 64);
  // The LF after the 2 opens an empty second line. This must stop the test on failure, since the
  // first line is indexed next.
  ASSERT_EQ(lines.size(), 2u);
  // Each of the 10000 pieces keeps its digit and its space, and the final 2 adds one character:
  // 20001.
  EXPECT_EQ(lines[0].size(), 10000u * 2 + 1);
}

struct token_case_t {
  std::string text;
  std::string token;
  int next;  // the character left after the token, -1 for none
};

// Blanks before the token are skipped, and the character that ends it stays unread. A vertical tab
// belongs to a token, whereas read_word ends a word at it.
TEST(ReadToken, StopsAtSpaceTabLfCr) {
  const token_case_t cases[] = {
      {"usemtl foo", "usemtl", ' '},
      {"  \t usemtl foo", "usemtl", ' '},
      {"usemtl\tfoo bar", "usemtl", '\t'},  // Meshlab writes a tab after the keyword
      {"Kd\r1", "Kd", '\r'},
      {"map_Kd\n", "map_Kd", '\n'},
      {"\v x", "\v", ' '},
      {"", "", -1},
      {"   ", "", -1},
  };
  for (const auto& c : cases) {
    line_cursor_t cursor(c.text);
    EXPECT_EQ(cursor.read_token(), c.token) << testing::PrintToString(c.text);
    EXPECT_EQ(cursor.peek(), c.next) << testing::PrintToString(c.text);
  }
}

// CR is not a blank here, though read_float does skip it, along with LF, vertical tab and form
// feed, in front of a number.
TEST(SkipBlanks, SkipsSpacesAndTabsOnly) {
  line_cursor_t cursor(" \t \r x");
  cursor.skip_blanks();
  EXPECT_EQ(cursor.peek(), '\r');
  line_cursor_t blank_only(" \t ");
  blank_only.skip_blanks();
  EXPECT_EQ(blank_only.peek(), -1);
}

struct float_case_t {
  std::string text;
  std::optional<float> value;  // nullopt: no number can be read
  std::string rest;            // what is left after a successful read
};

// A number ends at the first character that cannot continue it, so "0x1p3" gives 0 and leaves
// "x1p3". An exponent mark without digits is different: "1e" fails as a whole instead of giving 1.
// Too large a value fails, while too small a one succeeds as a zero that keeps its sign.
TEST(ReadFloat, AcceptsExactlyTheDecimalSyntax) {
  const float_case_t cases[] = {
      {"1", 1.0f, ""},
      {"-1.5 2", -1.5f, " 2"},
      {"+.5", 0.5f, ""},
      {"5.", 5.0f, ""},
      {"1e5", 1e5f, ""},
      {"1E-2", 0.01f, ""},
      {"2.5e+3x", 2500.0f, "x"},
      {" \t\r\n\v\f2", 2.0f, ""},
      {"1,5", 1.0f, ",5"},
      {"1.5.3", 1.5f, ".3"},
      {"0x1p3", 0.0f, "x1p3"},
      {"000000000000000000000000000001", 1.0f, ""},
      {"0.1", 0.1f, ""},
      {"-0", -0.0f, ""},
      {"16777217", 16777216.0f, ""},  // halfway: ties to even
      {"1.000000059604644775390625", 1.0f, ""},
      {"1.00000005960464477539062500001", std::nextafter(1.0f, 2.0f), ""},
      {"3.4028235e38", FLT_MAX, ""},
      {"1e-40", 1e-40f, ""},
      {"1.4e-45", std::numeric_limits<float>::denorm_min(), ""},
      {"7.1e-46", std::numeric_limits<float>::denorm_min(), ""},
      {"7e-46", 0.0f, ""},  // below half the smallest float: 0
      {"1e-50", 0.0f, ""},
      {"-1e-400", -0.0f, ""},
      {"0e999999999999", 0.0f, ""},
      {"123456789012345678901234567890e-20", 1234567890.12345678901234567890f, ""},
      {".", std::nullopt, ""},
      {"-", std::nullopt, ""},
      {"+-1", std::nullopt, ""},
      {"e5", std::nullopt, ""},
      {"1e", std::nullopt, ""},
      {"1.5e+", std::nullopt, ""},
      {"1e+x", std::nullopt, ""},
      {"inf", std::nullopt, ""},
      {"-INF", std::nullopt, ""},
      {"nan", std::nullopt, ""},
      {"infinity", std::nullopt, ""},
      {"3.4028236e38", std::nullopt, ""},  // rounds to infinity: too large
      {"1e39", std::nullopt, ""},
      {"-1e39", std::nullopt, ""},
      {"1e999999999999999999999", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"   ", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    line_cursor_t cursor(c.text);
    // No case expects 42, so finding it after a failed read shows that nothing was written.
    float value = 42.0f;
    const bool read = cursor.read_float(value);
    // Must end the test on a mismatch, because the expected value is dereferenced below whenever
    // the read succeeded.
    ASSERT_EQ(read, c.value.has_value()) << testing::PrintToString(c.text);
    if (read) {
      // Bits are compared because -0.0f == 0.0f holds, which would hide a lost sign in "-0" or
      // "-1e-400".
      EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(*c.value))
          << testing::PrintToString(c.text) << " gave " << value;
      EXPECT_EQ(cursor.rest(), c.rest) << testing::PrintToString(c.text);
    } else {
      EXPECT_EQ(value, 42.0f) << "a failed read must leave its target alone";
      EXPECT_TRUE(cursor.failed());
    }
  }
}

TEST(ReadFloat, MatchesCorrectlyRoundedConversionOnRandomNumbers) {
  std::mt19937_64 random(20261221);
  std::uniform_int_distribution<int> digit_count(1, 24), exponent(-48, 40), digit(0, 9), coin(0, 1);
  for (int i = 0; i < 200000; ++i) {
    std::string text = coin(random) ? "-" : "";
    const int digits = digit_count(random);
    // A position equal to the digit count is never reached by the loop, which gives numbers
    // without a point; position 0 gives forms such as ".5".
    const int point = std::uniform_int_distribution<int>(0, digits)(random);
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + digit(random));
    }
    if (coin(random)) text += "e" + std::to_string(exponent(random));
    const float expected = std::strtof(text.c_str(), nullptr);
    float value = 0;
    const char* end = parse_float(text.data(), text.data() + text.size(), value);
    // Where strtof overflows to infinity, parse_float must refuse the number by returning null.
    // Underflow is no failure and goes on to the bit comparison.
    if (std::isinf(expected)) {
      EXPECT_EQ(end, nullptr) << text;
      continue;
    }
    ASSERT_NE(end, nullptr) << text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(expected)) << text;
  }
}

TEST(ReadFloat, RoundsHalfwayCasesOfTheDoubleShortcutCorrectly) {
  // Decimal forms of values at and next to float midpoints, where rounding
  // twice (decimal to double to float) could go wrong.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const float low = std::uniform_real_distribution<float>(1e-3f, 1e6f)(random);
    // The sum is taken in double, where two neighbouring floats add and halve without rounding, so
    // this is the exact midpoint.
    const double midpoint = (static_cast<double>(low) + std::nextafter(low, INFINITY)) / 2;
    for (const double target : {midpoint, std::nextafter(midpoint, 0.0), std::nextafter(midpoint, INFINITY)}) {
      char text[64];
      // Seventeen digits identify a double but need not spell it exactly. The midpoint above 1.0f
      // prints as 1.0000000596046448, slightly more than its true 1.000000059604644775390625.
      // Correct rounding therefore goes up to the next float, but passing through double lands on
      // the midpoint again and then ties to even, giving 1.0f.
      std::snprintf(text, sizeof text, "%.17g", target);
      const float expected = std::strtof(text, nullptr);
      float value = 0;
      ASSERT_NE(parse_float(text, text + std::strlen(text), value), nullptr) << text;
      EXPECT_EQ(value, expected) << text;
    }
  }
}

// Reads `text` through a cursor whose line is followed by readable bytes that
// look like more digits, as the reader's lines are.
std::optional<float> cursor_float(const std::string& text) {
  // The view given to the cursor stops before these digits, and the second argument tells it how
  // far memory may be read. A reader that took them as part of the number would turn "12" into 121
  // or more.
  std::string padded = text + "123456789012345678901234";
  line_cursor_t cursor(std::string_view(padded.data(), text.size()), padded.data() + padded.size());
  float value = 0;
  if (!cursor.read_float(value)) return std::nullopt;
  // Callers must pass text that is a number from start to end, or nothing readable at all; a
  // partly read number is reported here.
  EXPECT_EQ(cursor.rest(), "") << text;
  return value;
}

TEST(ReadFloat, TheUsualShapeReadsAsCorrectlyRoundedConversionDoes) {
  std::mt19937_64 random(424242);
  std::uniform_int_distribution<int> digits(0, 7), digit(0, 9), coin(0, 3);
  for (int i = 0; i < 300000; ++i) {
    // The second draw happens only when the first gave no minus, so about 4 texts in 16 get a
    // minus, 3 a plus and 9 no sign.
    std::string text = coin(random) == 0 ? "-" : coin(random) == 0 ? "+" : "";
    const int int_digits = digits(random), frac_digits = digits(random);
    for (int d = 0; d < int_digits; ++d) text += static_cast<char>('0' + digit(random));
    if (frac_digits != 0 || coin(random) == 0) text += '.';
    for (int d = 0; d < frac_digits; ++d) text += static_cast<char>('0' + digit(random));
    const auto value = cursor_float(text);
    // Without a digit on either side of the point, what remains is "", a sign, a point or both,
    // and none of these is a number.
    if (int_digits + frac_digits == 0) {
      EXPECT_FALSE(value.has_value()) << text;
      continue;
    }
    ASSERT_TRUE(value.has_value()) << text;
    const float expected = std::strtof(text.c_str(), nullptr);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*value), std::bit_cast<std::uint32_t>(expected)) << text;
  }
}

TEST(ReadFloat, TheUsualShapeAtHalfwayPointsReadsAsCorrectlyRoundedConversionDoes) {
  // From 2^17 up, the points halfway between two floats are decimals with at
  // most seven fraction digits: exactly there, and one digit to either side,
  // a fast conversion could round the wrong way.
  std::mt19937 random(77);
  for (int i = 0; i < 100000; ++i) {
    // Floats from 2^17 lie 2^-6 apart, so a midpoint is a multiple of 2^-7 = 0.0078125, just seven
    // fraction digits. One binade lower would need eight, and "%.7f" would no longer print the
    // midpoint exactly.
    const int binade = std::uniform_int_distribution<int>(17, 23)(random);
    const float low = std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(random), binade);
    const double midpoint = (static_cast<double>(low) + std::nextafter(low, INFINITY)) / 2;
    // 1e-7 is one unit in the last printed digit. Doubles below 2^24 are spaced finely enough,
    // under 2e-9, for the step to survive the addition.
    for (const double offset : {0.0, 1e-7, -1e-7}) {
      char text[64];
      std::snprintf(text, sizeof text, "%.7f", midpoint + offset);
      const auto value = cursor_float(text);
      ASSERT_TRUE(value.has_value()) << text;
      EXPECT_EQ(*value, std::strtof(text, nullptr)) << text;
    }
  }
}

TEST(ReadFloat, TheUsualShapeNeverTakesWhatFollowsTheLine) {
  EXPECT_EQ(cursor_float("12"), 12.0f);
  EXPECT_EQ(cursor_float("-0.5"), -0.5f);
  EXPECT_EQ(cursor_float("1."), 1.0f);
  // Reading on past the line would find digits after the sign and wrongly succeed.
  EXPECT_EQ(cursor_float("-"), std::nullopt);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(*cursor_float("-0.000000")), std::bit_cast<std::uint32_t>(-0.0f));
}

TEST(ReadInt, ReadsInt32AndStopsBeforeWhatCannotContinueIt) {
  const struct {
    std::string text;
    std::optional<std::int32_t> value;
    std::string rest;
  } cases[] = {
      {"12", 12, ""},
      {"  -7/", -7, "/"},
      {"+3 4", 3, " 4"},
      {"2147483647", 2147483647, ""},
      {"-2147483648", INT32_MIN, ""},
      {"000000000000000000000042", 42, ""},
      {"5.7", 5, ".7"},
      {"2147483648", std::nullopt, ""},
      {"-2147483649", std::nullopt, ""},
      {"99999999999999999999", std::nullopt, ""},
      {"/3", std::nullopt, ""},
      {"- 1", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // Once on its own, once followed by readable digits that are not the line's.
    const std::string padded = c.text + "987654321987654321";
    // With a null end the cursor is told of no readable bytes after the line. In both runs "12"
    // must stay 12 and not become 129 from the 9 that follows.
    for (const char* readable_end : {static_cast<const char*>(nullptr), padded.data() + padded.size()}) {
      line_cursor_t cursor(std::string_view(padded.data(), c.text.size()), readable_end);
      std::int32_t value = 99;
      ASSERT_EQ(cursor.read_int(value), c.value.has_value()) << c.text;
      // One comparison covers both outcomes: the parsed number on success, the untouched 99 on
      // failure.
      EXPECT_EQ(value, c.value.value_or(99)) << c.text;
      if (c.value) {
        EXPECT_EQ(cursor.rest(), c.rest) << c.text;
      }
    }
  }
}

// A minus is applied modulo 2^32, so "-4294967295" gives 1. The digits themselves must fit 32 bits
// first, which is why "-4294967296" fails although it would wrap to 0.
TEST(ReadUint, WrapsAMinusAsTheCLibraryDoes) {
  const struct {
    std::string text;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"4294967295", 4294967295u}, {"-1", 4294967295u},       {"-4294967295", 1u},
      {"+5", 5u},                  {"0", 0u},                 {"4294967296", std::nullopt},
      {"-4294967296", std::nullopt}, {"off", std::nullopt},  {"", std::nullopt},
  };
  for (const auto& c : cases) {
    line_cursor_t cursor(c.text);
    std::uint32_t value = 99;
    ASSERT_EQ(cursor.read_uint(value), c.value.has_value()) << c.text;
    EXPECT_EQ(value, c.value.value_or(99)) << c.text;
  }
}

// Failure is sticky: once a read fails, later reads give nothing and leave their targets alone, so
// a caller can chain reads and check once at the end.
TEST(LineCursor, AFailedReadFailsEverythingAfterIt) {
  line_cursor_t cursor("abc 1 2");
  float value = 5;
  EXPECT_FALSE(cursor.read_float(value));
  std::string word = "kept";
  EXPECT_FALSE(cursor.read_word(word));
  EXPECT_EQ(word, "kept");
  EXPECT_EQ(cursor.peek(), -1);
  EXPECT_FALSE(cursor.consume());
  EXPECT_EQ(cursor.read_token(), "");
}

TEST(LineCursor, WordsEndAtAnyWhitespaceAndConsumeTakesAnything) {
  line_cursor_t cursor("a\tb\vc\fd\re");
  std::string_view word;
  std::vector<std::string> words;
  while (cursor.read_word(word)) words.emplace_back(word);
  EXPECT_EQ(words, (std::vector<std::string>{"a", "b", "c", "d", "e"}));

  // A new cursor is needed, as the loop above ended with a failed read and the old one would
  // refuse everything.
  line_cursor_t end_of_line("x");
  EXPECT_TRUE(end_of_line.consume());
  EXPECT_EQ(end_of_line.peek(), -1);
  EXPECT_FALSE(end_of_line.consume());
  // peek gives -1 both at the end of a line and after a failure, so failed() is what shows that
  // consuming past the end counts as a failed read.
  EXPECT_TRUE(end_of_line.failed());
}

}  // namespace
}  // namespace objlib

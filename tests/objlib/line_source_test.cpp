#include "objlib/line_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "objlib/line_io.hpp"

namespace objlib {
namespace {

struct line_record_t {
  std::string text;
  std::uint64_t position;
  std::uint64_t line_number;
  friend bool operator==(const line_record_t&, const line_record_t&) = default;
};

std::vector<line_record_t> block_lines(const std::string& text, std::size_t block_size,
                                      line_ends_t line_ends = line_ends_t::lf) {
  std::istringstream in(text);
  line_source_t source(in, block_size, line_ends);
  std::vector<line_record_t> lines;
  while (!source.at_end()) {
    const std::uint64_t position = source.position();
    const std::string line(source.read_logical_line());
    lines.push_back({line, position, source.line_number()});
  }
  return lines;
}

// The reference: the line rules done a character at a time, with positions
// and line numbers worked out from the text itself.
std::vector<line_record_t> stream_lines(const std::string& text, line_ends_t line_ends = line_ends_t::lf) {
  const bool cr_ends = line_ends == line_ends_t::cr;
  const auto is_line_end = [&](char c) { return c == '\n' || (cr_ends && c == '\r'); };
  std::vector<line_record_t> lines;
  std::size_t at = 0;
  // One physical line: up to its line end, without it; with LF line ends
  // also without one CR right before the LF.
  const auto physical = [&](std::string& line) {
    const std::size_t start = line.size();
    bool ended = true;
    for (;;) {
      if (at == text.size()) {
        ended = false;
        break;
      }
      const char c = text[at++];
      if (is_line_end(c)) break;
      line.push_back(c);
    }
    if (!cr_ends && ended && line.size() > start && line.back() == '\r') line.pop_back();
    return ended;
  };
  bool more = true;
  while (more) {
    const std::uint64_t position = at;
    const auto line_number =
        1 + static_cast<std::uint64_t>(std::count_if(text.begin(), text.begin() + static_cast<long>(at), is_line_end));
    std::string line;
    more = physical(line);
    while (!line.empty() && line.back() == '\\') {
      line.pop_back();
      if (more) more = physical(line);
    }
    lines.push_back({line, position, line_number});
  }
  return lines;
}

TEST(LineSource, AgreesWithTheStreamReaderAcrossEveryBlockEdge) {
  // Short texts over the characters that matter, read with blocks so small
  // that every line crosses block edges.
  std::mt19937 random(1234);
  const char alphabet[] = {'a', 'b', ' ', '\\', '\\', '\r', '\n', '\n', '\0'};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1), length(0, 40);
  for (int i = 0; i < 5000; ++i) {
    std::string text(length(random), ' ');
    for (char& c : text) c = alphabet[pick(random)];
    for (const line_ends_t line_ends : {line_ends_t::lf, line_ends_t::cr}) {
      const auto expected = stream_lines(text, line_ends);
      for (const std::size_t block : {1u, 2u, 3u, 7u, 64u}) {
        ASSERT_EQ(block_lines(text, block, line_ends), expected)
            << testing::PrintToString(text) << " block " << block << (line_ends == line_ends_t::cr ? " CR" : " LF");
      }
    }
  }
}

TEST(LineSource, EndsLinesAtEveryCrOnlyInATextOfLoneCrs) {
  const struct {
    const char* name;
    std::string text;
    line_ends_t line_ends;
    std::vector<line_record_t> lines;
  } cases[] = {
      {"a CR inside an LF line is a character", "a\rb\nc\r\n", line_ends_t::lf,
       {{"a\rb", 0, 1}, {"c", 4, 2}, {"", 7, 3}}},
      {"lone CRs", "a\rbc\r\rd", line_ends_t::cr, {{"a", 0, 1}, {"bc", 2, 2}, {"", 5, 3}, {"d", 6, 4}}},
      {"a later CR LF ends a line and an empty one", "a\rb\r\nc\n", line_ends_t::cr,
       {{"a", 0, 1}, {"b", 2, 2}, {"", 4, 3}, {"c", 5, 4}, {"", 7, 5}}},
      {"a continuation across a CR", "a \\\rb\rc", line_ends_t::cr, {{"a b", 0, 1}, {"c", 6, 3}}},
      {"a continuation before a CR LF joins the empty line", "a\\\r\nb", line_ends_t::cr,
       {{"a", 0, 1}, {"b", 4, 3}}},
  };
  for (const auto& c : cases) {
    for (const std::size_t block : {1u, 2u, 3u, 64u})
      EXPECT_EQ(block_lines(c.text, block, c.line_ends), c.lines) << c.name << " block " << block;
  }
}

TEST(LineSource, ReportsTheExtraPassAfterAFinalLf) {
  const auto lines = block_lines("v 1 2 3\nf 1\n", 4);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], (line_record_t{"", 12, 3}));
  EXPECT_EQ(block_lines("v 1", 4).size(), 1u);
}

TEST(LineSource, KeepsALineLongerThanManyBlocksWhole) {
  const std::string long_line(1 << 20, 'x');
  const auto lines = block_lines(long_line + "\nend", 4096);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, long_line);
  EXPECT_EQ(lines[1], (line_record_t{"end", long_line.size() + 1, 2}));
}

TEST(LineSource, CountsPhysicalLinesThroughContinuations) {
  const auto lines = block_lines("a \\\nb \\\r\nc\nd\n", 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (line_record_t{"a b c", 0, 1}));
  EXPECT_EQ(lines[1], (line_record_t{"d", 11, 4}));
  EXPECT_EQ(lines[2], (line_record_t{"", 13, 5}));
}

}  // namespace
}  // namespace objlib

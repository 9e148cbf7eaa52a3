/*
 * Checks the block-wise line reader against a second implementation of the same line rules, then
 * checks how a line too big for memory is reported. block_lines drives the reader and stream_lines
 * works the answer out from the text; both give records of text, position and line number that
 * compare with ==. The last test leaves a child process little address space and feeds it an
 * endless stream, through the line reader itself and then through the material and object readers,
 * so the message and line number are checked at each level.
 */
#include "objlib/line_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "objlib/line_io.hpp"
#include "objlib/mtl_reader.hpp"
#include "objlib/obj_reader.hpp"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_TEST_ADDRESS_SANITIZER 1
#endif
#endif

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
    // The position has to be taken before the read moves past the line, while line_number() is
    // asked afterwards and still names the physical line on which the line just read began.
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
    // The size test protects a CR that came from an earlier part of a continued line: for a, CR,
    // backslash, LF, LF the second physical line is empty, so the CR now at the back of the joined
    // text stays.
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
    // The joined text is tested again after each join: with two backslashes before the LF and an
    // empty line next, one backslash is dropped, nothing is added, and the other then continues
    // the line once more. A backslash at the very end of the text is just dropped.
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
  // Backslash and LF are listed twice to be drawn more often, and the fixed seed brings a failing
  // text up again on the next run. An array of single characters has no hidden terminator, so
  // sizeof minus 1 is its last valid index.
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

namespace objlib {
namespace {

// `head`, then `unit` again and again for ever: a stream that cannot seek.
class endless_buffer_t : public std::streambuf {
 public:
  endless_buffer_t(std::string head, const std::string& unit) : head_(std::move(head)) {
    while (block_.size() < (1u << 16)) block_ += unit;
    setg(head_.data(), head_.data(), head_.data() + head_.size());
  }

 protected:
  // Pointing back at the start of the same block repeats it without end, so end of file is never
  // returned. block_ holds whole units, which keeps the pattern unbroken where it wraps.
  int_type underflow() override {
    setg(block_.data(), block_.data(), block_.data() + block_.size());
    return traits_type::to_int_type(block_[0]);
  }

 private:
  std::string head_, block_;
};

#ifndef _WIN32
// Leaves the process `more` bytes of address space beyond what it has.
[[maybe_unused]] void limit_address_space(std::uint64_t more) {
  std::uint64_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlimit limit{};
  // The first number in statm is the process's size in pages. The hard limit drops with the soft
  // one and an unprivileged process cannot raise it again, so call this just in a child that is
  // about to exit.
  limit.rlim_cur = limit.rlim_max = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + more;
  ::setrlimit(RLIMIT_AS, &limit);
}
#endif

// Rounding down keeps "more than" true: one byte less than 1 GiB is about 1023.999 MiB and is
// given as 1023.9 MiB, not 1024.
TEST(LineTooLong, SaysTheSizeReadRoundedDownToATenth) {
  const struct {
    std::uint64_t bytes;
    const char* size;
  } cases[] = {
      {std::uint64_t{1} << 32, "4 GiB"},
      {std::uint64_t{5} << 29, "2.5 GiB"},
      {(std::uint64_t{1} << 30) - 1, "1023.9 MiB"},
      {(std::uint64_t{1} << 20) * 3 / 2, "1.5 MiB"},
      {1536, "1.5 KiB"},
      {1000, "1000 bytes"},
      {1, "1 byte"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(line_too_long_t(7, c.bytes).what(), "a line too long to read (more than " + std::string(c.size) + ")");
}

TEST(LineSourceDeathTest, ALineThatMemoryCannotHoldFailsNamingItsFileAndLine) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no limit on a process's address space (setrlimit) to make an allocation fail";
#elif defined(ORVANE_TEST_ADDRESS_SANITIZER)
  GTEST_SKIP() << "AddressSanitizer needs more address space than a limit leaves";
#else
  const std::string head = "newmtl m\nKd 1 1 1\n";
  // Runs `read` in a child with 128 MiB to spare, over `head` and then `unit`
  // for ever; the child prints what the reader threw.
  const auto run = [&](const std::string& unit, const std::function<std::string(std::istream&)>& read) {
    endless_buffer_t buffer(head, unit);
    std::istream in(&buffer);
    limit_address_space(std::uint64_t{128} << 20);
    std::fprintf(stderr, "<%s>", read(in).c_str());
    std::fflush(stderr);
    std::_Exit(0);
  };
  const auto lines = [](std::istream& in) {
    line_source_t source(in, 64);
    try {
      while (!source.at_end()) source.read_logical_line();
    } catch (const line_too_long_t& error) {
      return std::to_string(error.line()) + " " + error.what();
    }
    return std::string("read to the end");
  };
  const auto library = [](std::istream& in) {
    material_list_t materials;
    try {
      read_mtl(in, materials, nullptr, "lib.mtl");
    } catch (const library_error_t& error) {
      return std::string(error.what());
    }
    return std::string("read to the end");
  };
  const auto obj = [](std::istream& in) {
    scene_t scene;
    try {
      read_obj(in, scene);
    } catch (const parse_error_t& error) {
      return std::to_string(error.line()) + " " + error.what();
    }
    return std::string("read to the end");
  };
  // The size depends on how far the child got before an allocation failed, so the pattern leaves
  // the number open and fixes the unit.
  const std::string too_long = "a line too long to read \\(more than [0-9.]+ MiB\\)";
  EXPECT_EXIT(run("x", lines), testing::ExitedWithCode(0), "<3 " + too_long + ">");
  // Continued lines are joined in a copy, which fails in the same words.
  EXPECT_EXIT(run("x\\\n", lines), testing::ExitedWithCode(0), "<3 " + too_long + ">");
  EXPECT_EXIT(run("x", library), testing::ExitedWithCode(0), "<lib\\.mtl:3: " + too_long + ">");
  EXPECT_EXIT(run("x", obj), testing::ExitedWithCode(0), "<3 " + too_long + ">");
#endif
}

}  // namespace
}  // namespace objlib

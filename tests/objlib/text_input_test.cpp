// Text saved by Windows editors: "UTF-8 with BOM" and UTF-16 files read as
// the UTF-8 files they stand for; and text of old Mac editors, whose lines
// end in a CR alone.

#include "objlib/text_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "objlib/mtl_reader.hpp"
#include "tests/objlib/progress_recorder.hpp"
#include "tests/objlib/scene_text.hpp"

namespace objlib {
namespace {

using namespace std::string_literals;

// The text as UTF-16 with its byte-order mark (ASCII text only).
std::string utf16(std::string_view text, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE"s : "\xFE\xFF"s;
  for (const char c : text) {
    // Each character becomes one 16-bit unit whose high byte is zero: 'v' is 76 00 in little
    // endian and 00 76 in big endian. A UTF-8 sequence of several bytes would wrongly become
    // several units, hence the limit to ASCII.
    out.push_back(little_endian ? c : '\0');
    out.push_back(little_endian ? '\0' : c);
  }
  return out;
}

// The inputs have no byte-order mark; the caller states the order. The pair D83D DE42 gives
// 0x10000 + (0x3D << 10) + 0x242 = U+1F642. Each broken unit becomes one U+FFFD, and a good unit
// after a lone high surrogate is still kept, as the 'a' shows.
TEST(Utf16ToUtf8, ConvertsPairsAndReplacesWhatIsBroken) {
  const struct {
    std::string little_endian;
    std::string utf8;
  } cases[] = {
      {"a\0"s, "a"},
      {"\xE9\0"s, "\xC3\xA9"},                           // é
      {"\xAC\x20"s, "\xE2\x82\xAC"},                     // €
      {"\x3D\xD8\x42\xDE"s, "\xF0\x9F\x99\x82"},         // a surrogate pair
      {"\x3D\xD8" "a\0"s, "\xEF\xBF\xBD" "a"},           // a high surrogate alone
      {"\x42\xDE"s, "\xEF\xBF\xBD"},                     // a low surrogate alone
      {"\x3D\xD8"s, "\xEF\xBF\xBD"},                     // a high surrogate at the end
      {"a\0b"s, "a\xEF\xBF\xBD"},                        // an odd last byte
      {"\0\0"s, "\0"s},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_to_utf8(c.little_endian, true), c.utf8) << ::testing::PrintToString(c.little_endian);
    std::string big_endian = c.little_endian;
    // Swapping the bytes of each whole unit makes the big-endian form of the same case. The bound
    // leaves an odd last byte where it is, so it must be replaced in this order too.
    for (std::size_t i = 0; i + 1 < big_endian.size(); i += 2) std::swap(big_endian[i], big_endian[i + 1]);
    EXPECT_EQ(utf16_to_utf8(big_endian, false), c.utf8) << ::testing::PrintToString(c.little_endian);
  }
}

// The choice is made for the whole name, not byte by byte: a single stray E6 at the end makes the
// C3 A9 before it read as two characters, which come out as C3 83 C2 A9.
TEST(NameAsUtf8, KeepsUtf8AndReadsAnythingElseAsWindows1252) {
  const struct {
    std::string name;
    std::string utf8;
  } cases[] = {
      {"Wall-out", "Wall-out"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 already
      {"Terraind\xE6k", "Terraind\xC3\xA6k"},                    // a Danish architecture export
      {"\x80 \x9F \x8A", "\xE2\x82\xAC \xC5\xB8 \xC5\xA0"},          // € Ÿ Š
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // unassigned: C1 controls
      {"caf\xC3\xA9 \xE6", "caf\xC3\x83\xC2\xA9 \xC3\xA6"},         // not all UTF-8: all of it as 1252
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                              // an overlong form is no UTF-8
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_as_utf8(std::string_view(c.name)), c.utf8) << ::testing::PrintToString(c.name);
    std::string storage;
    // The overload that takes a storage string must give the same text as the one without it.
    EXPECT_EQ(name_as_utf8(c.name, storage), c.utf8) << ::testing::PrintToString(c.name);
    EXPECT_TRUE(is_valid_utf8(c.utf8));
  }
}

TEST(TextInput, EndsLinesAtLoneCrsWhenTheStartHasACrAndNoLf) {
  // The cases place an LF on either side of the window's edge: after a CR and window - 1 fillers
  // it sits at offset window, just outside; with window - 2 fillers it is the last byte inside.
  const std::size_t window = text_input_t::lone_cr_window;
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    std::string bytes;
    line_ends_t line_ends;
  } cases[] = {
      {"LF", "v 1 2 3\nv 4 5 6\n", line_ends_t::lf},
      {"CR LF", "v 1 2 3\r\nv 4 5 6\r\n", line_ends_t::lf},
      {"lone CRs", "v 1 2 3\rv 4 5 6\r", line_ends_t::cr},
      {"one CR, no line end after it", "v 1 2 3\rv 4 5 6", line_ends_t::cr},
      {"a CR inside an LF file", "v 1\r2 3\nv 4 5 6\n", line_ends_t::lf},
      {"no line end at all", "v 1 2 3", line_ends_t::lf},
      {"empty", "", line_ends_t::lf},
      {"an LF only past the window", "\r" + std::string(window - 1, '#') + "\n", line_ends_t::cr},
      {"an LF at the window's last byte", "\r" + std::string(window - 2, '#') + "\n", line_ends_t::lf},
      {"a CR only past the window", std::string(window, '#') + "\r", line_ends_t::lf},
      {"lone CRs after a BOM", bom + "v 1 2 3\r", line_ends_t::cr},
      // The window starts after the mark: this LF is its last byte.
      {"an LF at the window's end after a BOM", bom + "\r" + std::string(window - 2, '#') + "\n", line_ends_t::lf},
      {"lone CRs in UTF-16", utf16("v 1 2 3\rv 4 5 6\r", true), line_ends_t::cr},
      {"CR LF in UTF-16", utf16("v 1 2 3\r\n", false), line_ends_t::lf},
      // The window counts the text as UTF-8: this LF lies past 64 KiB of UTF-16.
      {"an LF in the window of the UTF-8 text", utf16("\r" + std::string(window / 2, '#') + "\n", true),
       line_ends_t::lf},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.bytes);
    // Constructing the input is enough to settle the line ends; nothing has to be read from it
    // first.
    const text_input_t text(in);
    EXPECT_EQ(text.line_ends(), c.line_ends) << c.name;
  }
}

TEST(ReadObj, ReadsAFileOfLoneCrsLineByLineAndNumbersItsLinesByThem) {
  // Lines 1 to 7, the last a long comment; past the text's first 64 KiB a
  // CR LF ends it and an empty line 8.
  const std::string text = "v 0 0 0\rv 1 0 0\rv 0 x 0\rusemtl red\r\\\rf 1 2 3\r" +
                           std::string(text_input_t::lone_cr_window, '#') + "\r\nf 1 2 9\r";
  // At a block size of 1, the backslash and its CR, and the CR and LF after the comment, fall into
  // different blocks; the result must not depend on that.
  for (const std::size_t block_size : test_support::block_sizes) {
    warning_list_t warnings;
    const auto scene = test_support::read_text(text, nullptr, {"m.obj", &warnings, {}, block_size});
    EXPECT_EQ(test_support::describe(scene.objects),
              "O(default_object) G(default_group) C(red,-1) F(1 2 3||) F(1 2 9||)")
        << "block " << block_size;
    // The line number in the warning shows that lone CRs are counted as line ends. The vertex
    // itself is kept, so later indices do not shift.
    EXPECT_EQ(warnings, (warning_list_t{"m.obj:3: 1 \"v\", \"vt\" or \"vn\" line has a number that cannot be read "
                                        "(this one); the value is read as 0"}))
        << "block " << block_size;
  }
  std::istringstream in(text);
  // Vertices are numbered from 1 here, while the faces below are numbered from 0.
  EXPECT_EQ(line_of_vertex(in, 2), 2u);
  const std::uint64_t faces[] = {1, 0};
  // The answers come in the order asked, not in file order. The stream was already used by the
  // call above, yet lines are still counted from the start of the text.
  EXPECT_EQ(lines_of_faces(in, faces), (std::vector<std::uint64_t>{9, 5}));
}

TEST(ReadObj, ReadsBomAndUtf16FilesAsTheUtf8TheyHold) {
  const std::string text = "usemtl caf\xC3\xA9\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const std::string ascii = "usemtl cafe\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  // Spelled out by hand because é is the single unit E9 00, which utf16() cannot make from its two
  // UTF-8 bytes. The literal is split before each digit 0, since \0 followed by that digit would
  // be read as one octal escape. It holds no face, so the expected tree ends at the chunk.
  const std::string utf16_cafe = "\xFF\xFE" "u\0s\0e\0m\0t\0l\0 \0c\0a\0f\0\xE9\0\n\0v\0 \0" "0\0 \0" "0\0 \0" "0\0\n\0"s;
  const struct {
    const char* name;
    std::string bytes;
    std::string tree;
    bool utf16;
  } cases[] = {
      {"UTF-8", text, "O(default_object) G(default_group) C(caf\xC3\xA9,-1) F(1 2 3||)", false},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + text, "O(default_object) G(default_group) C(caf\xC3\xA9,-1) F(1 2 3||)", false},
      {"UTF-16 LE", utf16(ascii, true), "O(default_object) G(default_group) C(cafe,-1) F(1 2 3||)", true},
      {"UTF-16 BE", utf16(ascii, false), "O(default_object) G(default_group) C(cafe,-1) F(1 2 3||)", true},
      {"UTF-16 LE, not ASCII", utf16_cafe, "O(default_object) G(default_group) C(caf\xC3\xA9,-1)", true},
      {"a BOM later is text", "v 0 0 0\n\xEF\xBB\xBFv 1 1 1\n", "", false},
      {"only a BOM", "\xEF\xBB\xBF", "", false},
  };
  for (const auto& c : cases) {
    warning_list_t warnings;
    const auto scene = test_support::read_text(c.bytes, nullptr, {"m.obj", &warnings});
    EXPECT_EQ(test_support::describe(scene.objects), c.tree) << c.name;
    // Searched for rather than compared with the whole list, so that other warnings do not matter;
    // it must be there for UTF-16 input and absent otherwise.
    EXPECT_EQ(std::find(warnings.begin(), warnings.end(), "m.obj: read as UTF-16 text") != warnings.end(), c.utf16)
        << c.name;
  }
}

TEST(ReadObj, ProgressCountsTheTextAfterTheMark) {
  // 2500 bytes of text with a line starting at 1000, behind each kind of mark.
  const std::string text = "#" + std::string(998, 'x') + "\nv 0 0 0\n" + std::string(1491, '#') + "\n";
  // The numbers below rest on this size: the vertex line starts after 1000 of 2500 bytes, which is
  // 40%.
  ASSERT_EQ(text.size(), 2500u);
  std::string lone_crs = text;
  // A one-for-one replacement keeps each offset, so the same percentages hold for lone CRs.
  std::replace(lone_crs.begin(), lone_crs.end(), '\n', '\r');
  // The UTF-16 forms take two bytes for each character plus the mark, yet must report the same
  // steps as the plain text.
  for (const std::string& bytes :
       {"\xEF\xBB\xBF" + text, utf16(text, true), utf16(text, false), lone_crs, "\xEF\xBB\xBF" + lone_crs}) {
    orvane::test_support::ProgressRecorder progress;
    const auto scene = test_support::read_text(bytes, &progress);
    EXPECT_EQ(scene.vertices.size(), 1u);
    EXPECT_EQ(progress.reports(), (std::vector<std::string>{"0% Parsing obj file...", "40% Parsing obj file...",
                                                            "100% Parsing obj file..."}));
  }
}

TEST(ReadMtl, ReadsBomAndUtf16Libraries) {
  const std::string text = "newmtl brick\nKd 1 0 0\n";
  for (const std::string& bytes : {"\xEF\xBB\xBF" + text, utf16(text, true), utf16(text, false)}) {
    material_list_t materials;
    warning_list_t warnings;
    std::istringstream in(bytes);
    read_mtl(in, materials, &warnings, "lib.mtl");
    // A mark left in the text would hide the newmtl keyword and leave no material; the test stops
    // here because the next lines index the first one.
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[0].name, "brick");
    EXPECT_EQ(materials[0].diffuse[1], 0.0f);
    // Only the UTF-8 form starts with EF; the two UTF-16 forms each give one warning.
    EXPECT_EQ(warnings.size(), bytes[0] == '\xEF' ? 0u : 1u);
  }
}

}  // namespace
}  // namespace objlib

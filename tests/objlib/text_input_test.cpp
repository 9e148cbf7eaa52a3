// Text saved by Windows editors: "UTF-8 with BOM" and UTF-16 files read as
// the UTF-8 files they stand for.

#include "objlib/text_input.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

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
    out.push_back(little_endian ? c : '\0');
    out.push_back(little_endian ? '\0' : c);
  }
  return out;
}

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
    for (std::size_t i = 0; i + 1 < big_endian.size(); i += 2) std::swap(big_endian[i], big_endian[i + 1]);
    EXPECT_EQ(utf16_to_utf8(big_endian, false), c.utf8) << ::testing::PrintToString(c.little_endian);
  }
}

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
    EXPECT_EQ(name_as_utf8(c.name, storage), c.utf8) << ::testing::PrintToString(c.name);
    EXPECT_TRUE(is_valid_utf8(c.utf8));
  }
}

TEST(ReadObj, ReadsBomAndUtf16FilesAsTheUtf8TheyHold) {
  const std::string text = "usemtl caf\xC3\xA9\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const std::string ascii = "usemtl cafe\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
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
    EXPECT_EQ(std::find(warnings.begin(), warnings.end(), "m.obj: read as UTF-16 text") != warnings.end(), c.utf16)
        << c.name;
  }
}

TEST(ReadObj, ProgressCountsTheTextAfterTheMark) {
  // 2500 bytes of text with a line starting at 1000, behind each kind of mark.
  const std::string text = "#" + std::string(998, 'x') + "\nv 0 0 0\n" + std::string(1491, '#') + "\n";
  ASSERT_EQ(text.size(), 2500u);
  for (const std::string& bytes : {"\xEF\xBB\xBF" + text, utf16(text, true), utf16(text, false)}) {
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
    ASSERT_EQ(materials.size(), 1u);
    EXPECT_EQ(materials[0].name, "brick");
    EXPECT_EQ(materials[0].diffuse[1], 0.0f);
    EXPECT_EQ(warnings.size(), bytes[0] == '\xEF' ? 0u : 1u);
  }
}

}  // namespace
}  // namespace objlib

#include "objlib/mtl_reader.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <sstream>
#include <string>

namespace objlib {
namespace {

std::string number(float value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// "name|r g b|texture|dissolve" per record, records separated by "; ".
std::string describe(const material_list_t& materials) {
  std::string out;
  for (const material_t& m : materials) {
    if (!out.empty()) out += "; ";
    out += m.name + "|" + number(m.diffuse[0]) + " " + number(m.diffuse[1]) + " " + number(m.diffuse[2]) + "|" +
           m.texture_path + "|" + number(m.dissolve);
  }
  return out;
}

std::string read(const std::string& text, material_list_t materials = {}) {
  std::istringstream in(text);
  read_mtl(in, materials);
  return describe(materials);
}

TEST(ReadMtl, ReadsTheFourKeywordsAndSkipsTheRest) {
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"all four", "newmtl brick\nKd 1 0.5 0\nd 0.25\nmap_Kd tex/brick.png\n", "brick|1 0.5 0|tex/brick.png|0.25"},
      {"defaults", "newmtl plain\n", "plain|1 1 1||1"},
      {"other statements", "# c\nnewmtl m\nKa 0 0 0\nNs 10\nillum 2\nmap_Ka a.png\nTr 0.5\n", "m|1 1 1||1"},
      {"two numbers", "newmtl m\nKd 0.1 0.2\n", "m|0.1 0.2 1||1"},
      {"second value not a number", "newmtl m\nKd 0.1 x 0.3\n", "m|0.1 1 1||1"},
      {"no value", "newmtl m\nKd\nd\nmap_Kd\n", "m|1 1 1||1"},
      {"indented", "  newmtl m\n\t Kd 0 0 0\n", "m|0 0 0||1"},
      {"tab after keyword", "newmtl m\nKd\t0 0 0\nd\t0.5\n", "m|1 1 1||1"},
      {"tab after newmtl", "newmtl\tm\n", ""},
      {"case matters", "newmtl m\nkd 0 0 0\nD 0.5\nMap_Kd a.png\n", "m|1 1 1||1"},
      {"longer keyword", "newmtl m\nmap_Kdx a.png\nKd2 0 0 0\n", "m|1 1 1||1"},
      {"no name", "newmtl\nnewmtl \n", "default_material|1 1 1||1; default_material|1 1 1||1"},
      {"words cut at blanks", "newmtl my mat\nmap_Kd my file.png\n", "my|1 1 1|my|1"},
      {"texture options", "newmtl m\nmap_Kd -o 0.1 diffuse.jpg\n", "m|1 1 1|-o|1"},
      {"same name twice", "newmtl m\nKd 0 0 0\nnewmtl m\n", "m|0 0 0||1; m|1 1 1||1"},
      {"continued line", "newmtl m\nKd 0.1 \\\n0.2 0.3\n", "m|0.1 0.2 0.3||1"},
      {"continued CR LF", "newmtl m\r\nKd 0.1 \\\r\n0.2 0.3\r\n", "m|0.1 0.2 0.3||1"},
      {"no final line end", "newmtl m\nd 0.5", "m|1 1 1||0.5"},
      {"blank lines", "\n   \n\t\nnewmtl m\n\n", "m|1 1 1||1"},
      {"before any newmtl", "Kd 0 0 0\nd 0.5\nmap_Kd a.png\nnewmtl m\n", "m|1 1 1||1"},
      {"outside 0 to 1", "newmtl m\nKd -1.5 2e1 1E-1\nd 3\n", "m|-1.5 20 0.1||3"},
      {"CR LF name", "newmtl m\r\nmap_Kd a.png\r\n", "m|1 1 1|a.png|1"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.name;
}

TEST(ReadMtl, JoinedValuesRunTogetherWithoutABlank) {
  // "0.1\\\n0.2" joins to "0.10.2": red reads 0.1, green reads .2.
  EXPECT_EQ(read("newmtl m\nKd 0.1\\\n0.2\n"), "m|0.1 0.2 1||1");
}

TEST(ReadMtl, PropertiesBeforeALibrarysFirstRecordChangeTheEarlierLibrarysLast) {
  material_list_t materials;
  std::istringstream first("newmtl a\nnewmtl b\n");
  read_mtl(first, materials);
  std::istringstream second("Kd 0 0 0\nnewmtl c\n");
  read_mtl(second, materials);
  EXPECT_EQ(describe(materials), "a|1 1 1||1; b|0 0 0||1; c|1 1 1||1");
}

TEST(ReadMtl, StopsQuietlyOnAStreamThatFails) {
  material_list_t materials;
  std::istringstream in("newmtl a\n");
  in.setstate(std::ios::badbit);
  read_mtl(in, materials);
  EXPECT_TRUE(materials.empty());
}

}  // namespace
}  // namespace objlib

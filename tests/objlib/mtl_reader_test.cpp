/*
 * Feeds short material libraries to read_mtl and compares the resulting records, flattened by
 * describe into one string, with the expected text. Most cases go through read, which is run at
 * several block sizes so that the result cannot depend on where a block ends. The option rules for
 * texture names are checked directly on texture_file_name, and the tests for warnings, for
 * libraries read one after another into one list and for failed streams call read_mtl themselves.
 */
#include "objlib/mtl_reader.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <sstream>
#include <string>
#include <vector>

namespace objlib {
namespace {

// to_chars writes the shortest text that reads back as the same float, so 0.1f becomes 0.1. It
// adds no terminator, which is why the string is built from the end pointer it returns.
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

// The list is taken by value, so records added here never reach the caller and the loops below
// start each block size from an empty list.
std::string read(const std::string& text, material_list_t materials = {}, std::size_t block_size = 0) {
  std::istringstream in(text);
  read_mtl(in, materials, nullptr, {}, block_size);
  return describe(materials);
}

// The usual block size, and tiny ones that put every line across a block's edge.
constexpr std::size_t block_sizes[] = {0, 1, 2, 3, 7, 64};

// A word that is not a number ends the reading of values: in "Kd 0.1 x 0.3" red becomes 0.1, then
// x stops the line and green and blue keep 1, although 0.3 follows. Properties before the first
// newmtl find no record to change and are lost. A CR inside an LF line is an ordinary character,
// so the second Kd in that case is part of the first one's line and has no effect.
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
      {"tab after keyword", "newmtl m\nKd\t0 0 0\nd\t0.5\nmap_Kd\ta.png\n", "m|0 0 0|a.png|0.5"},
      {"Meshlab library with tabs", "newmtl\tmaterial_0\nKd\t0.8 0.2 0.1\nmap_Kd\tmesh.png\n",
       "material_0|0.8 0.2 0.1|mesh.png|1"},
      {"case matters", "newmtl m\nkd 0 0 0\nD 0.5\nMap_Kd a.png\n", "m|1 1 1||1"},
      {"longer keyword", "newmtl m\nmap_Kdx a.png\nKd2 0 0 0\n", "m|1 1 1||1"},
      {"no name", "newmtl\nnewmtl \nnewmtl \t \n",
       "default_material|1 1 1||1; default_material|1 1 1||1; default_material|1 1 1||1"},
      {"names with blanks", "newmtl  my  mat \t\nmap_Kd my file.png \n", "my  mat|1 1 1|my file.png|1"},
      {"map_Kd without a name keeps the path", "newmtl m\nmap_Kd a.png\nmap_Kd \nmap_Kd -clamp on\n",
       "m|1 1 1|a.png|1"},
      {"same name twice", "newmtl m\nKd 0 0 0\nnewmtl m\n", "m|0 0 0||1; m|1 1 1||1"},
      {"continued line", "newmtl m\nKd 0.1 \\\n0.2 0.3\n", "m|0.1 0.2 0.3||1"},
      {"continued CR LF", "newmtl m\r\nKd 0.1 \\\r\n0.2 0.3\r\n", "m|0.1 0.2 0.3||1"},
      {"no final line end", "newmtl m\nd 0.5", "m|1 1 1||0.5"},
      {"blank lines", "\n   \n\t\nnewmtl m\n\n", "m|1 1 1||1"},
      {"before any newmtl", "Kd 0 0 0\nd 0.5\nmap_Kd a.png\nnewmtl m\n", "m|1 1 1||1"},
      {"outside 0 to 1", "newmtl m\nKd -1.5 2e1 1E-1\nd 3\n", "m|-1.5 20 0.1||3"},
      {"CR LF name", "newmtl m\r\nmap_Kd a.png\r\n", "m|1 1 1|a.png|1"},
      {"lone CRs", "newmtl m\rKd 0 0 0\rmap_Kd a b.png\rd 0.5", "m|0 0 0|a b.png|0.5"},
      {"a CR inside an LF line", "newmtl m\nKd 0 0 0\rKd 1 0 0\nmap_Kd a\rb.png\n", "m|0 0 0|a\rb.png|1"},
  };
  for (const auto& c : cases) {
    for (const std::size_t block_size : block_sizes)
      EXPECT_EQ(read(c.text, {}, block_size), c.expected) << c.name << ", block " << block_size;
  }
}

// Each long piece of 100,000 characters spans over 1,500 blocks even at a block size of 64, so the
// reader has to keep a line whole when its later values lie many blocks after its keyword.
TEST(ReadMtl, ReadsLinesLongerThanManyBlocks) {
  const std::string name(100'000, 'n'), file(100'000, 'f'), blanks(100'000, ' ');
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"a long name", "newmtl " + name + "\nKd 1 0 0\n", name + "|1 0 0||1"},
      {"a long texture name", "newmtl m\nmap_Kd " + file + ".png\n", "m|1 1 1|" + file + ".png|1"},
      {"long blanks between values", "newmtl m\nKd 0.5" + blanks + "0.25" + blanks + "0\n", "m|0.5 0.25 0||1"},
      {"a long comment", "newmtl m\n#" + name + "\nd 0.5\n", "m|1 1 1||0.5"},
      {"a long line continued", "newmtl m\nKd 0.5" + blanks + "\\\n0.25 0\n", "m|0.5 0.25 0||1"},
  };
  for (const auto& c : cases) {
    for (const std::size_t block_size : block_sizes)
      EXPECT_EQ(read(c.text, {}, block_size), c.expected) << c.name << ", block " << block_size;
  }
}

// The options -s, -o and -t take up to three numbers and stop at the first word that is not wholly
// a number, so "-s 1 2x x.png" gives up 1 and leaves "2x x.png". Others skip a fixed count of
// words: one for -clamp, two for -mm. When the options use up the whole text the name is empty.
TEST(TextureFileName, SkipsTheOptionsBeforeTheName) {
  const struct {
    const char* values;
    const char* name;
  } cases[] = {
      {"diffuse.png", "diffuse.png"},
      {"  my texture.jpg \t", "my texture.jpg"},
      // A Blender library with texture options (obj2gltf's box-texture-options).
      {"-s 1.0 1.0 1.0 -o 0.0 0.0 0.0 diffuse.png", "diffuse.png"},
      {"-o 0.1 diffuse.jpg", "diffuse.jpg"},
      {"-s 2 tex.png", "tex.png"},
      {"-s tex.png", "tex.png"},         // numbers are optional
      {"-t 1 2 3 4.png", "4.png"},       // at most three
      {"-o 1e-2 -1 +.5 x.png", "x.png"},
      {"-s 1 2x x.png", "2x x.png"},     // a word that is not all number starts the name
      {"-blendu on -blendv off -cc on -clamp off a.png", "a.png"},
      {"-bm 0.2 -boost 1.5 -texres 512 a.png", "a.png"},
      {"-bm anything a.png", "a.png"},   // other options' arguments are skipped whatever they hold
      {"-mm 0 1 a.png", "a.png"},
      {"-imfchan r -type sphere a.png", "a.png"},
      {"-unknown a.png", "-unknown a.png"},
      {"-Clamp on a.png", "-Clamp on a.png"},  // option names match exactly
      {"a.png -bm 1.5", "a.png -bm 1.5"},      // after the name, everything is the name
      {"-s 1 1 1", ""},
      {"-clamp", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(texture_file_name(c.values), c.name) << c.values;
}

TEST(ReadMtl, WarnsOnceForLinesWithNumbersThatCannotBeRead) {
  const struct {
    std::string text;
    std::vector<std::string> warnings;
  } cases[] = {
      {"newmtl m\nKd 1 1 1\nd 0.5\n", {}},
      {"Kd x\nnewmtl m\n", {}},  // before any record the line changes nothing
      {"newmtl m\nKd 0.5 x 1\n", {"lib.mtl:2: 1 \"Kd\" or \"d\" line has a number that cannot be read (this "
                                   "one); what cannot be read keeps its previous value"}},
      {"newmtl m\nd\nKd 1 1\nKd 1 1 1\nd -halo 0.5\n",
       {"lib.mtl:2: 3 \"Kd\" or \"d\" lines have a number that cannot be read (the first is this one); what "
        "cannot be read keeps its previous value"}},
      // Lone CRs, and past the first 64 KiB a CR LF: a line end and an empty line.
      {"newmtl m\rKd 1 1 1\r#" + std::string(1 << 16, '#') + "\r\nd x\r",
       {"lib.mtl:5: 1 \"Kd\" or \"d\" line has a number that cannot be read (this one); what cannot be read "
        "keeps its previous value"}},
  };
  for (const auto& c : cases) {
    material_list_t materials;
    warning_list_t warnings;
    std::istringstream in(c.text);
    read_mtl(in, materials, &warnings, "lib.mtl");
    EXPECT_EQ(warnings, c.warnings) << c.text;
  }
}

TEST(ReadMtl, JoinedValuesRunTogetherWithoutABlank) {
  // "0.1\\\n0.2" joins to "0.10.2": red reads 0.1, green reads .2.
  EXPECT_EQ(read("newmtl m\nKd 0.1\\\n0.2\n"), "m|0.1 0.2 1||1");
}

// read_mtl appends to the list it is given, and a property changes whichever record is last in it.
// The second library's Kd comes before its own newmtl, so it turns b black; the same line with an
// empty list would change nothing.
TEST(ReadMtl, PropertiesBeforeALibrarysFirstRecordChangeTheEarlierLibrarysLast) {
  material_list_t materials;
  std::istringstream first("newmtl a\nnewmtl b\n");
  read_mtl(first, materials);
  std::istringstream second("Kd 0 0 0\nnewmtl c\n");
  read_mtl(second, materials);
  EXPECT_EQ(describe(materials), "a|1 1 1||1; b|0 0 0||1; c|1 1 1||1");
}

// The stream is already bad before the first read, so "newmtl a" is never seen; the call returns
// without throwing and adds no record.
TEST(ReadMtl, StopsQuietlyOnAStreamThatFails) {
  material_list_t materials;
  std::istringstream in("newmtl a\n");
  in.setstate(std::ios::badbit);
  read_mtl(in, materials);
  EXPECT_TRUE(materials.empty());
}

}  // namespace
}  // namespace objlib

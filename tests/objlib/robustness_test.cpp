// Whatever the bytes, the reader returns or throws parse_error_t: never a
// crash, a hang or an out-of-bounds read (this suite also runs under the
// address and undefined-behaviour sanitizers).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "objlib/file_io.hpp"
#include "objlib/obj_reader.hpp"
#include "objlib/scene_dump.hpp"
#include "tests/corpus_files.hpp"
#include "tests/objlib/scene_text.hpp"

namespace objlib {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Binary mode keeps CR and LF bytes as they are on every platform, so offsets and cuts refer to
// the real file. A file that can't be opened gives an empty string.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads text that may be anything; a parse error is an allowed outcome.
void read_anything(const std::string& text) {
  // Only parse_error_t is swallowed; an exception of another type escapes and fails the calling
  // test.
  try {
    test_support::read_text(text);
  } catch (const parse_error_t&) {
  }
}

using orvane::test_support::corpus_obj_files;

// facts.tsv: one row per corpus file with counts taken from its bytes.
std::map<std::string, std::map<std::string, std::string>> corpus_facts() {
  // The header line supplies the keys for the fields of each later row, so columns are found by
  // name and their order is free. A row shorter than the header simply lacks its last keys, and a
  // repeated file name keeps the later row.
  std::ifstream in(fs::path(ORVANE_CORPUS_DIR) / "facts.tsv");
  std::string line;
  std::getline(in, line);
  std::vector<std::string> columns;
  std::istringstream header(line);
  for (std::string column; std::getline(header, column, '\t');) columns.push_back(column);
  std::map<std::string, std::map<std::string, std::string>> facts;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::map<std::string, std::string> values;
    std::string value;
    for (std::size_t i = 0; i < columns.size() && std::getline(row, value, '\t'); ++i) values[columns[i]] = value;
    facts[values["file"]] = values;
  }
  return facts;
}

TEST(Corpus, EveryFileReadsWithTheCountsItsBytesShow) {
  const auto files = corpus_obj_files();
  // Without a minimum, an empty list would skip the loop and let the test pass with nothing read.
  ASSERT_GE(files.size(), 26u) << "corpus missing at " << ORVANE_CORPUS_DIR;
  const auto facts = corpus_facts();
  for (const fs::path& path : files) {
    // Relative to the corpus and with forward slashes, so that the name matches the "file" column
    // on every platform.
    const std::string name = fs::relative(path, ORVANE_CORPUS_DIR).generic_string();
    SCOPED_TRACE(name);
    std::ifstream in;
    ASSERT_TRUE(open_input_file(in, path.string()));
    scene_t scene;
    const std::string file = path.string();
    ASSERT_NO_THROW(read_obj(in, scene, nullptr, {file}));
    const auto row = facts.find(name);
    // Must come before row is dereferenced. A corpus file without a row ends the whole test here,
    // so a new file needs its line in facts.tsv.
    ASSERT_NE(row, facts.end());
    const auto counts = count_scene(scene);
    // Compared as text: the table has to hold plain decimal numbers without padding, and at()
    // throws if a column is absent.
    EXPECT_EQ(std::to_string(counts.vertices), row->second.at("v"));
    EXPECT_EQ(std::to_string(counts.texcoords), row->second.at("vt"));
    EXPECT_EQ(std::to_string(counts.normals), row->second.at("vn"));
    EXPECT_EQ(std::to_string(counts.faces), row->second.at("f"));
    EXPECT_EQ(std::to_string(counts.lines), row->second.at("l"));  // every corpus "l" has two points or more
  }
}

// The reader gets only a stream, so the path is passed along for finding libraries relative to it.
// The names are compared in order, and a library that can't be found leaves the list empty without
// an exception.
TEST(Corpus, MaterialLibrariesBesideTheFilesAreFound) {
  const struct {
    const char* file;
    std::vector<std::string> materials;
  } cases[] = {
      {"obj2gltf/box-subdirectories/box-textured.obj", {"Material"}},
      {"obj2gltf/box-external-resources/box-external-resources.obj", {"MaterialTextured", "Material"}},
      {"assimp/OBJ/cube_mtllib_after_g.obj", {}},  // names a library that does not exist
  };
  for (const auto& c : cases) {
    const fs::path path = fs::path(ORVANE_CORPUS_DIR) / c.file;
    std::ifstream in;
    ASSERT_TRUE(open_input_file(in, path.string())) << c.file;
    scene_t scene;
    const std::string file = path.string();
    read_obj(in, scene, nullptr, {file});
    std::vector<std::string> names;
    for (const auto& material : scene.materials) names.push_back(material.name);
    EXPECT_EQ(names, c.materials) << c.file;
  }
}

TEST(Corpus, EveryTruncatedPrefixReadsCleanly) {
  for (const fs::path& path : corpus_obj_files()) {
    const std::string text = file_text(path);
    // Every prefix of the small files; for the large ones a spread of cuts
    // that includes the bytes around line ends.
    const std::size_t step = text.size() <= 4096 ? 1 : text.size() / 150;
    // Starts with the empty prefix; with step 1 it also reaches the whole text. A file of 15000
    // bytes gets step 100, and the size limit above keeps the step from ever being 0.
    for (std::size_t cut = 0; cut <= text.size(); cut += step) {
      read_anything(text.substr(0, cut));
      // Cuts just after the next LF, so the prefix ends in a complete line. If no LF follows, npos
      // + 1 wraps to 0 and the prefix is empty, which is harmless.
      if (step > 1 && cut + 1 < text.size()) read_anything(text.substr(0, text.find('\n', cut) + 1));
    }
  }
}

TEST(Robustness, MutatedCorpusFilesReadCleanly) {
  // The fixed seed repeats the same sequence on each run, so a failure can be reproduced with the
  // same standard library and corpus.
  std::mt19937 random(99);
  // The s suffix keeps the length of the literal; as a plain C string it would end at the \0 and
  // lose the last two bytes.
  const std::string interesting = "\\\n\r\t /-+.e0123456789vfgosu\0\xff"s;
  for (const fs::path& path : corpus_obj_files()) {
    const std::string original = file_text(path);
    // An empty text has no position to edit: size() - 1 below would wrap. The upper bound limits
    // the cost of 40 rounds per file.
    if (original.empty() || original.size() > 200000) continue;
    for (int round = 0; round < 40; ++round) {
      std::string text = original;
      const int edits = std::uniform_int_distribution<int>(1, 30)(random);
      for (int e = 0; e < edits; ++e) {
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
        const char c = interesting[std::uniform_int_distribution<std::size_t>(0, interesting.size() - 1)(random)];
        // Replace, insert before, or delete one byte, so later edits see shifted positions and a
        // changed length.
        switch (random() % 3) {
          case 0: text[at] = c; break;
          case 1: text.insert(text.begin() + static_cast<long>(at), c); break;
          default: text.erase(at, 1); break;
        }
        // Deleting the only byte would break the position range of the next edit, so one byte is
        // put back.
        if (text.empty()) text = "v";
      }
      read_anything(text);
    }
  }
}

TEST(Robustness, RandomBytesReadCleanly) {
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round) {
    std::string text(std::uniform_int_distribution<std::size_t>(0, 3000)(random), '\0');
    for (char& c : text) c = static_cast<char>(random());
    read_anything(text);
  }
}

TEST(Robustness, NulBytesAreOrdinaryCharacters) {
  // The NUL neither ends the text nor separates words. It stays in the group name, and the face
  // still gets its second corner, while the vertex keeps the 1 before the NUL and has 0 for y and
  // z.
  const auto scene = test_support::read_text("v 1\0 2 3\ng a\0b\nf 1\0 1\n"s);
  ASSERT_EQ(scene.vertices.size(), 1u);
  EXPECT_EQ(scene.vertices[0], (vec3_t{1, 0, 0}));
  EXPECT_EQ(test_support::describe(scene.objects), "O(default_object) G(a\0b"s + ") C(null_material,-1) F(1 1||)");
}

TEST(Robustness, HugeLinesAndContinuationsReadInLinearTime) {
  // A comment line of 300 MB, then a face with ten million corners written
  // over ten thousand continued lines.
  std::string text = "#" + std::string(300u << 20, 'x') + "\nv 0 0 0\nf";
  for (int line = 0; line < 10000; ++line) {
    for (int corner = 0; corner < 1000; ++corner) text += " -1";
    text += " \\\n";
  }
  // The last corner line also ends in a continuation, so this LF closes the face.
  text += "\n";
  const auto scene = test_support::read_text(text);
  ASSERT_EQ(scene.objects.size(), 1u);
  const auto& faces = scene.objects[0].groups[0].chunks[0].faces;
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].vertex_indices.size(), 10'000'000u);
  // With one vertex read, -1 refers to that vertex and is stored as index 1.
  EXPECT_EQ(faces[0].vertex_indices.back(), 1);
}

TEST(Robustness, NumbersAtAndBeyondTheLimitsAreReadOrRejectedNeverWrapped) {
  const auto scene = test_support::read_text(
      "v 1e38 3.4028235e38 1e39\nv 1e-46 -1e-50 99999999999999999999999999999999999999\n"
      "vt -2147483648 2147483648\nf -2147483648/-2147483648/-2147483648 2147483647/2147483647\n"
      "s 4294967296\nf 1\ns -4294967295\nf 1\n");
  // 1e39 is too large for a float and becomes 0, while the largest float before it is kept. The
  // values too small for a float come out as zeros.
  const vec3_list_t vertices = {{1e38f, 3.4028235e38f, 0}, {0, -0.0f, 1e38f}};
  EXPECT_EQ(scene.vertices, vertices);
  // A negative index is stored as count + 1 + index. With two vertices, one texcoord and no
  // normals, -2147483648 becomes -2147483645, -2147483646 and -2147483647. The positive limit is
  // kept as written, though no such element exists.
  EXPECT_EQ(test_support::describe(scene.objects),
            "O(default_object) G(default_group) C(null_material,-1) F(-2147483645 2147483647|-2147483646 2147483647|-2147483647) "
            "C(null_material,-1) F(1||) C(null_material,1) F(1||)");
}

}  // namespace
}  // namespace objlib

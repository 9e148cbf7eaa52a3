/*
 * Checks what read_obj builds from object text: the tree of objects, groups, chunks, faces and
 * lines, the vertex lists, the warnings and the parse error. Trees are compared as strings made by
 * describe, and many cases are repeated over several block sizes because block edges must not
 * change the result. The MaterialLibraries fixture adds real folders on disk, so that tests can
 * follow an mtllib line from the name as written, through the search in the model's folder and
 * then the current directory, to the materials or the warning it ends in.
 */
#include "objlib/obj_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>

#include "tests/unprivileged.hpp"
#endif
#include "tests/objlib/scene_text.hpp"

namespace objlib {
namespace {

using namespace std::string_literals;
using test_support::describe;
using test_support::read_text;

constexpr const char* three_vertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// In the tree text O and G hold a name, C a material and a smoothing group (-1 when none is in
// force), F vertex, texture and normal indices parted by bars, and L a polyline's vertex indices.
// In a chunk the faces are printed before the lines, whatever their order in the text.
struct tree_case_t {
  const char* name;
  std::string text;
  std::string tree;
};

// Missing levels are made on demand: a first face makes the default object, group and chunk, while
// "g x" alone makes an object and a group but no chunk. A change of material or smoothing group
// starts a new chunk if the current one holds something; otherwise the empty chunk is changed in
// place, so "usemtl a" followed by "usemtl b" leaves just C(b,-1).
TEST(ReadObj, BuildsTheTreeAsTheStatementsSay) {
  const std::string v = three_vertices;
  const tree_case_t cases[] = {
      {"empty input", "", ""},
      {"vertices only", v, ""},
      {"faces with nothing before them", v + "f 1 2 3\n",
       "O(default_object) G(default_group) C(null_material,-1) F(1 2 3||)"},
      {"two objects without groups", "o a\no b\n", "O(a) O(b)"},
      {"groups are never merged", "g x\ng x\n", "O(default_object) G(x) G(x)"},
      // An architecture export (assimp's regr01.obj) writes "usemtl" only when
      // the material changes, so it stays in force across "g" and "o" lines.
      {"the material in force reaches a new group", v + "usemtl red\ng g1\nf 1 2 3\n",
       "O(default_object) G(default_group) C(red,-1) G(g1) C(red,-1) F(1 2 3||)"},
      {"and a new object, with the smoothing group", v + "usemtl red\ns 2\nf 1 2 3\no b\nf 1 2 3\n",
       "O(default_object) G(default_group) C(red,2) F(1 2 3||) O(b) G(default_group) C(red,2) F(1 2 3||)"},
      {"same material twice makes two chunks", v + "usemtl a\nf 1 2 3\nusemtl a\nf 1 2 3\n",
       "O(default_object) G(default_group) C(a,-1) F(1 2 3||) C(a,-1) F(1 2 3||)"},
      {"an empty chunk takes the new name", v + "usemtl a\nusemtl b\nf 1 2 3\n",
       "O(default_object) G(default_group) C(b,-1) F(1 2 3||)"},
      {"usemtl without a name keeps the material", v + "usemtl a\nf 1 2 3\nusemtl\nf 1 2 3\n",
       "O(default_object) G(default_group) C(a,-1) F(1 2 3||) C(a,-1) F(1 2 3||)"},
      {"usemtl with a tab (Meshlab)", v + "usemtl\ta\nf 1 2 3\n",
       "O(default_object) G(default_group) C(a,-1) F(1 2 3||)"},
      {"usemtl names hold blanks", v + "usemtl  Wood Oak \t\nf 1 2 3\nusemtl \t \nf 1 2 3\n",
       "O(default_object) G(default_group) C(Wood Oak,-1) F(1 2 3||) C(Wood Oak,-1) F(1 2 3||)"},
      // A name is the rest of the line, blanks inside kept, less its outer
      // blanks; one character after the letter is taken unseen, whatever it is.
      {"group names", "g front cube\ng\ng   \ngfoo\ng\tleft\twall\ng  spaced \t\ng a  b\\\n c\n",
       "O(default_object) G(front cube) G(default_group) G(default_group) G(oo) G(left\twall) G(spaced) G(a  b c)"},
      {"object names", "o\nobar\no  cube 1 \no cube 2\no \t\n",
       "O(default_object) O(ar) O(cube 1) O(cube 2) O(default_object)"},
      {"smoothing groups", v + "s 1\nf 1 2 3\ns off\nf 1 2 3\ns 0\nf 1 2 3\ns -1\nf 1 2 3\n",
       "O(default_object) G(default_group) C(null_material,1) F(1 2 3||) C(null_material,-1) F(1 2 3||) "
       "C(null_material,0) F(1 2 3||) C(null_material,-1) F(1 2 3||)"},
      {"s without a value keeps the group", v + "s 2\nf 1 2 3\ns\nf 1 2 3\n",
       "O(default_object) G(default_group) C(null_material,2) F(1 2 3||) C(null_material,2) F(1 2 3||)"},
      {"s with two blanks", v + "s  4\nf 1 2 3\ns  off\nf 1 2 3\n",
       "O(default_object) G(default_group) C(null_material,4) F(1 2 3||) C(null_material,4) F(1 2 3||)"},
      {"free-form statements start with s", v + "s 3\nf 1 2 3\nsurf 0 1 2\nf 1 2 3\n",
       "O(default_object) G(default_group) C(null_material,3) F(1 2 3||) C(null_material,3) F(1 2 3||)"},
      {"s keeps the material, usemtl the smoothing group",
       v + "usemtl red\nf 1 2 3\ns 1\nf 1 2 3\nusemtl blue\nf 1 2 3\n",
       "O(default_object) G(default_group) C(red,-1) F(1 2 3||) C(red,1) F(1 2 3||) C(blue,1) F(1 2 3||)"},
      {"s alone makes the insertion point", "s 1\n", "O(default_object) G(default_group) C(null_material,1)"},
      {"usemtl alone makes the insertion point", "usemtl m\n", "O(default_object) G(default_group) C(m,-1)"},
      {"a statement starting with f is a face", v + "foo 1 2 3\n",
       "O(default_object) G(default_group) C(null_material,-1) F(||)"},
      {"indented and upper-case statements are ignored", v + " f 1 2 3\nF 1 2 3\n\tg a\nG a\n# g a\n", ""},
  };
  for (const auto& c : cases)
    for (const std::size_t block : test_support::block_sizes)
      EXPECT_EQ(describe(read_text(c.text, nullptr, {.block_size = block}).objects), c.tree) << c.name << ", block " << block;
}

// One character after an index is taken as a separator whatever it is, so "5.7" gives 5 and 7. A
// word that is no index ends the face, as x does in "1 2 x 3". With three vertices -2147483648
// resolves to -2147483648 + 3 + 1 = -2147483644; the next value, 2147483648, does not fit in 32
// bits and ends the face before the 4. A continuation adds no blank, so "1", backslash, LF, "2 3"
// reads as 12 and 3.
TEST(ReadObj, ReadsFaceCornersInEveryForm) {
  const struct {
    const char* line;
    const char* face;
  } cases[] = {
      {"f 1 2 3", "F(1 2 3||)"},
      {"f 1/2/3 4/5/6 7/8/9", "F(1 4 7|2 5 8|3 6 9)"},
      {"f 1//3 4//6 7//9", "F(1 4 7||3 6 9)"},
      {"f 1/2 4/5 7/8", "F(1 4 7|2 5 8|)"},
      {"f 1/1 2 3/3", "F(1 2 3|1 3|)"},
      {"f 1 2", "F(1 2||)"},
      {"f", "F(||)"},
      {"f x", "F(||)"},
      {"f1 2 3", "F(1 2 3||)"},
      {"f 1  2\t3", "F(1 2 3||)"},
      {"f 1,2,3", "F(1 2 3||)"},
      {"f 1 2 x 3", "F(1 2||)"},
      {"f 1 2 3 ", "F(1 2 3||)"},
      {"f 5.7 2", "F(5 7 2||)"},
      {"f 1/\t2 3", "F(1 3|2|)"},        // after a slash the next read skips the tab
      {"f 1// 2", "F(1 2||)"},           // a slash with no index after it adds nothing
      {"f 1 2 3//", "F(1 2 3||)"},
      {"f 1/2/", "F(1|2|)"},
      {"f 1/ 2", "F(1 2||)"},
      {"f 2147483647 -2147483648 2147483648 4", "F(2147483647 -2147483644||)"},
      {"f 1 \\\n2 3", "F(1 2 3||)"},
      {"f 1\\\n2 3", "F(12 3||)"},
      {"f 1 2 3\r", "F(1 2 3||)"},
  };
  for (const auto& c : cases) {
    for (const std::size_t block : test_support::block_sizes) {
      const auto scene = read_text(std::string("v 0 0 0\nv 0 0 0\nv 0 0 0\n") + c.line + "\n", nullptr,
                                   {.block_size = block});
      EXPECT_EQ(describe(scene.objects), std::string("O(default_object) G(default_group) C(null_material,-1) ") + c.face)
          << c.line << ", block " << block;
    }
  }
}

// A line needs two readable points. With fewer it adds nothing, not even a chunk, so in "usemtl
// a", "l 1", "usemtl b" the chunk is still empty and takes the name b. Unlike f, the letter l must
// be followed by a blank or a tab: "l1 2" is ignored where "f1 2 3" is a face.
TEST(ReadObj, ReadsPolylinesWithTheCornersOfFaces) {
  const std::string v = three_vertices;
  const std::string tree = "O(default_object) G(default_group) C(null_material,-1) ";
  const tree_case_t cases[] = {
      {"two points", v + "l 1 2\n", tree + "L(1 2)"},
      {"five points, closed", v + "l 1 2 3 2 1\n", tree + "L(1 2 3 2 1)"},
      {"a tab after the keyword and between points", v + "l\t3\t1\n", tree + "L(3 1)"},
      {"texture indices are dropped", v + "l 1/1 2/2 3/1\n", tree + "L(1 2 3)"},
      {"normal indices are dropped", v + "l 1//1 2//1\n", tree + "L(1 2)"},
      {"and both", v + "l 1/2/3 2/3/1 3/1/2\n", tree + "L(1 2 3)"},
      {"relative indices count the vertices so far", v + "l -1 -3\nv 0 0 1\nl -1 -4\n", tree + "L(3 1) L(4 1)"},
      {"indices outside the list are kept as written", v + "l 0 99 -9 2\n", tree + "L(0 99 -5 2)"},
      {"the line ends at the first index that cannot be read", v + "l 1 2 x 3\nl 1 2 2147483648 3\n",
       tree + "L(1 2) L(1 2)"},
      {"a continued line", v + "l 1 \\\n2 3\n", tree + "L(1 2 3)"},
      {"one point adds nothing", v + "l 1\nl\t-1/1\nl 1 x 2\nl \n", ""},
      {"not even a chunk in a group", v + "g a\nl 2\n", "O(default_object) G(a)"},
      {"other statements starting with l", v + "lod 1\nl1 2\nlx 1 2\nl\n", ""},
      {"lines share the chunk of faces, each in file order", v + "f 1 2 3\nl 1 2\nf 3 2 1\nl 2 3 1\n",
       tree + "F(1 2 3||) F(3 2 1||) L(1 2) L(2 3 1)"},
      {"usemtl after lines starts a chunk", v + "usemtl a\nl 1 2\nusemtl b\nf 1 2 3\nl 2 3\n",
       "O(default_object) G(default_group) C(a,-1) L(1 2) C(b,-1) F(1 2 3||) L(2 3)"},
      {"and so does s", v + "l 1 2\ns 1\nl 2 3\n", tree + "L(1 2) C(null_material,1) L(2 3)"},
      {"a lone l does not", v + "usemtl a\nl 1\nusemtl b\nl 1 2\n",
       "O(default_object) G(default_group) C(b,-1) L(1 2)"},
      {"lines of several groups and objects", v + "g a\nl 1 2\nl 2 3\ng b\nf 1 2 3\no c\nl 3 1\n",
       "O(default_object) G(a) C(null_material,-1) L(1 2) L(2 3) G(b) C(null_material,-1) F(1 2 3||) "
       "O(c) G(default_group) C(null_material,-1) L(3 1)"},
  };
  for (const auto& c : cases)
    for (const std::size_t block : test_support::block_sizes)
      EXPECT_EQ(describe(read_text(c.text, nullptr, {.block_size = block}).objects), c.tree) << c.name << ", block " << block;
}

// A negative index becomes list size + index + 1, using the list as it stands at that line. With 4
// vertices, 2 texture coordinates and 1 normal, "-4/-2/-1" is 1/1/1 and "-1/-3/-2" is 4/0/0, so
// reaching before the start is kept and not rejected. After the fifth vertex -1 means 5 and -5
// means 1.
TEST(ReadObj, ResolvesRelativeIndicesAgainstTheListsSoFar) {
  const auto scene = read_text(
      "v 0 0 0\nv 0 0 0\nv 0 0 0\nv 0 0 0\nvt 0 0\nvt 0 0\nvn 0 0 1\n"
      "f -4/-2/-1 -3/-1/-1 -2/1/1 -1/-3/-2\nf 0 5 6 -5\nv 0 0 0\nf -1 -5\n");
  EXPECT_EQ(describe(scene.objects),
            "O(default_object) G(default_group) C(null_material,-1) F(1 2 3 4|1 2 1 0|1 1 1 0) F(0 5 6 0||) F(5 1||)");
}

// Values are read up to the first that fails and the rest stay 0, so "v 1 x 3" gives 1 0 0 and the
// 3 is lost. "v1 2 3" is skipped because v needs a blank or tab after it, while "vn1 1 1" is read
// as a normal.
TEST(ReadObj, ReadsVertexDataWithDefaultsForWhatIsMissing) {
  for (const std::size_t block : test_support::block_sizes) {
    const auto scene = read_text(
        "v 1 2 3\nv\t4 5 6\n v 9 9 9\nV 9 9 9\nv1 2 3\nv 7\nv 1 2 3 4 5 6\nv 1 x 3\n"
        "vt 0.5\nvt 1 2 3\nvt\nvn\nvn 0 0 -1\nvn1 1 1\nvp 1 2\nl 1 2\n",
        nullptr, {.block_size = block});
    const vec3_list_t vertices = {{1, 2, 3}, {4, 5, 6}, {7, 0, 0}, {1, 2, 3}, {1, 0, 0}};
    const vec2_list_t texcoords = {{0.5f, 0}, {1, 2}, {0, 0}};
    const vec3_list_t normals = {{0, 0, 0}, {0, 0, -1}, {1, 1, 1}};
    EXPECT_EQ(scene.vertices, vertices) << "block " << block;
    EXPECT_EQ(scene.texcoords, texcoords) << "block " << block;
    EXPECT_EQ(scene.normals, normals) << "block " << block;
    EXPECT_EQ(describe(scene.objects), "O(default_object) G(default_group) C(null_material,-1) L(1 2)");
  }
}

constexpr const char* nothing_read =
    ": nothing was read: the file has no vertex data, face, line, group, object or material library (is it an OBJ "
    "file?)";

// Missing numbers count as unreadable, but missing and surplus differ: "vt 0.5" and a bare "vn"
// join "v 1 x 3" to make the three in the second case, while the fourth number of "v 1 2 3 4" is
// ignored. The vp line is not counted.
TEST(ReadObj, WarnsOfUnreadableNumbersOnceAndOfAFileWithNothingInIt) {
  const std::string numbers = "\" or \"vn\" line";
  const struct {
    std::string text;
    std::vector<std::string> warnings;
  } cases[] = {
      {"v 1 2 3\nvt 0 1\nvn 0 0 1\nv 1 2 3 4\nf 1 2 3\n", {}},
      {"v 1 2 3\nv 1 x 3\nvt 0.5\nv 1 2 3\nvn\nvp 1 x\n",
       {"m.obj:2: 3 \"v\", \"vt" + numbers + "s have a number that cannot be read (the first is this one); the value "
        "is read as 0"}},
      {"v 1 2\n",
       {"m.obj:1: 1 \"v\", \"vt" + numbers + " has a number that cannot be read (this one); the value is read as 0"}},
      {"", {"m.obj"s + nothing_read}},
      {"# only comments\nvp 1 2\n", {"m.obj"s + nothing_read}},
      {"f 1 2 3\n", {}},  // faces that name nothing still are faces
  };
  for (const auto& c : cases) {
    warning_list_t warnings;
    read_text(c.text, nullptr, {"m.obj", &warnings});
    EXPECT_EQ(warnings, c.warnings) << ::testing::PrintToString(c.text);
  }
}

TEST(ReadObj, RejectsALoneVWithItsLineAndKeepsWhatCameBefore) {
  const struct {
    std::string text;
    std::uint64_t line;
  } cases[] = {
      {"v\n", 1},
      {"v 1 2 3\r\nv\r\nv 4 5 6\r\n", 2},
      {"v 1 2 3\n# c\n\\\nv\n", 3},  // the logical line starts on line 3
      {"v 1 2 3\nv", 2},
  };
  for (const auto& c : cases) {
    // The scene is declared outside the try block so that what was read before the error can still
    // be counted after it.
    scene_t scene;
    std::istringstream in(c.text);
    try {
      read_obj(in, scene, nullptr);
      ADD_FAILURE() << "no parse error for " << ::testing::PrintToString(c.text);
    } catch (const parse_error_t& error) {
      EXPECT_STREQ(error.what(), "parse error");
      EXPECT_EQ(error.line(), c.line) << ::testing::PrintToString(c.text);
    }
    EXPECT_EQ(scene.vertices.size(), c.line == 1 ? 0u : 1u);
  }
  EXPECT_NO_THROW(read_text("v \nvv\nv\t\n"));
}

TEST(ReadObj, ClearsTheContainersItFillsButNotTheMaterials) {
  scene_t scene;
  scene.vertices.push_back({1, 1, 1});
  scene.normals.push_back({1, 1, 1});
  scene.texcoords.push_back({1, 1});
  scene.objects.add_object("stale");
  scene.materials.push_back({});
  std::istringstream in("o fresh\n");
  // Offset 3 lies inside "fresh". Without going back to the start the reader would see "resh" and
  // make no object of that name.
  in.seekg(3);  // reading starts at the beginning wherever the stream stood
  read_obj(in, scene, nullptr);
  EXPECT_TRUE(scene.vertices.empty());
  EXPECT_TRUE(scene.normals.empty());
  EXPECT_TRUE(scene.texcoords.empty());
  EXPECT_EQ(describe(scene.objects), "O(fresh)");
  EXPECT_EQ(scene.materials.size(), 1u);
}

// Gives each test a folder tree of its own, with model for the object file's side and cwd as the
// current directory. The process id and test name in the path keep runs at the same time apart,
// and leftovers are removed first. The current directory belongs to the whole process, so the old
// one is remembered before the change and put back afterwards.
class MaterialLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("orvane-mtllib-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "model" / "materials");
    std::filesystem::create_directories(root_ / "cwd");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(root_ / "cwd");
  }
  void TearDown() override {
    // The current directory is left before the tree is removed, since some systems refuse to
    // delete a directory that is in use as one.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(root_);
  }
  // The path is taken relative to root_, and its folder must already exist because a file stream
  // does not create one. Binary mode keeps CR, LF and byte-order marks exactly as given.
  void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(root_ / path, std::ios::binary) << text;
  }
  // No model.obj is written to disk: the text comes from memory, and the path serves to find the
  // model's folder and to name the file in warnings.
  scene_t read_model(const std::string& obj_text) {
    warnings_.clear();
    const std::string obj_path = (root_ / "model" / "model.obj").string();
    return read_text(obj_text, nullptr, {obj_path, &warnings_});
  }

  // The warnings with the model's folder left out of the file names.
  std::vector<std::string> local_warnings() const {
    // Appending an empty component ends the path in a separator, so cutting it off turns the full
    // path into "model.obj:1: ..." with no separator left in front.
    const std::string folder = (root_ / "model" / "").string();  // with the system's separator last
    std::vector<std::string> local;
    for (const std::string& warning : warnings_)
      local.push_back(warning.starts_with(folder) ? warning.substr(folder.size()) : warning);
    return local;
  }

  std::filesystem::path root_, previous_;
  warning_list_t warnings_;
};

// a.mtl exists in both places and the model's folder wins; b.mtl is found in the current
// directory, which is recorded as an empty library_dir. The texture path stays as written in the
// library, so it has to be joined with library_dir to find the image.
TEST_F(MaterialLibraries, LooksInTheObjFolderFirstThenTheCurrentDirectory) {
  write("model/a.mtl", "newmtl from_model_folder\n");
  write("cwd/a.mtl", "newmtl from_cwd\n");
  write("cwd/b.mtl", "newmtl only_in_cwd\n");
  write("model/materials/c.mtl", "newmtl in_subfolder\nmap_Kd images/c.png\n");
  const auto scene = read_model("mtllib a.mtl\nmtllib b.mtl\nmtllib materials/c.mtl\n");
  ASSERT_EQ(scene.materials.size(), 3u);
  EXPECT_EQ(scene.materials[0].name, "from_model_folder");
  EXPECT_EQ(scene.materials[0].library_dir, (root_ / "model").string());
  EXPECT_EQ(scene.materials[1].name, "only_in_cwd");
  EXPECT_EQ(scene.materials[1].library_dir, "");
  EXPECT_EQ(scene.materials[2].name, "in_subfolder");
  EXPECT_EQ(scene.materials[2].library_dir, (root_ / "model").string() + "/materials");  // joined with '/'
  EXPECT_EQ(scene.materials[2].texture_path, "images/c.png");
}

TEST_F(MaterialLibraries, WithoutAFolderOnlyTheCurrentDirectoryCounts) {
  write("model/a.mtl", "newmtl from_model_folder\n");
  write("cwd/a.mtl", "newmtl from_cwd\n");
  const auto scene = read_text("mtllib a.mtl\n");
  ASSERT_EQ(scene.materials.size(), 1u);
  EXPECT_EQ(scene.materials[0].name, "from_cwd");
}

// A name may hold blanks, so the text is split after an extension and not at each blank: "box
// mtllib green.mtl box mtllib red.mtl" gives two files, while "no such file" is reported as one
// name. A backslash before a blank stands for the blank, and elsewhere it can separate folders, as
// in "materials\box.mtl". A name that fails does not stop those after it.
TEST_F(MaterialLibraries, ReadsEveryNameOfALineAndWarnsOfEachThatCannotBeOpened) {
  write("model/a.mtl", "newmtl a\n");
  write("model/b.mtl", "newmtl b\n");
  write("model/box mtllib red.mtl", "newmtl red\n");
  write("model/box mtllib green.mtl", "newmtl green\n");
  write("model/my lib.mtl", "newmtl escaped\n");
  write("model/materials/box.mtl", "newmtl windows\n");
  write("model/materials/plain", "newmtl no_extension\n");
  std::filesystem::create_directories(root_ / "model" / "folder.mtl");
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((root_ / "model" / "pipe.mtl").c_str(), 0600), 0);  // would block a reader forever
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (root_ / "model" / "socket.mtl").string();
  // sun_path is an array of fixed size, so a long temporary path must fail here before the copy.
  // The strict comparison leaves room for the terminating zero that the copy includes.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  // Binding is what creates the socket's entry in the folder. Nothing ever listens on it or
  // connects, as the reader should recognise the kind of file and report it.
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  struct closer {
    int fd;
    ~closer() { ::close(fd); }
  } close_socket{listening};
#endif  // Windows has no named pipes or sockets in folders: they are then just missing
  const std::string missing = "' cannot be opened; faces that use its materials will be white";
  const auto in_model = [&](const char* name) { return (root_ / "model").string() + "/" + name; };  // as joined
  const struct {
    const char* line;
    std::vector<std::string> materials;
    std::vector<std::string> warnings;
  } cases[] = {
      {"mtllib a.mtl", {"a"}, {}},
      {"mtllib\ta.mtl \t", {"a"}, {}},
      {"mtllib a.mtl b.mtl", {"a", "b"}, {}},
      {"mtllib a.mtl\tb.mtl", {"a", "b"}, {}},
      {"mtllib box mtllib red.mtl", {"red"}, {}},
      {"mtllib box mtllib green.mtl box mtllib red.mtl", {"green", "red"}, {}},
      {"mtllib my\\ lib.mtl", {"escaped"}, {}},
      {"mtllib materials\\box.mtl", {"windows"}, {}},
      {"mtllib materials/plain a.mtl", {"no_extension", "a"}, {}},
      {"mtllib missing.mtl a.mtl", {"a"}, {"model.obj:1: the material library 'missing.mtl" + missing}},
      {"mtllib no such file", {}, {"model.obj:1: the material library 'no such file" + missing}},
      // Something of the name that is no file to read is said as what it is.
      {"mtllib folder.mtl",
       {},
       {"model.obj:1: the material library 'folder.mtl' cannot be opened: " + in_model("folder.mtl") +
        " is not a regular file (a folder); faces that use its materials will be white"}},
#ifndef _WIN32
      {"mtllib pipe.mtl",
       {},
       {"model.obj:1: the material library 'pipe.mtl' cannot be opened: " + in_model("pipe.mtl") +
        " is not a regular file (a FIFO); faces that use its materials will be white"}},
      {"mtllib socket.mtl",
       {},
       {"model.obj:1: the material library 'socket.mtl' cannot be opened: " + in_model("socket.mtl") +
        " is not a regular file (a socket); faces that use its materials will be white"}},
      {"mtllib /dev/null",
       {},
       {"model.obj:1: the material library '/dev/null' cannot be opened: /dev/null is not a regular file (a "
        "device); faces that use its materials will be white"}},
#endif
      {"mtllib", {}, {}},
      {"Mtllib a.mtl", {}, {}},
  };
  for (const auto& c : cases) {
    // The vertex keeps the warning about a file with nothing in it out of the cases where no
    // library opens; without it "mtllib missing.mtl" alone would give two warnings.
    const auto scene = read_model(std::string(c.line) + "\nv 0 0 0\n");
    std::vector<std::string> names;
    for (const auto& material : scene.materials) names.push_back(material.name);
    EXPECT_EQ(names, c.materials) << c.line;
    EXPECT_EQ(local_warnings(), c.warnings) << c.line;
  }
}

// The reader looks for a byte-order mark and goes back to the start of the
// text: in the file that the finder opened, as in any stream.
TEST_F(MaterialLibraries, LibrariesWithAByteOrderMarkAreReadFromTheStartOfTheirText) {
  write("model/bom.mtl", "\xEF\xBB\xBFnewmtl marked\nKd 0 0 1\n");
  std::string utf16 = "\xFF\xFE";
  // Each character is followed by a zero byte, which after the FF FE mark makes it UTF-16 with the
  // low byte first. The braces matter: they build a string of two characters, where parentheses
  // would take c as a length. The UTF-8 mark is passed over without a word, but UTF-16 text earns
  // a warning.
  for (const char c : std::string("newmtl wide\n")) utf16 += std::string{c, '\0'};
  write("model/wide.mtl", utf16);
  const auto scene = read_model(std::string("mtllib bom.mtl wide.mtl\n") + three_vertices);
  ASSERT_EQ(scene.materials.size(), 2u);
  EXPECT_EQ(scene.materials[0].name, "marked");
  EXPECT_EQ(scene.materials[0].diffuse[2], 1.0f);
  EXPECT_EQ(scene.materials[1].name, "wide");
  EXPECT_EQ(warnings_, (std::vector<std::string>{(root_ / "model").string() + "/wide.mtl: read as UTF-16 text"}));
}

TEST_F(MaterialLibraries, ALibraryThatMayNotBeReadSaysSoInTheSystemsWords) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps permissions in access lists, which these tests do not set";
#else
  write("model/secret.mtl", "newmtl hidden\n");
  std::filesystem::permissions(root_ / "model" / "secret.mtl", std::filesystem::perms::none);
  // Permission bits do not bind a privileged user, so the read is run as one they do bind. The
  // warnings are turned into text inside the lambda, and that returned text is what the test
  // compares.
  const auto seen = orvane::test_support::run_unprivileged([&] {
    read_model(std::string("mtllib secret.mtl\n") + three_vertices);
    std::string text;
    for (const std::string& warning : local_warnings()) text += warning + "\n";
    return text;
  });
  ASSERT_TRUE(seen) << "the reader could not run as a user whom permissions bind";
  EXPECT_EQ(*seen, "model.obj:1: the material library 'secret.mtl' cannot be opened: " +
                       (root_ / "model" / "secret.mtl").string() +
                       " cannot be read (Permission denied); faces that use its materials will be white\n");
#endif
}

TEST_F(MaterialLibraries, AFileHasObjDataWhenAnythingWasReadOrALibraryOpened) {
  write("model/empty.mtl", "");
  // The s suffix makes a std::string from the literal's full length. A plain character pointer
  // would end at the first zero byte and the reader would see just the start of the data.
  const std::string png =
      "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde"
      "\x00\x00\x00\x0cIDAT\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00IEND"
      "\xae\x42\x60\x82"s;
  const std::string random =
      "\x0e\x9e\x23\x1c\x12\xb2\xd8\x65\x19\x9d\xcc\xd7\x90\xb5\xbf\xbb\x0c\x2b\x48\x8e\x32\x0b\xc1\x36"
      "\xd0\xa2\xeb\x9c\xfb\x79\x61\x17\x45\xbf\xa5\xa4\xfc\x16\x05\x9a\x46\x5b\xf2\x5a\x6a\x0d\xdc\xab"s;
  // has_obj_data asks whether anything was added or a library opened, not whether the lines look
  // right: "l 1" adds nothing and stays false, while an empty library that opens makes it true.
  // Libraries are counted per opening, so naming empty.mtl on two lines gives 2, and missing.mtl
  // adds none.
  const struct {
    const char* name;
    std::string text;
    bool has_obj_data;
    std::size_t libraries_opened;
  } cases[] = {
      {"an empty file", "", false, 0},
      {"comments only", "# nothing here\n\n#\n", false, 0},
      {"a PNG's bytes", png, false, 0},
      {"random bytes", random, false, 0},
      {"lines that add nothing", "vp 1 2\n g a\nV 1 2 3\nl 1\nlod 2\nmtllib\n", false, 0},
      {"a library that cannot be found", "mtllib missing.mtl\n", false, 0},
      {"usemtl makes the default object", "usemtl x\n", true, 0},
      {"so does s", "s 1\n", true, 0},
      {"an empty library that opens", "mtllib empty.mtl\n", true, 1},
      {"each library counts", "mtllib empty.mtl missing.mtl\nmtllib empty.mtl\n", true, 2},
      {"a vertex", "v 1 2 3\n", true, 0},
      {"a texture coordinate", "vt 0 1\n", true, 0},
      {"a normal", "vn 0 0 1\n", true, 0},
      {"a face", "f 1 2 3\n", true, 0},
      {"a line", "l 1 2\n", true, 0},
      {"a group", "g name\n", true, 0},
      {"an object", "o name\n", true, 0},
  };
  const std::string obj_path = (root_ / "model" / "model.obj").string();
  for (const auto& c : cases) {
    // Both settings are run because has_obj_data and libraries_opened must come out the same
    // whether or not the warning is wanted.
    for (const bool warn : {true, false}) {
      warnings_.clear();
      obj_read_t read;
      read_text(c.text, nullptr, {.path = obj_path, .warnings = &warnings_, .warn_of_no_obj_data = warn}, &read);
      EXPECT_EQ(read.has_obj_data, c.has_obj_data) << c.name;
      EXPECT_EQ(read.libraries_opened, c.libraries_opened) << c.name;
      const std::vector<std::string> local = local_warnings();
      // The warning is searched for and not compared with the whole list, since a case such as a
      // missing library puts its own warning there too.
      const bool warned = std::find(local.begin(), local.end(), "model.obj"s + nothing_read) != local.end();
      EXPECT_EQ(warned, warn && !c.has_obj_data) << c.name << (warn ? "" : ", not asked to warn");
    }
  }
}

TEST_F(MaterialLibraries, NamesAreTheBytesAsWritten) {
  // A path is bytes here: a Latin-1 name opens the file of those bytes, not
  // another one that dropping the byte would name.
#ifdef _WIN32
  GTEST_SKIP() << "Windows names files in UTF-16: a name that is not UTF-8 is no file's name there";
#endif
  write("model/caf\xc3\xa9.mtl", "newmtl utf8\n");
  write("model/caf\xe9.mtl", "newmtl latin1\n");
  // This file is the trap: a reader that dropped the byte E9 from the second name would open
  // caf.mtl and return "wrong" where "latin1" is expected.
  write("model/caf.mtl", "newmtl wrong\n");
  const auto scene = read_model("mtllib caf\xc3\xa9.mtl\nmtllib caf\xe9.mtl\n");
  ASSERT_EQ(scene.materials.size(), 2u);
  EXPECT_EQ(scene.materials[0].name, "utf8");
  EXPECT_EQ(scene.materials[1].name, "latin1");
}

}  // namespace
}  // namespace objlib

// How a file named by another file is found: libraries and textures written
// on other machines, with other separators, letter cases and folders.

#include "objlib/file_finder.hpp"
#include "objlib/file_io.hpp"
#include "support/platform.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace objlib {
namespace {

namespace fs = std::filesystem;

class FileFinder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("orvane-finder-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    for (const char* folder : {"lib", "model/textures", "cwd", "lib/dir.png"}) fs::create_directories(root_ / folder);
    for (const char* file : {"lib/wood.png", "model/wood.png", "model/metal.png", "cwd/only_here.png",
                             "model/textures/Wood.png", "lib/Brick.JPG", "lib/Tile.png", "lib/tile.PNG",
                             "lib/stone.png", "lib/SpiderTex.jpg", "lib/Same.png", "model/same.png"})
      std::ofstream(root_ / file) << "x";
    previous_ = fs::current_path();
    fs::current_path(root_ / "cwd");
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  // The folders of a texture: its library's, then the model's.
  std::vector<std::string> folders() const { return {(root_ / "lib").string(), (root_ / "model").string()}; }
  // A found path with the root left out, "-" for nothing found.
  std::string local(const std::shared_ptr<const found_file_t>& found) const {
    if (!found) return "-";
    return local(found->path());
  }
  std::string local(const std::string& path) const {
    const std::string prefix = (root_ / "").string();  // with the system's separator last
    return path.starts_with(prefix) ? path.substr(prefix.size()) : "./" + path;
  }

  fs::path root_, previous_;
};

TEST_F(FileFinder, TriesEachFolderThenSeparatorsThenLetterCaseThenTheBareName) {
  const struct {
    std::string written;
    const char* found;
  } cases[] = {
      {"wood.png", "lib/wood.png"},              // the library's folder first
      {"metal.png", "model/metal.png"},          // then the model's
      {"only_here.png", "./only_here.png"},      // then the current directory
      {"textures\\Wood.png", "model/textures/Wood.png"},
      {"textures\\\\/Wood.png", "model/textures/Wood.png"},  // runs of separators count as one
      {".\\SpiderTex.jpg", "lib/./SpiderTex.jpg"},           // assimp's spider.mtl
      {"brick.jpg", "lib/Brick.JPG"},                        // written on Windows for Brick.JPG
      {"textures\\wood.PNG", "model/textures/Wood.png"},
      {"TILE.png", "lib/Tile.png"},                          // several in any case: the first in byte order
      {"same.png", "model/same.png"},                        // an exact name anywhere beats a case match
      {"C:\\Users\\someone\\tex\\stone.png", "lib/stone.png"},  // the author's folder: the name alone
      {"/nowhere/stone.png", "lib/stone.png"},
      {"D:/art/STONE.PNG", "lib/stone.png"},
      {"other/sub/SpiderTex.jpg", "lib/SpiderTex.jpg"},
      {"dir.png", "-"},                                      // a folder is no file
      {"missing.png", "-"},
      {"", "-"},
  };
  for (const auto& c : cases) {
    file_finder_t finder;
    EXPECT_EQ(local(finder.find(c.written, folders())), c.found) << c.written;
  }
  file_finder_t finder;
  const std::string absolute = (root_ / "model" / "metal.png").string();
  EXPECT_EQ(finder.find(absolute, folders())->path(), absolute);
}

// Each folder of a name is matched in any letter case too, one component
// after the other, and never tried again in another case.
TEST_F(FileFinder, FindsEveryComponentInAnyLetterCaseAlongOnePath) {
  std::ofstream(root_ / "case_probe") << "x";
  if (fs::exists(root_ / "CASE_PROBE")) GTEST_SKIP() << "the file system here ignores letter case";
  for (const char* folder : {"one/Textures", "two/A/B", "three/a/B", "three/A/B", "four/Tex", "four/tex", "five/maps"})
    fs::create_directories(root_ / folder);
  for (const char* file : {"one/Textures/X.TGA", "two/A/B/C.PNG", "three/a/B/c.png", "three/A/B/C.PNG",
                           "four/Tex/y.png", "four/tex/x.png", "four/x.tga", "five/MAPS", "five/maps/z.png"})
    std::ofstream(root_ / file) << "x";
  const std::string root = root_.string();
  const struct {
    std::vector<const char*> folders;
    std::string written;
    const char* found;
  } cases[] = {
      {{"one"}, "textures\\x.tga", "one/Textures/X.TGA"},
      {{"two"}, "a/b/c.png", "two/A/B/C.PNG"},
      {{"three"}, "a/b/c.png", "three/a/B/c.png"},  // a component held as written is kept
      {{"four"}, "TEX/Y.PNG", "four/Tex/y.png"},     // Tex comes before tex in byte order
      {{"four"}, "TEX/x.png", "-"},                  // and tex is not tried after it
      {{"five"}, "Maps/z.png", "-"},                 // MAPS, a file, comes before maps
      {{"one"}, ".\\TEXTURES/x.TGA", "one/./Textures/X.TGA"},
      {{"one"}, "../TWO/a/b/c.png", "one/../two/A/B/C.PNG"},
      {{"four", "one"}, "textures/x.tga", "one/Textures/X.TGA"},  // before the name alone in four
      {{"four"}, "textures/x.tga", "four/x.tga"},
      {{"one"}, root + "/TWO/a/b/c.png", "two/A/B/C.PNG"},  // an absolute name from its root
  };
  for (const auto& c : cases) {
    std::vector<std::string> folders;
    for (const char* folder : c.folders) folders.push_back((root_ / folder).string());
    file_finder_t finder;
    EXPECT_EQ(local(finder.find(c.written, folders)), c.found) << c.written;
  }
}

TEST_F(FileFinder, AConfinedSearchInAnyLetterCaseRefusesWhatLiesOutside) {
  std::ofstream(root_ / "case_probe") << "x";
  if (fs::exists(root_ / "CASE_PROBE")) GTEST_SKIP() << "the file system here ignores letter case";
  fs::create_directories(root_ / "inside" / "Maps");
  fs::create_directories(root_ / "outside" / "Maps");
  std::ofstream(root_ / "inside" / "Maps" / "In.png") << "x";
  std::ofstream(root_ / "outside" / "Maps" / "Out.png") << "x";
  fs::create_directory_symlink(root_ / "outside", root_ / "inside" / "Elsewhere");
  const std::vector<std::string> folders = {(root_ / "inside").string()};
  const struct {
    const char* written;
    const char* found;
    bool refused_outside;
  } cases[] = {
      {"maps\\in.png", "inside/Maps/In.png", false},
      {"../OUTSIDE/maps/out.png", "-", true},
      {"elsewhere/maps/out.png", "-", true},  // outside once the link is resolved
  };
  for (const auto& c : cases) {
    file_finder_t finder((root_ / "inside").string());
    EXPECT_EQ(local(finder.find(c.written, folders)), c.found) << c.written;
    EXPECT_EQ(finder.refused_outside(), c.refused_outside) << c.written;
  }
}

// The open file is the answer while it is held; once let go, the path found
// is opened (and checked) again, and when it is gone, searched for anew.
TEST_F(FileFinder, AnswersAgainWithTheOpenFileWhileItIsHeldButNotAcrossFolders) {
  file_finder_t finder;
  std::shared_ptr<const found_file_t> held = finder.find("wood.png", folders());
  EXPECT_EQ(local(held), "lib/wood.png");
  std::error_code removed;
  fs::remove(root_ / "lib" / "wood.png", removed);
  if (!removed) {  // Windows removes no file that is open
    EXPECT_EQ(finder.find("wood.png", folders()), held);
    held.reset();
    EXPECT_EQ(local(finder.find("wood.png", folders())), "model/wood.png");
  }
  const std::vector<std::string> model_only = {(root_ / "model").string()};
  EXPECT_EQ(local(finder.find("wood.png", model_only)), "model/wood.png");
}

// What is there under the name but is no file to read is passed over for a
// file further on, and said when there is none.
TEST_F(FileFinder, PassesOverWhatIsNoFileToReadAndSaysWhatItWas) {
  fs::create_directory(root_ / "lib" / "metal.png");  // model/metal.png is a file
  fs::create_directory(root_ / "model" / "only_dir.png");
  const struct {
    const char* written;
    const char* found;
    std::string passed_over;
  } cases[] = {
      {"metal.png", "model/metal.png", ""},
      {"only_dir.png", "-", (root_ / "model").string() + "/only_dir.png is not a regular file (a folder)"},
      {"missing.png", "-", ""},
  };
  for (const auto& c : cases) {
    file_finder_t finder;
    EXPECT_EQ(local(finder.find(c.written, folders())), c.found) << c.written;
    EXPECT_EQ(finder.passed_over(), c.passed_over) << c.written;
    // Asked again, the answer is the same.
    EXPECT_EQ(local(finder.find(c.written, folders())), c.found) << c.written;
    EXPECT_EQ(finder.passed_over(), c.passed_over) << c.written;
  }
}

// The file found is the file read, whatever its name stands for by then.
TEST_F(FileFinder, AFoundFileIsReadAsItWasOpened) {
  std::ofstream(root_ / "lib" / "swap.mtl") << "newmtl first\n";
  std::ofstream(root_ / "lib" / "other.mtl") << "newmtl second\n";
  file_finder_t finder;
  const auto found = finder.find("swap.mtl", folders());
  ASSERT_TRUE(found);
  std::error_code replaced;
  fs::rename(root_ / "lib" / "other.mtl", root_ / "lib" / "swap.mtl", replaced);
  if (replaced) GTEST_SKIP() << "a file that is open is not replaced here: " << replaced.message();
  found_file_buffer_t buffer(found);
  std::istream in(&buffer);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "newmtl first\n");
  EXPECT_EQ(buffer.read_error(), 0);
}

TEST(FileFinderSearch, SaysWhereItLooked) {
  const std::vector<std::string> folders = {"/m/lib", "/m"};
  EXPECT_EQ(file_finder_t{}.describe_search("tex\\a.png", folders),
            "in /m/lib, /m and the current directory (also with '\\' as a folder separator, in any letter case, "
            "and as 'a.png' alone)");
  EXPECT_EQ(file_finder_t{}.describe_search("a.png", {}),
            "in the current directory (also with '\\' as a folder separator, in any letter case)");
  EXPECT_EQ(file_finder_t{}.describe_search("C:\\t\\a.png", folders),
            "at C:\\t\\a.png (also with '\\' as a folder separator, in any letter case, and as 'a.png' alone in "
            "/m/lib, /m and the current directory)");
}

TEST(AbsoluteName, IsASeparatorOrADriveFirst) {
  for (const char* name : {"/a", "\\a", "C:\\a", "d:/a", "\\\\server\\share"}) EXPECT_TRUE(is_absolute_name(name)) << name;
  for (const char* name : {"a", "./a", "C:a", "1:\\a", ""}) EXPECT_FALSE(is_absolute_name(name)) << name;
}

// Where the system reads '\\' and drive letters (Windows), folders and joins
// know them; elsewhere they are plain characters of a name.
TEST(PathParts, FolderAndJoinAsTheSystemReadsPaths) {
  const bool windows = support::platform::windows_paths;
  const struct {
    const char* path;
    const char* folder;          // folder_of on Linux
    const char* windows_folder;  // on Windows
  } folders[] = {
      {"house.obj", "", ""},
      {"/house.obj", "/", "/"},
      {"/models/house.obj", "/models", "/models"},
      {"models/", "models", "models"},
      {"C:\\models\\house.obj", "", "C:\\models"},
      {"C:\\house.obj", "", "C:\\"},
      {"C:house.obj", "", "C:"},
      {"C:/models/maison \xC3\xA9t\xC3\xA9/house.obj", "C:/models/maison \xC3\xA9t\xC3\xA9",
       "C:/models/maison \xC3\xA9t\xC3\xA9"},
      {"models\\sub/house.obj", "models\\sub", "models\\sub"},
      {"models/sub\\house.obj", "models", "models/sub"},
      {"\\\\server\\share\\house.obj", "", "\\\\server\\share"},
  };
  for (const auto& c : folders)
    EXPECT_EQ(folder_of(c.path), windows ? c.windows_folder : c.folder) << c.path;
  const struct {
    const char* folder;
    const char* name;
    const char* joined;
    const char* windows_joined;
  } joins[] = {
      {"", "a.mtl", "a.mtl", "a.mtl"},
      {"/m", "a.mtl", "/m/a.mtl", "/m/a.mtl"},
      {"/m/", "a.mtl", "/m/a.mtl", "/m/a.mtl"},
      {"/m", "/abs/a.mtl", "/abs/a.mtl", "/abs/a.mtl"},
      {"C:\\m", "a.mtl", "C:\\m/a.mtl", "C:\\m/a.mtl"},
      {"C:\\m\\", "a.mtl", "C:\\m\\/a.mtl", "C:\\m\\a.mtl"},
      {"C:", "a.mtl", "C:/a.mtl", "C:a.mtl"},
      {"/m", "D:\\lib\\a.mtl", "/m/D:\\lib\\a.mtl", "D:\\lib\\a.mtl"},
      {"/m", "\\lib\\a.mtl", "/m/\\lib\\a.mtl", "\\lib\\a.mtl"},
  };
  for (const auto& c : joins)
    EXPECT_EQ(join_path(c.folder, c.name), windows ? c.windows_joined : c.joined) << c.folder << " + " << c.name;
}

}  // namespace
}  // namespace objlib

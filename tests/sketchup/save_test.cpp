// SUModelSaveToFile: the format by extension, and saving that leaves either
// the whole new file or the old state, never a part.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/resource.h>
#endif
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "sketchup/model_save.h"
#include "tests/sketchup/model_test_support.hpp"

namespace {

using namespace model_test;

// `count` separate triangles in one geometry input.
void build_triangles(su_entities_t target, std::size_t count) {
  std::vector<su_point3d_t> points;
  std::vector<face_spec> faces;
  // Triangle i uses points 3i, 3i + 1 and 3i + 2 and lies in the plane x = i, so no two triangles
  // share a point: i = 2 takes points 6, 7 and 8 at x = 2. The output of a save therefore grows
  // steadily with the count, which the size-limit tests rely on.
  for (std::size_t i = 0; i < count; ++i) {
    points.push_back({double(i), 0, 0});
    points.push_back({double(i), 1, 0});
    points.push_back({double(i), 0, 1});
    faces.push_back({{3 * i, 3 * i + 1, 3 * i + 2}});
  }
  build_faces(target, points, faces);
}

class Saving : public api_test {
 protected:
  // The base part comes first because the model needs its session. One group with one triangle
  // gives each format some geometry to write, even in tests that add nothing.
  void SetUp() override {
    api_test::SetUp();
    std::tie(model, top) = make_model();
    build_faces(add_group(top, "g"), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
  }

  // Names in the folder, so that a stray temporary file shows.
  [[nodiscard]] std::vector<std::string> names_in_folder() const {
    std::vector<std::string> names;
    // Directory iteration has no fixed order, so the names are sorted to compare with literal
    // lists. Subfolders are not entered; each shows as a single name.
    for (const auto& entry : std::filesystem::directory_iterator(folder())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  su_model_t model{};
  su_entities_t top{};
};

enum class written { glb, gltf, json, dae, none };

// Judges by content, so a file written in the wrong format under the right name is noticed. The
// two signatures are tested before parsing, since neither GLB nor XML is JSON. What remains must
// parse: a top-level "asset", which glTF requires, tells glTF from the plain JSON format. Content
// of no known kind makes the parser throw, which fails the test.
written kind_of_file(const std::string& path) {
  if (!std::filesystem::exists(path)) return written::none;
  const auto bytes = read_bytes(path);
  if (bytes.size() >= 4 && std::string(bytes.begin(), bytes.begin() + 4) == "glTF") return written::glb;
  if (bytes.size() >= 5 && std::string(bytes.begin(), bytes.begin() + 5) == "<?xml") return written::dae;
  const auto doc = nlohmann::json::parse(bytes.begin(), bytes.end());
  return doc.contains("asset") ? written::gltf : written::json;
}

TEST_F(Saving, TheExtensionChoosesTheFormatWithoutRegardToCase) {
  struct extension_case {
    const char* name;
    su_result_t result;
    written format;
  };
  // Only what follows the last dot of the file name counts, so m.skp.glb is accepted and m.glb.bak
  // is not. A bare ".glb" is accepted too, though std::filesystem would report no extension for
  // it. The dot in "folder.glb/m" belongs to the folder; as that folder does not exist,
  // INVALID_ARGUMENT rather than FILE_ERROR also shows that the extension is judged first.
  const std::vector<extension_case> cases = {
      {"m.glb", SU_RESULT_OK, written::glb},          {"M.GLB", SU_RESULT_OK, written::glb},
      {"m.gltf", SU_RESULT_OK, written::gltf},        {"m.glTF", SU_RESULT_OK, written::gltf},
      {"m.json", SU_RESULT_OK, written::json},        {"m.Json", SU_RESULT_OK, written::json},
      {"m.dae", SU_RESULT_OK, written::dae},          {"M.DAE", SU_RESULT_OK, written::dae},
      {"m.skp.glb", SU_RESULT_OK, written::glb},      {".glb", SU_RESULT_OK, written::glb},
      {"m.skp", SU_RESULT_INVALID_ARGUMENT, written::none},
      {"m.SKP", SU_RESULT_INVALID_ARGUMENT, written::none},
      {"m.obj", SU_RESULT_INVALID_ARGUMENT, written::none},
      {"m.glb.bak", SU_RESULT_INVALID_ARGUMENT, written::none},
      {"m", SU_RESULT_INVALID_ARGUMENT, written::none},
      {"m.", SU_RESULT_INVALID_ARGUMENT, written::none},
      {"m.glbx", SU_RESULT_INVALID_ARGUMENT, written::none},
      {"folder.glb/m", SU_RESULT_INVALID_ARGUMENT, written::none},
  };
  for (const extension_case& c : cases) {
    const std::string path = file(c.name);
    EXPECT_EQ(SUModelSaveToFile(model, path.c_str()), c.result) << c.name;
    EXPECT_EQ(kind_of_file(path), c.format) << c.name;
  }
  // The accepted cases leave their files behind, so this looks for temporary names instead of an
  // empty folder.
  for (const std::string& name : names_in_folder()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(Saving, ASaveReplacesAnExistingFile) {
  // These three bytes are no signature and no JSON, so kind_of_file would throw if they were still
  // there after the save.
  write_bytes(file("m.glb"), {'o', 'l', 'd'});
  ASSERT_EQ(SUModelSaveToFile(model, file("m.glb").c_str()), SU_RESULT_OK);
  EXPECT_EQ(kind_of_file(file("m.glb")), written::glb);
  EXPECT_EQ(names_in_folder(), (std::vector<std::string>{"m.glb"}));
}

#ifdef _WIN32
constexpr const char* no_size_limit = "Windows has no limit on a process's file size (setrlimit) to make a write fail";

// Another program holding the file open without letting it be replaced (as
// a viewer may on Windows): replacing it fails.
class held_open {
 public:
  // Sharing only reads lets read_bytes still open the file, while writing, deleting or renaming
  // over it is refused until the handle closes.
  explicit held_open(const std::string& path)
      : handle_(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~held_open() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  // A copy would close the same handle twice.
  held_open(const held_open&) = delete;
  held_open& operator=(const held_open&) = delete;
  // Must be checked before the save: if the open failed, nothing would block the replacement and
  // the test would prove nothing.
  [[nodiscard]] bool holds() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST_F(Saving, AFailedReplaceLeavesTheOldFileAndNoOther) {
  build_triangles(top, 20000);
  const std::vector<unsigned char> old_bytes = {'o', 'l', 'd'};
  for (const char* name : {"m.glb", "m.gltf", "m.json", "m.dae"}) {
    write_bytes(file(name), old_bytes);
    su_result_t result = SU_RESULT_OK;
    {
      // The inner scope ends the hold before the second save, which has to replace the same file.
      const held_open viewer(file(name));
      ASSERT_TRUE(viewer.holds()) << name;
      result = SUModelSaveToFile(model, file(name).c_str());
    }
    EXPECT_EQ(result, SU_RESULT_FILE_ERROR) << name;
    EXPECT_EQ(read_bytes(file(name)), old_bytes) << name;
    // Once it is let go the same save works, over the old file.
    EXPECT_EQ(SUModelSaveToFile(model, file(name).c_str()), SU_RESULT_OK) << name;
    EXPECT_NE(read_bytes(file(name)), old_bytes) << name;
  }
  EXPECT_EQ(names_in_folder(), (std::vector<std::string>{"m.dae", "m.glb", "m.gltf", "m.json"}));
}
#endif
TEST_F(Saving, AFailedWriteLeavesTheOldFileAndNoOther) {
#ifdef _WIN32
  GTEST_SKIP() << no_size_limit << "; AFailedReplaceLeavesTheOldFileAndNoOther fails the save at its last step";
#else
  // Big enough that no saver gets it all out in one write.
  build_triangles(top, 200000);
  const std::vector<unsigned char> old_bytes = {'o', 'l', 'd'};
  for (const char* name : {"m.glb", "m.gltf", "m.json", "m.dae"}) {
    write_bytes(file(name), old_bytes);
    su_result_t result = SU_RESULT_OK;
    {
      // The limit is 1,048,576 bytes. The 200,000 triangles have 600,000 distinct points, which at
      // 12 bytes each take 7,200,000 bytes as GLB positions alone, so the write breaks off
      // part-way. The result is carried out of the scope so that the checks and the second save
      // run without the limit.
      const file_size_limit limit(1 << 20);
      result = SUModelSaveToFile(model, file(name).c_str());
    }
    EXPECT_EQ(result, SU_RESULT_FILE_ERROR) << name;
    EXPECT_EQ(read_bytes(file(name)), old_bytes) << name;
    // With no limit the same save works.
    EXPECT_EQ(SUModelSaveToFile(model, file(name).c_str()), SU_RESULT_OK) << name;
  }
  // Four saves leave exactly four names: no temporary file stays, and glTF puts no separate buffer
  // file beside itself.
  EXPECT_EQ(names_in_folder(), (std::vector<std::string>{"m.dae", "m.glb", "m.gltf", "m.json"}));
#endif
}

TEST_F(Saving, AReplacedFileKeepsItsPermissionsAndANewOneTakesTheUmasks) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no permission bits and no umask";
#else
  write_bytes(file("kept.glb"), {'o', 'l', 'd'});
  // 0640 differs from the 0644 that a new file gets under a umask of 022, so a replacement that
  // merely took default permissions would show.
  std::filesystem::permissions(file("kept.glb"), std::filesystem::perms(0640));
  ASSERT_EQ(SUModelSaveToFile(model, file("kept.glb").c_str()), SU_RESULT_OK);
  EXPECT_EQ(std::filesystem::status(file("kept.glb")).permissions(), std::filesystem::perms(0640));
  // umask returns the previous mask, which is put back below because it applies to the whole
  // process. With 022, a new file's 0666 becomes 0644; a temporary file created as private and
  // then renamed would fail this check.
  const mode_t mask = ::umask(022);
  ASSERT_EQ(SUModelSaveToFile(model, file("new.glb").c_str()), SU_RESULT_OK);
  ::umask(mask);
  EXPECT_EQ(std::filesystem::status(file("new.glb")).permissions(), std::filesystem::perms(0644));
#endif
}

TEST_F(Saving, TheOptionsSayWhyAWriteFailedAndReportProgressThatCanStop) {
  // With the triangle from SetUp this makes 250,001 faces, enough for two reports while preparing.
  // One more while writing reaches the minimum of three expected below.
  build_triangles(top, 250000);
  su_save_options_t options{};
#ifdef _WIN32
  std::printf("[ SKIPPED  ] the EFBIG part: %s\n", no_size_limit);
#else
  {
    const file_size_limit limit(1 << 20);
    EXPECT_EQ(SUModelSaveToFileWithOptions(model, file("m.glb").c_str(), &options), SU_RESULT_FILE_ERROR);
  }
  EXPECT_EQ(options.system_error, EFBIG);
#endif
  // The same options are passed again, so ENOENT here also shows that a later failure overwrites
  // the error number of an earlier one.
  EXPECT_EQ(SUModelSaveToFileWithOptions(model, file("no such folder/m.glb").c_str(), &options), SU_RESULT_FILE_ERROR);
  EXPECT_EQ(options.system_error, ENOENT);

  // Reports while preparing (every 100,000 faces) and while writing; the
  // percent never goes back. Stopping at any report leaves nothing.
  struct recorder_t {
    std::vector<double> percents;
    std::size_t stop_at = 0;
    // The percent is stored before the comparison, so stop_at = 1 stops at the first report. The
    // default 0 never matches, as the size is at least 1 by then. A nonzero return asks the save
    // to stop.
    static int report(void* context, double percent) {
      auto* self = static_cast<recorder_t*>(context);
      self->percents.push_back(percent);
      return self->percents.size() == self->stop_at ? 1 : 0;
    }
  };
  for (const char* name : {"p.glb", "p.gltf", "p.json", "p.dae"}) {
    recorder_t all;
    options = {&recorder_t::report, &all, 0, 0};
    ASSERT_EQ(SUModelSaveToFileWithOptions(model, file(name).c_str(), &options), SU_RESULT_OK) << name;
    EXPECT_GE(all.percents.size(), 3u) << name;
    EXPECT_TRUE(std::is_sorted(all.percents.begin(), all.percents.end())) << name;
    EXPECT_FALSE(options.cancelled);
    // The full run gives the number of reports, and each one is then tried as the stopping point.
    // This relies on the same model giving the same reports every time. The final round stops at
    // the very last report, when even then no file may appear.
    for (std::size_t stop = 1; stop <= all.percents.size(); ++stop) {
      // Before the first round this removes the file of the full run, so the existence check below
      // speaks only of the stopped save.
      std::filesystem::remove(file(name));
      recorder_t stopping;
      stopping.stop_at = stop;
      options = {&recorder_t::report, &stopping, 0, 0};
      // A stop has its own result, GENERIC_FAILURE with cancelled set, which callers can tell from
      // a FILE_ERROR.
      EXPECT_EQ(SUModelSaveToFileWithOptions(model, file(name).c_str(), &options), SU_RESULT_GENERIC_FAILURE);
      EXPECT_TRUE(options.cancelled) << name << " " << stop;
      EXPECT_EQ(stopping.percents.size(), stop) << "nothing is asked after the stop";
      EXPECT_FALSE(std::filesystem::exists(file(name))) << name;
    }
  }
  EXPECT_EQ(names_in_folder(), (std::vector<std::string>{}));
}

TEST_F(Saving, AFailedFirstSaveLeavesNothing) {
#ifdef _WIN32
  GTEST_SKIP() << no_size_limit;
#else
  {
    // With a limit of 0 even the first byte is refused. There is no old file to keep, so the
    // folder must end up empty.
    const file_size_limit limit(0);
    EXPECT_EQ(SUModelSaveToFile(model, file("m.glb").c_str()), SU_RESULT_FILE_ERROR);
  }
  EXPECT_TRUE(names_in_folder().empty());
#endif
}

TEST_F(Saving, PathsThatCannotBeWritten) {
  std::filesystem::create_directory(folder() / "taken.glb");
  // The file inside lets the last check prove that the folder was neither removed nor emptied to
  // make room for the save.
  write_bytes(file("taken.glb/inside"), {1});
  const std::vector<std::pair<std::string, su_result_t>> cases = {
      {file("no such folder/m.glb"), SU_RESULT_FILE_ERROR},
      {file("taken.glb"), SU_RESULT_FILE_ERROR},
  };
  for (const auto& [path, result] : cases) EXPECT_EQ(SUModelSaveToFile(model, path.c_str()), result) << path;
  EXPECT_EQ(names_in_folder(), (std::vector<std::string>{"taken.glb"}));
  EXPECT_EQ(read_bytes(file("taken.glb/inside")), (std::vector<unsigned char>{1}));
}

TEST_F(Saving, AFileInTheCurrentFolder) {
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(folder());
  // A bare name has an empty folder part, a case that the full paths of the other tests do not
  // reach.
  const su_result_t result = SUModelSaveToFile(model, "here.json");
  // The current folder belongs to the whole process, so it is restored before any check.
  std::filesystem::current_path(before);
  EXPECT_EQ(result, SU_RESULT_OK);
  EXPECT_EQ(kind_of_file(file("here.json")), written::json);
}

}  // namespace

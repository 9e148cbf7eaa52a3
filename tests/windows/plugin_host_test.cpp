// The plug-in DLL as a Windows host uses it: loaded with LoadLibraryW, its
// one export looked up by name, every corpus model converted through it to
// the same bytes as the tool writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/importer_interface.hpp"
#include "tests/corpus_files.hpp"
#include "tests/windows_process.hpp"

namespace {

namespace fs = std::filesystem;
using orvane::test_support::run_process;
using orvane::test_support::wide_text;

// The vector is empty when the file cannot be opened as well as when the file itself is empty.
std::vector<char> bytes_of(const fs::path& path) {
  // Binary mode stops Windows from turning CR LF pairs into LF or ending the read at a 0x1A byte,
  // either of which would hide a difference.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lets a conversion run to its end: it never asks for a cancel and drops the percentages. Only the
// latest status message is kept, for the test to print when plug-in and tool disagree.
class quiet_progress final : public HostProgressCallback {
 public:
  bool IsCancelRequested() override { return false; }
  void SetPercentComplete(double) override {}
  void SetStatusMessage(const std::string& message) override { last_message = message; }
  std::string last_message;
};

class PluginDll : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the tests share one loaded library. A failed
  // load leaves the handle null, which SetUp turns into a failure of each test.
  static void SetUpTestSuite() { library_ = ::LoadLibraryW(wide_text(ORVANE_PLUGIN_PATH).c_str()); }
  void SetUp() override {
    ASSERT_NE(library_, nullptr) << "LoadLibraryW(" << ORVANE_PLUGIN_PATH << ") failed: " << ::GetLastError();
    // One folder per process and test: CTest runs the tests side by side.
    folder_ = fs::temp_directory_path() / ("orvane-plugin-dll-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Windows reuses process ids, so a run that was cut short may have left a folder of this name.
    // Old output there could pass for the file of a conversion that wrote nothing.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static HMODULE library_;
  fs::path folder_;
};

HMODULE PluginDll::library_ = nullptr;

TEST_F(PluginDll, ExportsTheEntryPointAndNothingOfItsOwnInside) {
  EXPECT_NE(::GetProcAddress(library_, importer_export_name), nullptr);
  // Its load and unload and the importer's code are not reachable by name.
  for (const char* inner : {"LoadPlugin", "UnloadPlugin", "ConvertObjFile", "SUModelCreate", "wxInitialize"})
    EXPECT_EQ(::GetProcAddress(library_, inner), nullptr) << inner;
}

TEST_F(PluginDll, ConvertsEveryCorpusModelToTheToolsBytes) {
  // The step through void* avoids compiler warnings about casting between unlike function pointer
  // types.
  const auto get = reinterpret_cast<GetImporterInterfaceFunction>(
      reinterpret_cast<void*>(::GetProcAddress(library_, importer_export_name)));
  ASSERT_NE(get, nullptr);
  SketchUpModelImporterInterface* const importer = get();
  ASSERT_NE(importer, nullptr);
  EXPECT_EQ(get(), importer) << "one importer for the library's life";
  EXPECT_EQ(importer->GetExtension(0), "obj");
  const auto files = orvane::test_support::corpus_obj_files();
  // With no models the loop below would run zero times and the test would pass without comparing
  // anything.
  ASSERT_FALSE(files.empty());
  for (const fs::path& obj : files) {
    const std::string name = obj.stem().string();
    // Both outputs take the model's stem: cube.obj gives cube.plugin.glb and cube.tool.glb.
    const fs::path through_plugin = folder_ / (name + ".plugin.glb"), by_tool = folder_ / (name + ".tool.glb");
    quiet_progress progress;
    const bool converted = importer->ConvertFile(obj.string(), through_plugin.string(), &progress, nullptr);
    const int status = run_process({std::string(ORVANE_BINARY_DIR) + "/bin/orvane-import.exe", "-q", obj.string(),
                                    by_tool.string()},
                                   (folder_ / "tool.out").string(), (folder_ / "tool.err").string());
    // The two must agree, not succeed: a model that both refuse passes. EXPECT rather than ASSERT
    // lets the loop go on to the remaining models after a mismatch.
    EXPECT_EQ(converted, status == 0) << obj << ": " << progress.last_message;
    if (converted) {
      EXPECT_EQ(bytes_of(through_plugin), bytes_of(by_tool)) << obj;
    } else {
      EXPECT_FALSE(fs::exists(through_plugin)) << obj << ": a failed conversion leaves nothing";
    }
  }
}

}  // namespace

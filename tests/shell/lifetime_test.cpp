// The plug-in's load and unload. Each case runs in a fresh process, as a
// host's would: the library loads once per process, and its unload runs
// when the process ends (it is never really unloaded before).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/app.h>
#include <wx/toplevel.h>

#include "tests/shell/option_probe.hpp"
#include "tests/shell/plugin_loader.hpp"
#include "tests/ui/dialog_controls.hpp"

namespace {

using namespace orvane::test_support;
using ::testing::ExitedWithCode;

// A check inside the child process: a failure says what failed on standard
// error and ends the child with a status the parent reports.
#define CHILD_CHECK(condition)                                                             \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::_Exit(1);                                                                       \
    }                                                                                      \
  } while (false)

// Registered before the plug-in is opened, so it runs after the plug-in's
// own unload, which registers itself later.
void CheckToolkitStopped() {
  CHILD_CHECK(wxTheApp == nullptr);
  CHILD_CHECK(wxTopLevelWindows.empty());
  std::fputs("toolkit stopped\n", stderr);
}

class Lifetime : public ::testing::Test {
 protected:
  // A child that starts afresh (exec), not a fork of a process whose
  // toolkit may already run.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Lifetime, LoadStartsTheToolkitAndUnloadStopsItWithoutAnImporter) {
  EXPECT_EXIT(
      {
        std::atexit(CheckToolkitStopped);
        void* const handle = open_plugin();
        CHILD_CHECK(wxTheApp != nullptr);           // registered and started at load
        CHILD_CHECK(count_options_dialogs() == 0);  // the importer comes with the export
        ::dlclose(handle);
        std::exit(0);
      },
      ExitedWithCode(0), "toolkit stopped");
}

bool dialog_destroyed = false;

TEST_F(Lifetime, UnloadDestroysTheImporterAndItsDialogThenStopsTheToolkit) {
  EXPECT_EXIT(
      {
        std::atexit(CheckToolkitStopped);
        std::atexit([] { CHILD_CHECK(dialog_destroyed); });
        void* const handle = open_plugin();
        SketchUpModelImporterInterface* const importer = plugin_export(handle)();
        CHILD_CHECK(importer != nullptr);
        CHILD_CHECK(count_options_dialogs() == 1);
        find_options_dialog().dialog->Bind(wxEVT_DESTROY, [](wxWindowDestroyEvent&) { dialog_destroyed = true; });
        ::dlclose(handle);
        std::exit(0);
      },
      ExitedWithCode(0), "toolkit stopped");
}

TEST_F(Lifetime, ClosingAndOpeningAgainKeepsTheImporterAndItsOptions) {
  // The library is never really unloaded (GTK cannot be loaded twice into a
  // process), so a host that closes and reopens it finds it as it was.
  EXPECT_EXIT(
      {
        void* handle = open_plugin();
        SketchUpModelImporterInterface* const importer = plugin_export(handle)();
        find_options_dialog().units->SetSelection(5);
        find_options_dialog().smooth->SetValue(false);
        find_options_dialog().skip_textures->SetValue(true);
        ::dlclose(handle);
        handle = open_plugin();
        CHILD_CHECK(plugin_export(handle)() == importer);
        CHILD_CHECK(count_options_dialogs() == 1);
        CHILD_CHECK(find_options_dialog().units->GetSelection() == 5);
        CHILD_CHECK(!find_options_dialog().smooth->GetValue());
        CHILD_CHECK(find_options_dialog().skip_textures->GetValue());
        std::exit(0);
      },
      ExitedWithCode(0), "");
}

TEST_F(Lifetime, WithoutADisplayTheImporterConvertsWithTheDefaults) {
  const auto folder = std::filesystem::temp_directory_path() / ("orvane-no-display-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string input = (folder / "probe.obj").string(), output = (folder / "probe.json").string();
  std::ofstream(input) << probe_obj;
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        // Unload must skip stopping a toolkit that never started: stopping
        // it would crash at exit.
        std::atexit([] { std::fputs("exited cleanly\n", stderr); });
        void* const handle = open_plugin();
        CHILD_CHECK(wxTheApp == nullptr);  // the toolkit deleted the application when it failed
        SketchUpModelImporterInterface* const importer = plugin_export(handle)();
        CHILD_CHECK(importer != nullptr);
        CHILD_CHECK(!importer->HasOptions());
        CHILD_CHECK(importer->HasProgress());
        importer->RunOptionsDialog();  // returns at once
        CHILD_CHECK(importer->ConvertFile(input, output, nullptr, nullptr));
        CHILD_CHECK(observe_options(output) == default_options());
        ::dlclose(handle);
        std::exit(0);
      },
      ExitedWithCode(0), "exited cleanly");
  std::filesystem::remove_all(folder);
}

}  // namespace

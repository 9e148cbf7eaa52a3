// The importer as a host uses it: the plug-in opened with dlopen, the
// importer obtained through the export, and only the host's interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/shell/host_progress_recorder.hpp"
#include "tests/shell/option_probe.hpp"
#include "tests/shell/plugin_loader.hpp"
#include "tests/shell/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvane::test_support;

// The answers a host reads when it lists the importer, as text.
std::vector<std::pair<std::string, std::string>> listing(const SketchUpModelImporterInterface& importer) {
  // Collects the answers as name and value pairs in a fixed order, so that two listings can be
  // compared as a whole and a failure shows which answer changed.
  std::vector<std::pair<std::string, std::string>> answers = {
      {"GetImporterId", importer.GetImporterId()},
      {"GetExtensionCount", std::to_string(importer.GetExtensionCount())},
      {"GetFileTypeDescription", importer.GetFileTypeDescription()},
      {"HasOptions", importer.HasOptions() ? "yes" : "no"},
      {"HasProgress", importer.HasProgress() ? "yes" : "no"},
      {"ReservedQuery", std::to_string(importer.ReservedQuery())},
  };
  // With an extension count of 1 only index 0 is in range. The others lie just above, further
  // above and below it, and at both ends of int, and must still get an answer.
  for (const int index : {0, 1, 5, -1, INT_MIN, INT_MAX})
    answers.emplace_back("GetExtension(" + std::to_string(index) + ")", importer.GetExtension(index));
  return answers;
}

TEST(Importer, AnswersTheHostsListingQueries) {
  const SketchUpModelImporterInterface& importer = plugin_importer();
  const std::string id = importer.GetImporterId();
  // Requires one or more lowercase labels, each ending in a dot, before "importers.obj". In
  // "com.orvane.importers.obj" those labels are "com." and "orvane.".
  EXPECT_TRUE(std::regex_match(id, std::regex(R"(([a-z0-9-]+\.)+importers\.obj)"))) << id;
  // The id is compared with itself here, as its form was checked above. The comparison fixes the
  // other answers, including "obj" for each index out of range.
  EXPECT_EQ(listing(importer), (std::vector<std::pair<std::string, std::string>>{
                                   {"GetImporterId", id},
                                   {"GetExtensionCount", "1"},
                                   {"GetFileTypeDescription", "OBJ Files (*.obj)"},
                                   {"HasOptions", "yes"},
                                   {"HasProgress", "yes"},
                                   {"ReservedQuery", "0"},
                                   {"GetExtension(0)", "obj"},
                                   {"GetExtension(1)", "obj"},
                                   {"GetExtension(5)", "obj"},
                                   {"GetExtension(-1)", "obj"},
                                   {"GetExtension(-2147483648)", "obj"},
                                   {"GetExtension(2147483647)", "obj"},
                               }));
  // A constant: the host may compare it with what it stored earlier.
  EXPECT_EQ(plugin_importer().GetImporterId(), id);
}

TEST(Importer, EveryCallOfTheExportGivesTheSameImporter) {
  void* const handle = open_plugin();
  const GetImporterInterfaceFunction get_importer = plugin_export(handle);
  SketchUpModelImporterInterface* const first = get_importer();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(get_importer(), first);
  // Opening the library again is not a new load: the same importer.
  void* const again = open_plugin();
  // dlopen returns the same handle for a library that is already loaded and counts the opening,
  // which is why each open_plugin() is matched by its own dlclose.
  EXPECT_EQ(again, handle);
  EXPECT_EQ(plugin_export(again)(), first);
  ::dlclose(again);
  ::dlclose(handle);
}

class Conversion : public TempFolderTest {
 protected:
  SketchUpModelImporterInterface& importer_ = plugin_importer();
};

TEST_F(Conversion, ReservedNotifyChangesNothing) {
  // The listing is taken on both sides of the call, and the conversion after it must still give
  // the default options. Together they cover the answers a host can query and the settings that
  // only show in an output.
  const auto before = listing(importer_);
  const std::string input = write("probe.obj", probe_obj);
  importer_.ReservedNotify();
  EXPECT_EQ(listing(importer_), before);
  ASSERT_TRUE(importer_.ConvertFile(input, path("probe.json"), nullptr, nullptr));
  EXPECT_EQ(observe_options(path("probe.json")), default_options());
}

TEST_F(Conversion, WithoutAProgressObjectConvertsAndReportsNothing) {
  const std::string input = write("probe.obj", probe_obj);
  ASSERT_TRUE(importer_.ConvertFile(input, path("probe.json"), nullptr, nullptr));
  EXPECT_EQ(observe_options(path("probe.json")), default_options());
}

TEST_F(Conversion, ReportsEachStageToTheHost) {
  const std::string input = write("probe.obj", probe_obj);
  HostProgressRecorder progress;
  // The fourth argument is the host's and is never looked at.
  int reserved = 0;
  ASSERT_TRUE(importer_.ConvertFile(input, path("probe.glb"), &progress, &reserved));
  // The full list is compared, so a report that is added, dropped or moved fails the test, as does
  // a repeated one beyond the two for parsing.
  EXPECT_EQ(progress.reports(),
            (std::vector<std::string>{"0% Parsing obj file...", "0% Parsing obj file...",
                                      "0% Creating SketchUp model...", "100% Creating SketchUp model...",
                                      "0% Saving...", "10% Saving..."}));
  EXPECT_TRUE(fs::exists(path("probe.glb")));
}

TEST_F(Conversion, AFailureSendsItsReasonAsTheLastStatusMessage) {
  const std::string good = write("good.obj", probe_obj);
  const std::string bad = write("bad.obj", "v 1 2 3\n# fine\nv\nf 1 1 1\n");
  const std::string missing = path("missing.obj");
  const struct {
    const char* what;
    std::string input, output, message;
  } cases[] = {
      {"an input that cannot be opened", missing, path("a.json"),
       missing + ": Can't open file! (No such file or directory)"},
      {"a folder as input", folder_.string(), path("b.json"), folder_.string() + ": Can't open file! (Is a directory)"},
      {"a line the reader rejects", bad, path("c.json"), bad + ":3: parse error"},
      {"an output format that cannot be written", good, path("d.txt"),
       "Cannot write '" + path("d.txt") +
           "': '.txt' is not a format this tool writes; the formats are .glb, .gltf, .dae or .json"},
      {"an output folder that does not exist", good, path("none/e.json"),
       "Cannot write '" + path("none/e.json") + "': the folder '" + path("none") + "' does not exist"},
  };
  for (const auto& row : cases) {
    // A new recorder for each row, so that the last event and the count below belong to this
    // conversion alone.
    HostProgressRecorder progress;
    EXPECT_FALSE(importer_.ConvertFile(row.input, row.output, &progress, nullptr)) << row.what;
    ASSERT_FALSE(progress.events.empty()) << row.what;
    EXPECT_EQ(progress.events.back(), row.message) << row.what;
    // Sent once, on its own: no percentage goes with it.
    EXPECT_EQ(std::count(progress.events.begin(), progress.events.end(), row.message), 1) << row.what;
    // The reason must reach the host as a bare status message, so no report that pairs a
    // percentage with a text may contain it.
    for (const std::string& report : progress.reports())
      EXPECT_EQ(report.find(row.message), std::string::npos) << row.what << ": " << report;
    EXPECT_FALSE(fs::exists(row.output)) << row.what;
  }
}

TEST_F(Conversion, WarningsReachTheHostAsStatusMessagesBeforeItReturns) {
  const std::string warned = write("warned.obj", "mtllib gone.mtl\n" + std::string(probe_obj));
  const std::string warning = "warning: " + warned +
                              ":1: the material library 'gone.mtl' cannot be opened; faces that use its materials "
                              "will be white";
  HostProgressRecorder progress;
  ASSERT_TRUE(importer_.ConvertFile(warned, path("w.json"), &progress, nullptr));
  ASSERT_FALSE(progress.events.empty());
  EXPECT_EQ(progress.events.back(), warning);
  // The warning was the last event, yet the last progress report is still the one for saving: a
  // warning must not be taken for a stage.
  EXPECT_EQ(progress.reports().back(), "10% Saving...");

  // With a failure, its reason still comes last: a save that fails, since
  // the checks of the output come before anything is read.
  std::filesystem::create_directory(folder_ / "taken.json");
  HostProgressRecorder failing;
  EXPECT_FALSE(importer_.ConvertFile(warned, path("taken.json"), &failing, nullptr));
  ASSERT_GE(failing.events.size(), 2u);
  // A folder stands at the output path, and its name and parent pass the earlier checks, so the
  // failure comes only at the save. By then the input has been read and has caused the warning,
  // which must arrive just before the reason.
  EXPECT_EQ(failing.events[failing.events.size() - 2], warning);
  EXPECT_EQ(failing.events.back(), "Cannot save '" + path("taken.json") + "': Is a directory");
}

// A host's progress object that throws what is no std::exception.
class ThrowingProgress final : public HostProgressCallback {
 public:
  // An int is not caught by a handler for std::exception, so the importer needs one that catches
  // everything to turn this into a failed conversion.
  bool IsCancelRequested() override { throw 42; }
  void SetPercentComplete(double) override {}
  // Does not throw, so the importer can still deliver its reason through the very object that
  // failed.
  void SetStatusMessage(const std::string& message) override { last = message; }
  std::string last;
};

TEST_F(Conversion, AHostObjectThrowingAnythingFailsThatConversionOnly) {
  // The material name acts as a marker: if anything of this failed conversion survived,
  // "from_earlier" could turn up in the next model.
  const std::string input = write("material.obj", "mtllib lib.mtl\nusemtl from_earlier\n" + probe_obj);
  write("lib.mtl", "newmtl from_earlier\nKd 1 0 0\n");
  ThrowingProgress throwing;
  EXPECT_FALSE(importer_.ConvertFile(input, path("a.json"), &throwing, nullptr));
  EXPECT_EQ(throwing.last, "The conversion was stopped by an error of the host's progress object");
  EXPECT_FALSE(fs::exists(path("a.json")));
  // The next conversion starts afresh: nothing of the one that failed.
  ASSERT_TRUE(importer_.ConvertFile(write("probe.obj", probe_obj), path("b.json"), nullptr, nullptr));
  std::ifstream saved(path("b.json"));
  const auto model = nlohmann::json::parse(saved);
  // Exactly one material, the one named below, shows that the first input's material did not carry
  // over.
  ASSERT_EQ(model.at("materials").size(), 1u);
  EXPECT_EQ(model.at("materials")[0].at("name"), "null_material");
}

TEST_F(Conversion, AHostObjectThatRunsOutOfMemoryGetsAFailureNotAnException) {
  // Both reporting methods throw, so the importer's attempt to send the reason for the failure
  // fails as well. It must swallow that second exception too and simply return false.
  struct failing_t final : public HostProgressCallback {
    bool IsCancelRequested() override { return false; }
    void SetPercentComplete(double) override { throw std::bad_alloc(); }
    void SetStatusMessage(const std::string&) override { throw std::bad_alloc(); }
  } failing;
  // Starts as true so that the later check proves something: if ConvertFile threw, the assignment
  // would not happen and the value would still be true.
  bool converted = true;
  EXPECT_NO_THROW(converted = importer_.ConvertFile(write("probe.obj", probe_obj), path("a.json"), &failing, nullptr));
  EXPECT_FALSE(converted);
  EXPECT_FALSE(fs::exists(path("a.json")));
}

// Holds its conversion at the first report until told to go on.
class HeldProgress final : public HostProgressCallback {
 public:
  // Announces that the conversion has got here, then sleeps until Release(). The wait gives up the
  // mutex while it sleeps, which lets the test's thread read reached_ and set released_. As
  // released_ is never reset, later questions pass straight through, and the answer false lets the
  // conversion run to its end.
  bool IsCancelRequested() override {
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    return false;
  }
  void SetPercentComplete(double) override {}
  void SetStatusMessage(const std::string&) override {}
  // Waits on a flag and not on the bare notification, so it also returns when the conversion
  // reached its first question before this call.
  void WaitUntilReached() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return reached_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  // One condition serves both directions, so each side notifies all waiters and each waiter checks
  // its own flag.
  std::condition_variable changed_;
  bool reached_ = false, released_ = false;
};

TEST_F(Conversion, ASecondConversionWhileOneRunsFailsAtOnceWithAMessage) {
  const std::string input = write("probe.obj", probe_obj);
  HeldProgress held;
  // Written by the other thread and read only after join(), which orders the two accesses without
  // a lock.
  bool first_converted = false;
  std::thread first([&] { first_converted = importer_.ConvertFile(input, path("first.json"), &held, nullptr); });
  // From here on the first conversion is known to be inside ConvertFile. Without this wait the
  // second call might come first and succeed.
  held.WaitUntilReached();
  HostProgressRecorder second;
  // Runs on the test's own thread while the first conversion is held. It has to return by itself,
  // because Release() comes only later: an importer that queued the second call would hang here
  // for good.
  EXPECT_FALSE(importer_.ConvertFile(input, path("second.json"), &second, nullptr));
  ASSERT_FALSE(second.events.empty());
  EXPECT_EQ(second.events.back(), "Another conversion is running in this process; a host runs one conversion at a time");
  EXPECT_FALSE(fs::exists(path("second.json")));
  // Must come before join(), since the first thread cannot end while its progress object holds it.
  held.Release();
  first.join();
  EXPECT_TRUE(first_converted);
  EXPECT_EQ(observe_options(path("first.json")), default_options());
}

TEST_F(Conversion, ACancellationSendsNoMessage) {
  const std::string input = write("probe.obj", probe_obj);
  // The conversion asks at each of its four report points; a cancel request
  // at any of them ends it there, with nothing sent after the question.
  for (int query = 1; query <= 4; ++query) {
    // The number given is the question that gets the cancel. With 3, the first two questions are
    // answered with no and the third with yes.
    HostProgressRecorder progress(query);
    EXPECT_FALSE(importer_.ConvertFile(input, path("probe.json"), &progress, nullptr)) << query;
    // An equal count shows both that the conversion got as far as this question and that it did
    // not ask again after the cancel.
    EXPECT_EQ(progress.queries, query);
    ASSERT_FALSE(progress.events.empty());
    // The question itself is the last thing recorded. This sets a cancellation apart from a
    // failure, although ConvertFile returns false for both: a failure would end with its reason.
    EXPECT_EQ(progress.events.back(), "cancel?") << query;
    EXPECT_FALSE(fs::exists(path("probe.json"))) << query;
  }
}

}  // namespace

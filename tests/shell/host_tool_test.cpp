// orvane-import as the plug-in's host: it loads the plug-in with dlopen and
// converts through the importer, and must give what the direct conversion
// gives.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/tool_runner.hpp"
#include "tests/shell/close_box.hpp"
#include "tests/shell/option_probe.hpp"
#include "tests/shell/temp_folder.hpp"

// POSIX leaves this declaration to the program. RunningTool hands it to posix_spawn, so the child
// gets this process's environment as it is at that moment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace orvane::test_support;

const std::string tool = std::string(ORVANE_BINARY_DIR) + "/bin/orvane-import";
const std::string plugin = std::string(ORVANE_BINARY_DIR) + "/lib/OrvaneImporter.so";
const std::string cottage = std::string(ORVANE_SOURCE_DIR) + "/examples/cottage/cottage.obj";

// Takes the display away from the tools this process starts, for a scope.
class NoDisplay {
 public:
  NoDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      // The value is copied into a string before unsetenv, as the pointer from getenv need not
      // outlive a change of the environment. A variable that was not set is not recorded, and so
      // stays unset afterwards.
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
  }
  ~NoDisplay() {
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }
  // A copy would put the variables back when it is destroyed, while the first object's scope still
  // counts on their absence.
  NoDisplay(const NoDisplay&) = delete;
  NoDisplay& operator=(const NoDisplay&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

class HostTool : public TempFolderTest {};

// The first line of each stage in a progress log.
std::vector<std::string> stages_of(const std::string& log) {
  // Keeps a line only when its message differs from that of the tabbed line before it. From
  // "0\tParsing", "50\tParsing", "0\tSaving" it returns the first and the third. Only the latest
  // message is remembered, so a stage that came back after another one would be listed again, and
  // the test would see it.
  std::vector<std::string> firsts;
  std::string last_message;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const auto tab = line.find('\t');
    // Lines without a tab, such as the closing "Wrote ...", are not progress reports and leave
    // last_message as it was.
    if (tab == std::string::npos) continue;
    if (line.substr(tab + 1) != last_message) firsts.push_back(line);
    last_message = line.substr(tab + 1);
  }
  return firsts;
}

TEST_F(HostTool, WritesTheSameFileAsTheDirectConversion) {
  const std::string probe = write("probe.obj", probe_obj);
  for (const bool display : {true, false}) {
    // Declared inside the loop body, so the display variables return at the end of the round. The
    // optional lets the same code run with and without them.
    std::optional<NoDisplay> no_display;
    if (!display) no_display.emplace();
    for (const auto& [input, extension] : std::vector<std::pair<std::string, std::string>>{
             {cottage, ".glb"}, {cottage, ".gltf"}, {cottage, ".json"}, {probe, ".json"}}) {
      // Both rounds share one temporary folder. The suffix keeps their files apart:
      // cottage-plugin.glb in the first round, cottage-no-display-plugin.glb in the second.
      const std::string name = fs::path(input).stem().string() + (display ? "" : "-no-display");
      const std::string direct = path(name + "-direct" + extension), hosted = path(name + "-plugin" + extension);
      const auto direct_run = run_tool({"--progress-log", input, direct});
      const auto hosted_run = run_tool({"--plugin", "--progress-log", input, hosted});
      ASSERT_EQ(direct_run.status, 0) << direct_run.err;
      ASSERT_EQ(hosted_run.status, 0) << name << extension << ": " << hosted_run.err;
      // Compares whole files byte for byte, so anything that varied from run to run in the output
      // would fail here too.
      EXPECT_EQ(slurp(hosted), slurp(direct)) << name << extension;
      // The same reports, through the same progress object: the three
      // stages in turn, each starting at 0.
      EXPECT_EQ(stages_of(hosted_run.err), (std::vector<std::string>{"0\tParsing obj file...",
                                                                     "0\tCreating SketchUp model...", "0\tSaving..."}))
          << hosted_run.err;
      EXPECT_TRUE(hosted_run.err.ends_with("Wrote " + hosted + "\n")) << hosted_run.err;
      // The logs are compared only up to "Wrote", because the last line names the output file and
      // the two runs write to different ones.
      EXPECT_EQ(direct_run.err.substr(0, direct_run.err.find("Wrote")),
                hosted_run.err.substr(0, hosted_run.err.find("Wrote")));
    }
  }
}

TEST_F(HostTool, WithoutOutputWritesBesideTheInputAsTheDirectConversionDoes) {
  const std::string input = write("probe.obj", probe_obj);
  const auto hosted = run_tool({"--plugin", input});
  ASSERT_EQ(hosted.status, 0) << hosted.err;
  EXPECT_EQ(hosted.err, "Wrote " + path("probe.glb") + "\n");
  // Both runs write the same probe.glb, so the plug-in's result must be read into memory before
  // the direct run replaces it.
  const std::string hosted_file = slurp(path("probe.glb"));
  ASSERT_EQ(run_tool({input}).status, 0);
  // Without this check two empty results would count as equal.
  EXPECT_FALSE(hosted_file.empty());
  EXPECT_EQ(slurp(path("probe.glb")), hosted_file);
}

TEST_F(HostTool, FindsThePluginByEveryForm) {
  const std::string input = write("probe.obj", probe_obj);
  // In the first form the input path directly follows "--plugin", and in the third the library's
  // path does. The tool therefore has to tell a library from an input in that place. The last form
  // puts the option between other flags.
  const std::vector<std::vector<std::string>> forms = {
      {"--plugin"}, {"--plugin=" + plugin}, {"--plugin", plugin}, {"-q", "--plugin", plugin, "-q"}};
  for (const auto& form : forms) {
    std::vector<std::string> arguments = form;
    arguments.insert(arguments.end(), {input, path("out.json")});
    const auto result = run_tool(arguments);
    EXPECT_EQ(result.status, 0) << form.size() << ": " << result.err;
    EXPECT_EQ(observe_options(path("out.json")), default_options());
    // Removed so that the next form cannot pass on the file this one left behind.
    fs::remove(path("out.json"));
  }
  // Relative to the current folder, as the user means it.
  const auto relative = run_tool({"--plugin=" + fs::relative(plugin).string(), input, path("out.json")});
  EXPECT_EQ(relative.status, 0) << relative.err;
}

TEST_F(HostTool, APluginThatCannotBeLoadedIsSaidSo) {
  const std::string input = write("probe.obj", probe_obj);
  // Gives the loader a file that exists but holds no library, beside the path where there is no
  // file at all. Both must end in the same kind of message.
  const std::string not_a_library = write("fake.so", "not a library");
  for (const std::string& library : {path("missing.so"), not_a_library}) {
    const auto result = run_tool({"--plugin=" + library, input, path("out.json")});
    EXPECT_EQ(result.status, 1);
    // rfind with position 0 can match only at the start, so this is a prefix test. What follows
    // the library's path is left open, since that part is not pinned down here.
    EXPECT_EQ(result.err.rfind("error: cannot load the plug-in: " + library, 0), 0u) << result.err;
    EXPECT_FALSE(fs::exists(path("out.json")));
  }
}

TEST_F(HostTool, PluginInfoPrintsWhatTheImporterTellsAHost) {
  const std::string listing_with = "0 GetImporterId: com.orvane.importers.obj\n1 GetExtensionCount: 1\n"
                                   "2 GetExtension(0): obj\n3 GetFileTypeDescription: OBJ Files (*.obj)\n";
  const auto with_display = run_tool({"--plugin-info"});
  EXPECT_EQ(with_display.status, 0) << with_display.err;
  EXPECT_EQ(with_display.out, listing_with + "4 HasOptions: yes\n6 HasProgress: yes\n9 ReservedQuery: 0\n");
  // Naming the library in full must give the same listing as letting the tool find it.
  EXPECT_EQ(run_tool({"--plugin=" + plugin, "--plugin-info"}).out, with_display.out);

  // Without a display there is no dialog to offer.
  const NoDisplay no_display;
  // The variables stay away until the test ends, so this run has no display. Only the HasOptions
  // line may change; the rest of the listing is compared with the same text as before.
  const auto without = run_tool({"--plugin-info"});
  EXPECT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(without.out, listing_with + "4 HasOptions: no\n6 HasProgress: yes\n9 ReservedQuery: 0\n");
  EXPECT_EQ(without.err, "");
}

TEST_F(HostTool, RefusesTheDirectConversionsFlags) {
  const std::string input = write("probe.obj", probe_obj);
  const std::vector<std::vector<std::string>> refused = {
      {"--units", "Feet"}, {"--no-flip-yz"}, {"--triangulate"}, {"--material-per-group"},
      {"--no-smooth"},     {"--smooth-angle", "30"}, {"--skip-missing-textures"}, {"--confine"},
      {"--stats"},         {"--dump-scene"}, {"--scene-stats"},
  };
  // Each flag is tried behind "--plugin" and behind "--options-dialog" alone, since the dialog by
  // itself also takes the conversion through the plug-in. For a flag with a value, such as
  // "--units Feet", the message must name the flag, which is flags[0], and not its value.
  for (const auto& flags : refused) {
    for (const char* through : {"--plugin", "--options-dialog"}) {
      std::vector<std::string> arguments = {through};
      arguments.insert(arguments.end(), flags.begin(), flags.end());
      arguments.insert(arguments.end(), {input, path("out.json")});
      const auto result = run_tool(arguments);
      // Status 2 marks a command line that is refused, as against 1 for a conversion that was
      // tried and failed.
      EXPECT_EQ(result.status, 2) << flags[0];
      EXPECT_EQ(result.err.rfind("error: " + flags[0] + " cannot be used through the plug-in", 0), 0u) << result.err;
      EXPECT_FALSE(fs::exists(path("out.json"))) << flags[0];
    }
  }
  // Asking for the plug-in's information goes neither with an input nor with the dialog, and
  // "--plugin" with no input leaves nothing to convert.
  EXPECT_EQ(run_tool({"--plugin-info", input}).status, 2);
  EXPECT_EQ(run_tool({"--plugin-info", "--options-dialog"}).status, 2);
  EXPECT_EQ(run_tool({"--plugin"}).status, 2);
}

TEST_F(HostTool, AFailedConversionPrintsThePluginsMessage) {
  const std::string bad = write("bad.obj", "v 1 2 3\n# fine\nv\n");
  const std::string good = write("good.obj", probe_obj);
  // No writer ever comes: a plug-in that waited for one would wait for ever.
  const std::string fifo = path("fifo.obj");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const struct {
    std::string input, output, message;
    int direct_status;  // through the plug-in, a failure is a failure: 1
  } cases[] = {
      {path("missing.obj"), path("a.json"), path("missing.obj") + ": Can't open file! (No such file or directory)",
       1},
      {bad, path("b.json"), bad + ":3: parse error", 1},
      {fifo, path("f.json"), fifo + ": Can't open file! (Not a regular file: a FIFO)", 1},
      {good, path("c.txt"),
       "Cannot write '" + path("c.txt") +
           "': '.txt' is not a format this tool writes; the formats are .glb, .gltf, .dae or .json",
       2},
      {good, path("none/d.json"),
       "Cannot write '" + path("none/d.json") + "': the folder '" + path("none") + "' does not exist", 2},
  };
  for (const auto& row : cases) {
    const auto hosted = run_tool({"--plugin", row.input, row.output});
    EXPECT_EQ(hosted.status, 1) << row.message;
    // The whole of stderr is compared, so the message must stand alone, with no prefix and nothing
    // printed before or after it.
    EXPECT_EQ(hosted.err, row.message + "\n");
    // As the direct conversion says it.
    const auto direct = run_tool({row.input, row.output});
    EXPECT_EQ(direct.err, hosted.err);
    // The text is the same on both ways but the status may differ. For the output c.txt the
    // plug-in run ends with 1 and the direct run with 2, because the direct conversion treats an
    // output it cannot write as wrong usage.
    EXPECT_EQ(direct.status, row.direct_status) << row.message;
    EXPECT_FALSE(fs::exists(row.output));
  }
}

TEST_F(HostTool, ATextureThatCannotBeReadNamesTheCheckBoxThroughThePluginAndTheFlagDirectly) {
  write("texture_probe.mtl", texture_probe_mtl);
  const std::string input = write("texture_probe.obj", texture_probe_obj);
  const auto hosted = run_tool({"--plugin", "-q", input, path("out.json")});
  EXPECT_EQ(hosted.status, 1);
  ASSERT_TRUE(hosted.err.starts_with(texture_failure_start) && hosted.err.ends_with(texture_failure_end + "\n"))
      << hosted.err;
  // Cuts the known ending and the newline after it, which leaves the reason alone. The ASSERT
  // above has shown that the text ends this way, so the subtraction cannot wrap below zero. The
  // same reason is then expected from the direct run and from the run without a display, each with
  // its own ending.
  const std::string reason = hosted.err.substr(0, hosted.err.size() - texture_failure_end.size() - 1);
  const auto direct = run_tool({"-q", input, path("out.json")});
  EXPECT_EQ(direct.status, 1);
  EXPECT_EQ(direct.err, reason + "\n--skip-missing-textures converts the model with such materials left untextured.\n");
  // Without a display there is no dialog, and so no check box to name.
  {
    // The inner block limits this to the one run that needs it.
    const NoDisplay no_display;
    EXPECT_EQ(run_tool({"--plugin", "-q", input, path("out.json")}).err, reason + "\n");
  }
  EXPECT_FALSE(fs::exists(path("out.json")));
}

TEST_F(HostTool, WarningsArePrintedAsTheDirectConversionPrintsThem) {
  const std::string warned = write("warned.obj", "mtllib gone.mtl\n" + std::string(probe_obj));
  // Warnings must be printed whether progress is silenced or logged, so both settings are tried on
  // the same input.
  for (const char* quiet : {"-q", "--progress-log"}) {
    const auto hosted = run_tool({"--plugin", quiet, warned, path("w.glb")});
    EXPECT_EQ(hosted.status, 0) << hosted.err;
    const std::string warning = "warning: " + warned +
                                ":1: the material library 'gone.mtl' cannot be opened; faces that use its "
                                "materials will be white\n";
    EXPECT_NE(hosted.err.find(warning), std::string::npos) << hosted.err;
    EXPECT_EQ(hosted.err.find("\twarning"), std::string::npos) << "a warning is no progress report: " << hosted.err;
  }
  // Under "-q" no progress is expected, so all of stderr can be compared between the two ways, not
  // just the warning.
  EXPECT_EQ(run_tool({"--plugin", "-q", warned, path("w.glb")}).err, run_tool({"-q", warned, path("w.glb")}).err);
}

// orvane-import started in the background, with what it prints in files.
class RunningTool {
 public:
  // Starts the tool without waiting for it. A failed start shows only in pid() being -1, so a test
  // must check that pid() is above 0 before it calls ended() or wait().
  RunningTool(const std::vector<std::string>& arguments, const fs::path& folder)
      : out_(folder / "tool.out"), err_(folder / "tool.err") {
    std::vector<std::string> words = {tool};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv holds pointers into the strings of words, so words must be complete before this loop. A
    // later insertion could move the strings and leave the pointers dangling. The null pointer
    // that follows ends the list, as posix_spawn requires.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // O_TRUNC empties the file at each start. A test that runs the tool several times in one
    // folder then reads only the latest run's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Ends the child when a test leaves early through a failed ASSERT, so that no tool stays behind
  // with its dialog open. The waitpid after the kill collects the child, which would otherwise
  // remain a zombie. Once status_ is set the child has been collected and its number may belong to
  // another process, so nothing is sent.
  ~RunningTool() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Two objects with the same pid_ would both try to kill and collect one child.
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  // Whether it has ended; collects its exit status when it has.
  bool ended() {
    int raw = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, and status_ stays empty. A child
    // can be collected only once, so a status already held is kept and not asked for again. A
    // child ended by a signal is recorded as -1, which no normal exit status equals.
    if (!status_ && ::waitpid(pid_, &raw, WNOHANG) == pid_) status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return status_.has_value();
  }
  // Blocks until the child ends, unless ended() has already collected it, in which case the stored
  // status is returned at once.
  int wait() {
    int raw = 0;
    if (!status_ && ::waitpid(pid_, &raw, 0) == pid_) status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return status_.value_or(-1);
  }
  std::string err() const { return slurp(err_); }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Waits until the tool's options dialog is on the display. False if the
// tool ended first, or the dialog did not come in a minute.
bool wait_for_dialog(RunningTool& running) {
  // 1200 attempts with 50 ms between them make 60 seconds, plus the time the checks themselves
  // take.
  for (int attempt = 0; attempt < 1200; ++attempt) {
    // Checked before the window, so a tool that stops with an error fails the test at once and not
    // after the full minute.
    if (running.ended()) return false;
    if (window_shown(running.pid(), "OrvaneImporter")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST_F(HostTool, OptionsDialogShowsBeforeTheConversion) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the dialog needs a display: run the tests under xvfb-run";
  const std::string input = write("probe.obj", probe_obj);
  RunningTool running({"--options-dialog", input, path("out.json")}, folder_);
  ASSERT_GT(running.pid(), 0);
  ASSERT_TRUE(wait_for_dialog(running)) << running.err();
  // At this point the dialog is known to be open and nothing has closed it, so an output file
  // could only come from a conversion that did not wait.
  EXPECT_FALSE(fs::exists(path("out.json"))) << "converted before the dialog closed";
  ASSERT_TRUE(press_close_box(running.pid(), "OrvaneImporter"));
  // The output may be read only after the tool has exited, since the close message just asks for
  // the dialog to go and the conversion follows it.
  EXPECT_EQ(running.wait(), 0) << running.err();
  // Closed untouched: the defaults.
  EXPECT_EQ(observe_options(path("out.json")), default_options());
}

TEST_F(HostTool, CtrlCWhileTheDialogIsUpCancelsTheConversion) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the dialog needs a display: run the tests under xvfb-run";
  // A FIFO too: the input then fails to open, and the stop still decides.
  const std::string fifo = path("fifo.obj");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& input : {write("probe.obj", probe_obj), fifo}) {
    RunningTool running({"--plugin", "--options-dialog", input, path("out.json")}, folder_);
    ASSERT_GT(running.pid(), 0);
    ASSERT_TRUE(wait_for_dialog(running)) << running.err();
    // A cancel request, which the conversion's first report point honours
    // once the dialog is closed.
    ASSERT_EQ(::kill(running.pid(), SIGINT), 0);
    // The signal goes first so that the request is already made when the dialog closes. In the
    // other order the conversion could finish before the signal arrived.
    ASSERT_TRUE(press_close_box(running.pid(), "OrvaneImporter"));
    // 130 is 128 plus 2, the number of SIGINT, as shells report it. Here the tool must exit with
    // that status itself: a tool killed by the signal would make wait() return -1.
    EXPECT_EQ(running.wait(), 130) << input;
    // An exact match, so for the FIFO no complaint about opening the input may appear beside the
    // cancellation.
    EXPECT_EQ(running.err(), "Cancelled; nothing was written.\n") << input;
    EXPECT_FALSE(fs::exists(path("out.json")));
  }
}

TEST_F(HostTool, OptionsDialogWithoutADisplayIsAnError) {
  const std::string input = write("probe.obj", probe_obj);
  const NoDisplay no_display;
  const auto result = run_tool({"--options-dialog", input, path("out.json")});
  // Without a display the request fails outright; the tool must not fall back to converting with
  // the default options, as the check for the missing output shows.
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("no options dialog"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(path("out.json")));
}

}  // namespace

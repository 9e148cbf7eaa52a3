/*
 * Drives a shared library through its importer interface, either printing what the importer
 * answers about itself or converting one file. TakePluginPath first pulls the library's path out
 * of the raw arguments, before an option parser sees them. RunPluginHost then turns down unusable
 * flags, loads the library, obtains the importer and hands it to PrintInfo or Convert. The
 * importer comes from the loaded library, so the PluginLibrary object has to outlive each use of
 * it. Answers go to stdout, while errors and the closing messages go to stderr.
 */
#include "cli/plugin_host.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/console_progress.hpp"
#include "cli/exit_status.hpp"
#include "shell/importer_interface.hpp"
#include "sketchup/model_save.h"
#include "support/path_text.hpp"
#include "support/platform.hpp"

namespace {

namespace fs = std::filesystem;
namespace platform = support::platform;

constexpr const char plugin_option[] = "--plugin";

// The comparison is strict, so a bare suffix does not count: with ".so", "a.so" passes but ".so"
// and "libx.so.1" do not.
bool NamesSharedLibrary(const std::string& word) {
  const std::string_view suffix = platform::shared_library_suffix;
  return word.size() > suffix.size() && word.ends_with(suffix);
}

// The host's hold on the plug-in, given back on every path. On Linux the
// plug-in is linked nodelete, so closing never unloads it: its own cleanup
// runs at exit.
class PluginLibrary {
 public:
  // A failed load does not throw; it leaves a null handle, which ObtainImporter checks.
  explicit PluginLibrary(const std::string& path) : handle_(platform::load_library(path)) {}
  ~PluginLibrary() {
    if (handle_ != nullptr) platform::close_library(handle_);
  }
  // A copy would close the same handle twice.
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  [[nodiscard]] void* handle() const noexcept { return handle_; }

 private:
  void* handle_;
};

// Loads the plug-in and asks it for its importer; prints why when it cannot.
SketchUpModelImporterInterface* ObtainImporter(const PluginLibrary& library, const std::string& path) {
  if (library.handle() == nullptr) {
    std::fprintf(stderr, "error: cannot load the plug-in: %s\n", platform::library_error().c_str());
    return nullptr;
  }
  // Nothing checks the symbol's real type: the cast holds only while the export keeps the
  // signature of GetImporterInterfaceFunction.
  const auto get_importer = reinterpret_cast<GetImporterInterfaceFunction>(platform::library_symbol(library.handle(), importer_export_name));
  if (get_importer == nullptr) {
    std::fprintf(stderr, "error: %s exports no %s\n", path.c_str(), importer_export_name);
    return nullptr;
  }
  SketchUpModelImporterInterface* const importer = get_importer();
  if (importer == nullptr) std::fprintf(stderr, "error: the plug-in %s gave no importer\n", path.c_str());
  return importer;
}

// The answers of the slots that a host reads when it lists the importer.
void PrintInfo(const SketchUpModelImporterInterface& importer) {
  std::printf("0 GetImporterId: %s\n", importer.GetImporterId().c_str());
  const int extensions = importer.GetExtensionCount();
  std::printf("1 GetExtensionCount: %d\n", extensions);
  // With no extensions the loop prints no line at all for slot 2.
  for (int index = 0; index < extensions; ++index)
    std::printf("2 GetExtension(%d): %s\n", index, importer.GetExtension(index).c_str());
  std::printf("3 GetFileTypeDescription: %s\n", importer.GetFileTypeDescription().c_str());
  std::printf("4 HasOptions: %s\n", importer.HasOptions() ? "yes" : "no");
  std::printf("6 HasProgress: %s\n", importer.HasProgress() ? "yes" : "no");
  std::printf("9 ReservedQuery: %d\n", importer.ReservedQuery());
}

// Returns the process's exit status. The dialog runs before the conversion and on the same
// importer.
int Convert(SketchUpModelImporterInterface& importer, const PluginHostRun& run) {
  if (run.options_dialog) {
    if (!importer.HasOptions()) {
      std::fprintf(stderr, "error: the plug-in has no options dialog here: its toolkit could not start (is there "
                           "a display?)\n");
      return exit_failure;
    }
    importer.RunOptionsDialog();
  }
  // Without an explicit output, the input's extension gives way to the first format in the save
  // list, in the same folder.
  const std::string output = !run.output.empty() ? run.output : support::text_of(support::path_of(run.input).replace_extension(SUModelSaveFormatExtension(0)));
  ConsoleProgress progress(ChooseProgressMode(run.progress_log, run.quiet));
  const bool converted = importer.ConvertFile(run.input, output, &progress, nullptr);
  // The progress display is ended before any of the messages below is printed.
  progress.Finish();
  if (!converted) {
    // The host cannot tell a cancellation from a failure by the result; the
    // cancel request was its own, though.
    if (ConsoleProgress::Interrupted()) {
      if (!run.quiet) std::fprintf(stderr, "Cancelled; nothing was written.\n");
      return exit_for_signal(ConsoleProgress::StopSignal());
    }
    // A failing plug-in says why in its last status message.
    const std::string& reason = progress.LastStatusMessage();
    // The plug-in's text is passed as an argument, not as the format, so a percent sign in it
    // prints as it is.
    std::fprintf(stderr, "%s\n", !reason.empty() ? reason.c_str() : "The plug-in could not convert the file");
    return exit_failure;
  }
  if (!run.quiet) std::fprintf(stderr, "Wrote %s\n", output.c_str());
  return 0;
}

}  // namespace

std::string TakePluginPath(std::vector<std::string>& arguments) {
  const std::string prefix = std::string(plugin_option) + "=";
  // Index 0 is skipped as the program's own name, and a "--" ends the search because what follows
  // it is no option.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--") break;
    if (arguments[i].starts_with(prefix)) {
      std::string path = arguments[i].substr(prefix.size());
      // The bare flag stays behind so that the parser still sees the option. "--plugin=" with
      // nothing after it returns an empty path, which RunPluginHost takes as the default.
      arguments[i] = plugin_option;
      return path;
    }
    if (arguments[i] == plugin_option && i + 1 < arguments.size() && NamesSharedLibrary(arguments[i + 1])) {
      // Copied before the erase, which destroys or overwrites that element. On Linux {tool,
      // --plugin, x.so, in.obj} becomes {tool, --plugin, in.obj} and "x.so" is returned.
      std::string path = arguments[i + 1];
      arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return path;
    }
  }
  return {};
}

std::string DefaultPluginPath() {
  const std::string library = std::string("OrvaneImporter") + platform::shared_library_suffix;
  const std::string tool = platform::executable_path();
  // When the executable's place is unknown, the path is relative to the current folder instead.
  if (tool.empty()) return "../lib/" + library;
  // For /opt/x/bin/tool this gives the folder /opt/x/lib. The ".." is resolved in the text alone,
  // without following symbolic links.
  return support::text_of((support::path_of(tool).parent_path() / ".." / "lib" / library).lexically_normal());
}

int RunPluginHost(const CLI::App& app, const PluginHostRun& run) {
  static const struct {
    const char* flag;
    const char* reason;
  } refused[] = {
      {"--units", "the plug-in takes its options only from its dialog (--options-dialog)"},
      {"--no-flip-yz", "the plug-in takes its options only from its dialog (--options-dialog)"},
      {"--triangulate", "the plug-in takes its options only from its dialog (--options-dialog)"},
      {"--material-per-group", "the plug-in takes its options only from its dialog (--options-dialog)"},
      {"--no-smooth", "the plug-in takes its options only from its dialog (--options-dialog)"},
      {"--smooth-angle", "the plug-in takes its options only from its dialog (--options-dialog)"},
      {"--skip-missing-textures", "the plug-in takes its options only from its dialog (--options-dialog)"},
      {"--confine", "the plug-in takes its options only from its dialog (--options-dialog)"},
      {"--stats", "the plug-in reports no statistics to its host"},
      {"--dump-scene", "reading a scene needs no plug-in"},
      {"--scene-stats", "reading a scene needs no plug-in"},
  };
  // The first row that was given decides the message. CLI11's count throws for an option the app
  // does not define, so each flag in the table must be registered there.
  for (const auto& row : refused) {
    if (app.count(row.flag) != 0) {
      std::fprintf(stderr, "error: %s cannot be used through the plug-in: %s\n", row.flag, row.reason);
      return exit_usage;
    }
  }
  if (run.plugin_info && (!run.input.empty() || run.options_dialog)) {
    std::fprintf(stderr, "error: --plugin-info takes no INPUT and no --options-dialog\n");
    return exit_usage;
  }

  // A bare name would be looked up on the library path, not in the
  // current folder as the user means it.
  const std::string path = run.plugin_path.empty() ? DefaultPluginPath() : support::text_of(fs::absolute(support::path_of(run.plugin_path)));
  // Declared before the importer is obtained and closed only on return, after PrintInfo or Convert
  // has finished with it.
  const PluginLibrary library(path);
  SketchUpModelImporterInterface* const importer = ObtainImporter(library, path);
  if (importer == nullptr) return exit_failure;
  if (run.plugin_info) {
    PrintInfo(*importer);
    // printf may only fill a buffer, so a write error such as a full disk can first show at this
    // flush.
    return std::fflush(stdout) == 0 ? 0 : exit_failure;
  }
  return Convert(*importer, run);
}

// orvane-import: the command-line host of the importer.
//
//   orvane-import [options] INPUT.obj [OUTPUT]      converts (OUTPUT: INPUT.glb)
//   orvane-import --dump-scene INPUT.obj            the scene as read, as JSON
//   orvane-import --scene-stats INPUT.obj           one line of counts
//   orvane-import --plugin[=PATH] [--options-dialog] INPUT.obj [OUTPUT]
//                                                   converts through the plug-in
//   orvane-import --plugin-info                     what the plug-in tells a host

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/console_progress.hpp"
#include "cli/exit_status.hpp"
#include "cli/plugin_host.hpp"
#include "convert/convert.hpp"
#include "convert/import_options.hpp"
#include "convert/import_settings.hpp"
#include "objlib/file_io.hpp"
#include "objlib/obj_reader.hpp"
#include "objlib/scene_dump.hpp"
#include "sketchup/model_save.h"
#include "shell/progress.hpp"
#include "support/path_text.hpp"
#include "support/platform.hpp"

using convert::ConversionChoices;
using convert::ConversionReport;
using convert::ConversionStats;
using convert::ConvertObjFile;
using convert::default_length_unit;
using convert::FixedImportOptions;
using convert::length_units;
using convert::LengthUnit;
using convert::LengthUnitList;
using convert::MissingTextures;
using convert::SaveFormatList;

namespace {

// main's parser writes straight into these members by reference, so the object must live until the
// parse is done; a member whose option is not given keeps the default here. On the plug-in route
// only input, output, progress_log and quiet are passed on.
struct ToolOptions {
  std::string input;
  std::string output;
  bool dump_scene = false;
  bool scene_stats = false;
  bool progress_log = false;
  bool quiet = false;
  bool stats = false;
  // In any case until CanonicalUnit rewrites it to the spelling in length_units.
  std::string units = std::string(default_length_unit);
  bool no_flip_yz = false;
  bool triangulate = false;
  bool material_per_group = false;
  bool no_smooth = false;
  std::string smooth_angle_text;  // as given, read once the plug-in has had its say
  double smooth_angle = -1;       // degrees; below 0: not given
  bool skip_missing_textures = false;
  bool confine = false;
};

// Both callers call progress.Finish() first, so that the first warning does not land on the line
// of a bar still showing.
void PrintWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) std::fprintf(stderr, "warning: %s\n", warning.c_str());
}

// Reads the OBJ file into a scene and prints it (--dump-scene) or its counts
// (--scene-stats).
int InspectScene(const ToolOptions& options) {
  // A failure after a stop request is the stop's: whatever went wrong once
  // the user asked to stop, the tool exits as the signal says.
  const auto failed = [](const std::string& message) {
    // Tested before anything is printed: after a stop signal the failure's message is dropped and
    // only the exit status speaks.
    if (ConsoleProgress::Interrupted()) return exit_for_signal(ConsoleProgress::StopSignal());
    std::fprintf(stderr, "%s\n", message.c_str());
    return exit_failure;
  };
  // Used for opening and reading; messages keep options.input, so the user sees the name as typed.
  const std::string path = objlib::system_path(options.input);
  std::ifstream file;
  if (std::string reason; !objlib::open_input_file(file, path, &reason))
    return failed(options.input + ": Can't open file! (" + reason + ")");
  objlib::scene_t scene;
  // A scene dump counts as quiet, so no bar is drawn while the JSON is written. --progress-log
  // still wins, because ChooseProgressMode tests it first.
  ConsoleProgress progress(ChooseProgressMode(options.progress_log, options.quiet || options.dump_scene));
  shell::HostProgress reporter(progress);
  objlib::warning_list_t warnings;
  try {
    // The handlers below are tried in order, so the general std::exception one has to stay last:
    // placed earlier, it would take bad_alloc, for one, and its own message would be lost. Each
    // handler clears the bar before it prints, since the destructor of `progress` would do so only
    // after the message.
    objlib::read_obj(file, scene, &reporter, {path, &warnings});
  } catch (const objlib::cancelled_t&) {
    progress.Finish();
    // Cancelling prints nothing here. With no signal recorded StopSignal() is 0, and
    // exit_for_signal turns that into exit_cancelled, 130.
    return exit_for_signal(ConsoleProgress::StopSignal());
  } catch (const objlib::parse_error_t& error) {
    progress.Finish();
    return failed(options.input + ":" + std::to_string(error.line()) + ": " + error.what());
  } catch (const objlib::library_error_t& error) {
    // It names its library and line.
    progress.Finish();
    return failed(error.what());
  } catch (const std::bad_alloc&) {
    progress.Finish();
    return failed(options.input + ": not enough memory to read the file");
  } catch (const std::exception& error) {
    progress.Finish();
    return failed(options.input + ": " + error.what());
  }
  progress.Finish();
  PrintWarnings(warnings);
  // main has already refused --scene-stats together with --dump-scene, so the order of these two
  // branches decides nothing.
  if (options.scene_stats) {
    const auto counts = objlib::count_scene(scene);
    std::printf("%s\n", objlib::format_counts(counts).c_str());
    return 0;
  }
  // stdout is buffered, so a full disk or a closed pipe may show only when the rest is flushed;
  // without the fflush the tool could report success for a truncated dump.
  if (!objlib::write_scene_json(stdout, scene) || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "error: could not write the scene to standard output\n");
    return exit_failure;
  }
  return 0;
}

// Prints to standard output from tables of reason and count. Each "skipped" total is the sum of
// its table, so the rows below it add up to it, and rows with a count of 0 are left out.
void PrintStats(const ConversionStats& stats, std::size_t warnings) {
  struct reason_t {
    const char* reason;
    std::size_t count;
  };
  // A vector, not an array as for the segments below, because the macro list appends its rows to
  // it.
  std::vector<reason_t> reasons = {
      {"a vertex index that does not exist", stats.skipped_bad_vertex_index},
      {"a vertex too far away for the model, or not a number", stats.skipped_vertex_out_of_model},
  };
// The list macro applies ORVANE_REASON to each of its (name, text) pairs, so a reason added there
// gets its row here by itself. Each name must be a member of stats.skipped, or this does not
// compile.
#define ORVANE_REASON(name, text) reasons.push_back({text, stats.skipped.name});
  SU_SKIPPED_FACE_REASONS(ORVANE_REASON)
#undef ORVANE_REASON
  std::size_t skipped = 0;
  for (const reason_t& row : reasons) skipped += row.count;
  std::printf("objects: %zu\ngroups: %zu\nfaces built: %zu\nfaces skipped: %zu\n", stats.objects, stats.groups,
              stats.faces_built, skipped);
  for (const reason_t& row : reasons)
    if (row.count != 0) std::printf("  %s: %zu\n", row.reason, row.count);
  const reason_t segment_reasons[] = {
      {"a vertex index that does not exist", stats.skipped_segments_bad_vertex_index},
      {"a vertex too far away for the model, or not a number", stats.skipped_segments_out_of_model},
      {"both ends at one point", stats.skipped_segments_one_point},
  };
  std::size_t segments_skipped = 0;
  for (const reason_t& row : segment_reasons) segments_skipped += row.count;
  // Only for a file with lines: the others' statistics read as they did.
  if (stats.segments_built + segments_skipped != 0) {
    // Printed as soon as either count is not 0: a file whose 3 segments were all skipped still
    // shows "built: 0" and "skipped: 3".
    std::printf("line segments built: %zu\nline segments skipped: %zu\n", stats.segments_built, segments_skipped);
    for (const reason_t& row : segment_reasons)
      if (row.count != 0) std::printf("  %s: %zu\n", row.reason, row.count);
  }
  std::printf("materials: %zu\ntextures: %zu\nwarnings: %zu\n", stats.materials, stats.textures, warnings);
}

// Turns the flags into the option texts and choices that ConvertObjFile takes, then maps its
// report to messages and an exit status.
int Convert(const ToolOptions& options) {
  FixedImportOptions import_options;
  // The options are "Yes"/"No" texts. The two flags that begin with "no" are inverted here, so
  // that giving neither means "Yes" for both flip_yz and smooth.
  import_options.flip_yz = options.no_flip_yz ? "No" : "Yes";
  import_options.triangulate = options.triangulate ? "Yes" : "No";
  import_options.unit_name = options.units;
  import_options.new_material_per_group = options.material_per_group ? "Yes" : "No";
  import_options.smooth = options.no_smooth ? "No" : "Yes";
  // Only the last extension is replaced and the folder stays, so the model lands beside its input:
  // "models/house.v2.obj" gives "models/house.v2" plus the first save format's extension.
  const std::string output =
      !options.output.empty() ? options.output
                              : support::text_of(support::path_of(options.input).replace_extension(SUModelSaveFormatExtension(0)));

  ConversionChoices choices;
  if (options.skip_missing_textures) choices.missing_textures = MissingTextures::skip;
  choices.confine_to_obj_folder = options.confine;
  // Still -1 when --smooth-angle was not given; a given angle is from 0 to 180, so the two cannot
  // be confused.
  choices.smooth_angle = options.smooth_angle;

  ConsoleProgress progress(ChooseProgressMode(options.progress_log, options.quiet));
  shell::HostProgress reporter(progress);
  ConversionReport report;
  const bool converted = ConvertObjFile(import_options, options.input, output, &reporter, &report, choices);
  progress.Finish();
  // A failure after a stop request is the stop's too (the plug-in's host
  // judges so as well): the conversion may have failed only because of it.
  if (report.cancelled || (!converted && ConsoleProgress::Interrupted())) {
    if (!options.quiet) std::fprintf(stderr, "Cancelled; nothing was written.\n");
    // SIGINT (2) gives 130, SIGTERM (15) gives 143.
    return exit_for_signal(ConsoleProgress::StopSignal());
  }
  // Shown for a failed conversion too, ahead of its message, and also under --quiet, which
  // silences only the bar and the closing lines.
  PrintWarnings(report.warnings);
  if (!converted) {
    std::fprintf(stderr, "%s\n", report.message.c_str());
    if (report.texture_failed)
      std::fprintf(stderr, "--skip-missing-textures converts the model with such materials left untextured.\n");
    // Tells a script whether to correct the command line (2) or look at the files (1).
    return report.usage_error ? exit_usage : exit_failure;
  }
  if (options.stats) PrintStats(report.stats, report.warnings.size());
  // Goes to standard error, leaving standard output to the statistics; --stats replaces this line,
  // and --quiet does not silence the statistics.
  if (!options.quiet && !options.stats) std::fprintf(stderr, "Wrote %s\n", output.c_str());
  return 0;
}

// The unit as the dialog names it, from any spelling of its case.
bool CanonicalUnit(std::string& name) {
  // On a match `name` is overwritten with the table's spelling; without one it stays as typed, so
  // that the caller can quote it in its error.
  for (const LengthUnit& unit : length_units) {
    const std::string candidate(unit.name);
    // The sizes must be compared first: std::equal is given no end for `name` and would read past
    // a shorter one, or accept a longer one that merely starts with the unit.
    if (candidate.size() == name.size() &&
        std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
          // std::tolower is undefined for negative values other than EOF, which a plain char above
          // 127 can be; hence the casts.
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      name = candidate;
      return true;
    }
  }
  return false;
}

// A number of degrees from 0 to 180, all of `text`, written as the C locale
// writes numbers whatever the user's locale is ("30", "7.5", "1e1"; never
// "7,5"): no "+", no spaces, no NaN or infinity.
bool ReadDegrees(const std::string& text, double& degrees) {
  double value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // An empty text or "1e999" sets `error`; "30deg" leaves `stop` short of `end`; "inf" and "nan"
  // do parse, so isfinite has to refuse them. "-0" passes, as -0.0 < 0 is false. `degrees` is
  // untouched on failure.
  if (error != std::errc() || stop != end || !std::isfinite(value) || value < 0 || value > 180) return false;
  degrees = value + 0.0;  // "-0" is 0
  return true;
}

}  // namespace

// Parses the arguments, then takes one of three routes: the plug-in host, InspectScene or Convert.
// Command-line errors return exit_usage before a file is read on the last two routes.
int main(int argc, char** argv) {
  // What the tool writes (a scene dump, messages) is the same bytes on every
  // system: no LF to CR LF.
  support::platform::set_binary(stdout);
  support::platform::set_binary(stderr);
  ToolOptions options;
  PluginHostRun plugin;
  std::vector<std::string> arguments(argv, argv + argc);
  // Must come before the pointers below are collected: a later change to the strings could leave
  // the c_str() pointers dangling. `arguments` must likewise stay as it is until app.parse
  // returns.
  plugin.plugin_path = TakePluginPath(arguments);
  std::vector<const char*> argument_texts;
  for (const auto& argument : arguments) argument_texts.push_back(argument.c_str());
  CLI::App app{"orvane-import: converts Wavefront OBJ files, with their MTL libraries and textures, into a model "
               "saved as " + SaveFormatList("or")};
  // "/models/house.obj" is a path, never an option, on every system.
  app.allow_windows_style_options(false);
  // Not marked as required to the parser, because --plugin-info works without it; the check after
  // the parse does that instead.
  app.add_option("INPUT", options.input, "the OBJ file to read (required, except with --plugin-info)");
  app.add_option("OUTPUT", options.output,
                 "the model to write (" + SaveFormatList("or") + "); default INPUT with " +
                     std::string(SUModelSaveFormatExtension(0)));
  app.add_option("--units", options.units,
                 "length unit of the OBJ coordinates, in any case: " + LengthUnitList() + " (default " +
                     std::string(default_length_unit) + ")");
  app.add_flag("--no-flip-yz", options.no_flip_yz, "keep the file's axes (by default Y up becomes Z up)");
  app.add_flag("--triangulate", options.triangulate, "split every face into triangles");
  app.add_flag("--material-per-group", options.material_per_group,
               "give each group a material of its own instead of the file's materials");
  app.add_flag("--no-smooth", options.no_smooth,
               "make no soft or smooth edges from the file's normals and smoothing groups (the edges inside faces "
               "that the tool splits stay smooth)");
  // Bound to a text, not to the double, so that ReadDegrees alone decides which spellings count as
  // a number.
  app.add_option("--smooth-angle", options.smooth_angle_text,
                 "also smooth every edge between two faces that meet at most this many degrees apart, for files "
                 "without normals or smoothing groups (0 to 180)")
      ->type_name("DEGREES");
  app.add_flag("--skip-missing-textures", options.skip_missing_textures,
               "make a material whose texture cannot be read without it, with a warning, instead of failing");
  app.add_flag("--confine", options.confine,
               "read libraries and textures only from the OBJ file's folder and below; others count as missing");
  app.add_flag("--stats", options.stats, "print what was built: objects, groups, faces, materials, textures");
  app.add_flag("--dump-scene", options.dump_scene, "only read: write the scene as read to standard output, as JSON");
  app.add_flag("--scene-stats", options.scene_stats, "only read: print one line of counts of the scene as read");
  app.add_flag("--progress-log", options.progress_log,
               "write each progress report to standard error as PERCENT<TAB>MESSAGE");
  app.add_flag("-q,--quiet", options.quiet, "show no progress bar and no closing line");
  bool through_plugin = false;
  app.add_flag("--plugin", through_plugin,
               "convert through the plug-in, as a host application does: --plugin=PATH, or --plugin PATH.so; "
               "by default ../lib/OrvaneImporter.so beside this tool. The options then come from its dialog only");
  app.add_flag("--options-dialog", plugin.options_dialog,
               "through the plug-in: show its options dialog, then convert with what it was left at");
  app.add_flag("--plugin-info", plugin.plugin_info, "print what the plug-in answers a host that lists it");
  try {
    app.parse(static_cast<int>(argument_texts.size()), argument_texts.data());
  } catch (const CLI::ParseError& error) {
    // app.exit prints the help or the error. Its status is 0 for --help; the library's own error
    // codes are folded into exit_usage.
    const int status = app.exit(error);
    return status == 0 ? 0 : exit_usage;
  }
  if (options.input.empty() && !plugin.plugin_info) {
    std::fprintf(stderr, "error: INPUT is required\nRun with --help for more information.\n");
    return exit_usage;
  }
  // Any one of these is enough: --options-dialog or --plugin-info takes this route without
  // --plugin. It comes before the unit and angle checks below, which therefore do not run for it.
  if (through_plugin || !plugin.plugin_path.empty() || plugin.options_dialog || plugin.plugin_info) {
    plugin.input = options.input;
    plugin.output = options.output;
    plugin.progress_log = options.progress_log;
    plugin.quiet = options.quiet;
    // Installed on each route just before the work starts; until then Ctrl-C simply ends the
    // process.
    ConsoleProgress::InstallInterruptHandler();
    return RunPluginHost(app, plugin);
  }
  if (options.dump_scene && options.scene_stats) {
    std::fprintf(stderr, "error: --dump-scene and --scene-stats cannot be used together\n");
    return exit_usage;
  }
  // Also rewrites options.units, so Convert must run after it to pass on the table's spelling.
  if (!CanonicalUnit(options.units)) {
    std::fprintf(stderr, "error: unknown unit '%s'; the units are %s\n", options.units.c_str(),
                 LengthUnitList().c_str());
    return exit_usage;
  }
  // The count tells an option not given from one given an empty text: the first skips ReadDegrees
  // and keeps -1, the second is refused.
  if (app.count("--smooth-angle") != 0 && !ReadDegrees(options.smooth_angle_text, options.smooth_angle)) {
    std::fprintf(stderr, "error: --smooth-angle wants a number of degrees from 0 to 180, not '%s'\n",
                 options.smooth_angle_text.c_str());
    return exit_usage;
  }
  ConsoleProgress::InstallInterruptHandler();
  if (options.dump_scene || options.scene_stats) {
    // Refused, not ignored: both modes write to standard output, and a user who names a file would
    // expect to find it.
    if (!options.output.empty()) {
      std::fprintf(stderr, "error: --dump-scene and --scene-stats take no OUTPUT\n");
      return exit_usage;
    }
    return InspectScene(options);
  }
  return Convert(options);
}

#pragma once
// orvane-import as the plug-in's host: it loads lib/OrvaneImporter.so with
// dlopen, obtains the importer through the export and uses only the host's
// interface, as a host application does.

#include <string>
#include <vector>

#include <CLI/App.hpp>

struct PluginHostRun {
  std::string plugin_path;  // empty: DefaultPluginPath()
  std::string input;
  std::string output;  // empty: INPUT with .glb, as the direct conversion
  bool options_dialog = false;
  bool plugin_info = false;
  bool progress_log = false;
  bool quiet = false;
};

// `--plugin` takes an optional PATH. Written `--plugin=PATH`, or `--plugin
// PATH` when PATH ends in ".so" (so that `--plugin IN.obj` still reads
// IN.obj as the input). Removes PATH from `arguments`, leaving a bare
// `--plugin` for the option parser, and returns it; empty when none.
std::string TakePluginPath(std::vector<std::string>& arguments);

// ../lib/OrvaneImporter.so beside the tool's own executable (bin/).
std::string DefaultPluginPath();

// Runs the tool as the plug-in's host: refuses the direct conversion's flags
// (a host sets the options only through the plug-in's dialog), then prints
// the importer's answers (--plugin-info) or converts through ConvertFile with
// the tool's progress bar, Ctrl-C and --progress-log. Returns the exit
// status: 0, exit_failure with the plug-in's last status message printed,
// exit_cancelled, or exit_usage.
int RunPluginHost(const CLI::App& app, const PluginHostRun& run);

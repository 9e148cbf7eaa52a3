// orvane-import: the command-line host of the importer.

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/console_progress.hpp"
#include "objlib/file_io.hpp"
#include "objlib/obj_reader.hpp"
#include "objlib/scene_dump.hpp"

namespace {

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;
constexpr int exit_cancelled = 130;

struct ToolOptions {
  std::string input;
  std::string output;
  bool dump_scene = false;
  bool scene_stats = false;
  bool progress_log = false;
  bool quiet = false;
};

// Reads the OBJ file into a scene and prints it (--dump-scene) or its counts
// (--scene-stats).
int InspectScene(const ToolOptions& options) {
  const std::string path = objlib::clean_utf8_path(options.input);
  std::ifstream file;
  if (!objlib::open_input_file(file, path)) {
    std::fprintf(stderr, "%s: Can't open file!\n", options.input.c_str());
    return exit_failure;
  }
  objlib::vec3_list_t vertices, normals;
  objlib::vec2_list_t texcoords;
  objlib::object_list_t objects;
  objlib::material_list_t materials;
  ConsoleProgress progress(ChooseProgressMode(options.progress_log, options.quiet || options.dump_scene));
  try {
    objlib::read_obj(file, vertices, normals, texcoords, objects, materials, &progress, objlib::folder_of(path));
  } catch (const objlib::parse_error_t& error) {
    progress.Finish();
    std::fprintf(stderr, "%s:%llu: %s\n", options.input.c_str(), static_cast<unsigned long long>(error.line()),
                 error.what());
    return exit_failure;
  } catch (const std::bad_alloc&) {
    progress.Finish();
    std::fprintf(stderr, "%s: not enough memory to read the file\n", options.input.c_str());
    return exit_failure;
  } catch (const std::length_error& error) {
    progress.Finish();
    std::fprintf(stderr, "%s: %s\n", options.input.c_str(), error.what());
    return exit_failure;
  } catch (const std::exception&) {
    // The only other exception out of the reader is the cancel request.
    progress.Finish();
    return exit_cancelled;
  }
  progress.Finish();
  if (options.scene_stats) {
    const auto counts = objlib::count_scene(vertices, normals, texcoords, objects, materials);
    std::printf("%s\n", objlib::format_counts(counts).c_str());
    return 0;
  }
  if (!objlib::write_scene_json(stdout, vertices, normals, texcoords, objects, materials) || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "error: could not write the scene to standard output\n");
    return exit_failure;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ToolOptions options;
  CLI::App app{"orvane-import: reads Wavefront OBJ files with their MTL libraries and textures"};
  app.add_option("INPUT", options.input, "the OBJ file to read")->required();
  app.add_flag("--dump-scene", options.dump_scene, "write the scene as read to standard output, as JSON");
  app.add_flag("--scene-stats", options.scene_stats, "print one line of counts of the scene as read");
  app.add_flag("--progress-log", options.progress_log,
               "write each progress report to standard error as PERCENT<TAB>MESSAGE");
  app.add_flag("-q,--quiet", options.quiet, "show no progress bar");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : exit_usage;
  }
  ConsoleProgress::InstallInterruptHandler();
  if (options.dump_scene && options.scene_stats) {
    std::fprintf(stderr, "error: --dump-scene and --scene-stats cannot be used together\n");
    return exit_usage;
  }
  if (options.dump_scene || options.scene_stats) return InspectScene(options);
  std::fprintf(stderr, "error: nothing to do: give --dump-scene or --scene-stats\n");
  return exit_usage;
}

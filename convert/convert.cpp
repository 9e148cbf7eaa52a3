#include "convert/convert.hpp"

#include <exception>
#include <fstream>
#include <new>
#include <optional>

#include "convert/geometry.hpp"
#include "convert/import_settings.hpp"
#include "convert/materials.hpp"
#include "convert/model_calls.hpp"
#include "objlib/file_io.hpp"
#include "objlib/obj_reader.hpp"
#include "shell/progress.hpp"
#include "sketchup/model_api.h"
#include "sketchup/model_stats.h"

namespace {

// Passes every call to the host's progress object and remembers whether the
// host asked to cancel, so that a cancellation can be told from a failure.
class cancel_watch_t final : public HostProgressCallback {
 public:
  explicit cancel_watch_t(HostProgressCallback& host) : host_(host) {}
  bool IsCancelRequested() override { return cancelled_ = host_.IsCancelRequested(); }
  void SetPercentComplete(double percent) override { host_.SetPercentComplete(percent); }
  void SetStatusMessage(const std::string& message) override { host_.SetStatusMessage(message); }
  [[nodiscard]] bool cancelled() const noexcept { return cancelled_; }

 private:
  HostProgressCallback& host_;
  bool cancelled_ = false;
};

std::string save_failure(const std::string& output_path, su_result_t result) {
  if (result == SU_RESULT_INVALID_ARGUMENT)
    return "Cannot save '" + output_path + "': the formats that can be written are .glb, .gltf and .json";
  return "Cannot save '" + output_path + "': " + DescribeResult(result);
}

}  // namespace

bool ConvertObjFile(const ObjImportOptions& options, const std::string& input_path, const std::string& output_path,
                    HostProgressCallback* progress, ConversionReport* report, const ConversionChoices& choices) {
  ConversionReport local_report;
  ConversionReport& out = report != nullptr ? *report : local_report;
  out = ConversionReport{};

  const ImportSettings settings = DeriveImportSettings(options);
  std::optional<cancel_watch_t> watch;
  if (progress != nullptr) watch.emplace(*progress);
  HostProgressCallback* const reporter = watch ? &*watch : nullptr;

  bool result = true;
  SUInitialize();
  su_model_t model{};
  try {
    const std::string path = objlib::clean_utf8_path(input_path);
    std::ifstream input;
    if (!objlib::open_input_file(input, path)) throw ConversionError(input_path + ": Can't open file!");

    objlib::vec3_list_t vertices, normals;
    objlib::vec2_list_t texcoords;
    objlib::object_list_t objects;
    objlib::material_list_t materials;
    ReportProgress(reporter, 0, "Parsing obj file...");
    const std::string folder = objlib::folder_of(path);
    objlib::read_obj(input, vertices, normals, texcoords, objects, materials, reporter, {path, &out.warnings});
    input.close();
    normals = {};  // read, but nothing is made of them

    RequireOk(SUModelCreate(&model), "Creating the model");
    su_entities_t entities{};
    RequireOk(SUModelGetEntities(model, &entities), "Opening the model's entities");
    MaterialCatalog catalog(materials, folder, choices.missing_textures, &out.warnings);

    ReportProgress(reporter, 0, "Creating SketchUp model...");
    BuildCounts counts;
    BuildObjectGroups(objects, vertices, texcoords, settings, entities, catalog, counts);

    ConversionStats& stats = out.stats;
    stats.objects = objects.size();
    for (const auto& object : objects) stats.groups += object.groups.size();
    stats.skipped_bad_vertex_index = counts.faces_bad_vertex_index;
    stats.skipped_repeated_vertex = counts.faces_repeated_vertex;
    stats.materials = catalog.materials_created();
    stats.textures = catalog.textures_created();
    // The scene is no longer needed: give its memory back before saving.
    objects = {};
    vertices = {};
    texcoords = {};

    ReportProgress(reporter, 0, "Saving...");
    const su_result_t saved = SUModelSaveToFile(model, output_path.c_str());
    if (saved != SU_RESULT_OK) throw ConversionError(save_failure(output_path, saved));

    su_skipped_faces_t skipped{};
    if (SUModelGetFaceCounts(model, &stats.faces_built, &skipped) == SU_RESULT_OK) {
      stats.skipped_too_few_vertices = counts.faces_too_few_corners + skipped.too_few_vertices;
      stats.skipped_repeated_vertex += skipped.repeated_vertex;
      stats.skipped_vertex_out_of_range = skipped.vertex_out_of_range;
      stats.skipped_collinear = skipped.collinear;
      stats.skipped_not_planar = skipped.not_planar;
    }
  } catch (const objlib::parse_error_t& error) {
    result = false;
    out.message = input_path + ":" + std::to_string(error.line()) + ": " + error.what();
  } catch (const TextureError& error) {
    result = false;
    out.message = error.what();
    out.texture_failed = true;
  } catch (const std::bad_alloc&) {
    result = false;
    out.message = "Not enough memory for this file";
  } catch (const std::exception& error) {
    result = false;
    if (watch && watch->cancelled()) {
      out.cancelled = true;
    } else {
      out.message = error.what();
    }
  }
  if (model.ptr != nullptr) SUModelRelease(&model);
  SUTerminate();
  return result;
}

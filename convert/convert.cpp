#include "convert/convert.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <optional>
#include <span>

#include "convert/geometry.hpp"
#include "convert/import_settings.hpp"
#include "convert/materials.hpp"
#include "convert/model_calls.hpp"
#include "objlib/file_io.hpp"
#include "objlib/obj_reader.hpp"
#include "objlib/progress.hpp"
#include "sketchup/model_api.h"
#include "sketchup/model_save.h"
#include "sketchup/model_stats.h"
#include "support/platform.hpp"

namespace convert {

namespace {

// The model API's session is the process's: one conversion at a time.
std::atomic<bool> converting{false};

// Starts the model API, and on every way out releases the model and stops it.
class model_session_t {
 public:
  model_session_t() { SUInitialize(); }
  ~model_session_t() {
    if (model.ptr != nullptr) SUModelRelease(&model);
    SUTerminate();
  }
  model_session_t(const model_session_t&) = delete;
  model_session_t& operator=(const model_session_t&) = delete;

  su_model_t model{};
};

// A failure of the output's name or place, which no input would change.
class OutputPathError : public ConversionError {
 public:
  using ConversionError::ConversionError;
};

// Throws OutputPathError unless a model can be saved at `output_path`
// (`target` as the system names it) whatever the input holds: its extension,
// in any case, is a format that the model writes, and its folder is there
// and can be written. A failure of any other kind is left for the save to
// report.
void check_output_path(const std::string& output_path, const std::string& target) {
  const std::string start = "Cannot write '" + output_path + "': ";
  std::size_t name_start = output_path.size();
  while (name_start > support::platform::root_length(output_path) &&
         !support::platform::is_folder_separator(output_path[name_start - 1]))
    --name_start;
  const std::size_t dot = output_path.rfind('.');
  if (dot == std::string::npos || dot < name_start)
    throw OutputPathError(start + "its name has no extension to choose a format; the formats are " +
                          SaveFormatList("or"));
  std::string extension = output_path.substr(dot);
  // ASCII only, as the model's own choice of format: no locale changes a name.
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  bool known = false;
  for (std::size_t i = 0; i < SUModelSaveFormatCount(); ++i)
    known = known || extension == SUModelSaveFormatExtension(i);
  if (!known)
    throw OutputPathError(start + "'" + output_path.substr(dot) +
                          "' is not a format this tool writes; the formats are " + SaveFormatList("or"));

  const std::string folder = objlib::folder_of(output_path);
  const std::string named = folder.empty() ? "the current folder" : "the folder '" + folder + "'";
  switch (const int error = support::platform::folder_write_error(objlib::folder_of(target))) {
    case ENOENT:
      throw OutputPathError(start + named + " does not exist");
    case ENOTDIR:
      throw OutputPathError(start + "'" + folder + "' is not a folder");
    case EACCES:
    case EPERM:
    case EROFS:
      throw OutputPathError(start + named + " cannot be written (" + std::strerror(error) + ")");
    default:
      return;
  }
}

// Throws unless the output, should it exist, is none of the files that the
// conversion read: the material libraries of the input, and the textures'
// files so far. They are told by identity (device and file number), however
// they were named: a save over one would destroy what the model came from.
void RefuseAnOutputThatIsRead(const std::string& output_path, const std::string& target,
                              std::span<const objlib::library_file_t> libraries,
                              std::span<const MaterialCatalog::TextureFile> textures) {
  const std::optional<support::platform::file_identity> output = support::platform::identity_at(target);
  if (!output) return;
  const auto same = [&](const support::platform::file_identity& identity) {
    return identity.device == output->device && identity.file == output->file;
  };
  for (const objlib::library_file_t& library : libraries)
    if (same(library.identity))
      throw ConversionError("'" + output_path + "' is the material library " + library.path +
                            " that the input reads: give another output");
  for (const MaterialCatalog::TextureFile& texture : textures)
    if (same(texture.identity))
      throw ConversionError("'" + output_path + "' is the texture " + texture.path + " of material '" +
                            texture.material + "': give another output");
}

std::string save_failure(const std::string& output_path, su_result_t result, const su_save_options_t& options,
                         const std::string& format_limit) {
  const std::string start = "Cannot save '" + output_path + "': ";
  if (result == SU_RESULT_INVALID_ARGUMENT) return start + "the formats that can be written are " + SaveFormatList("and");
  if (result == SU_RESULT_OUT_OF_RANGE) return start + format_limit;
  if (options.system_error != 0) return start + std::strerror(options.system_error);
  return start + DescribeResult(result);
}

// The save's reports, into the host's progress object: the hook that the
// model API calls must not throw, so a cancel (or any failure of the host's
// object) is kept and thrown again once the save has returned.
struct save_reporter_t {
  objlib::progress_t* progress;
  std::exception_ptr stopped;

  static int report(void* context, double percent) noexcept {
    auto* self = static_cast<save_reporter_t*>(context);
    try {
      objlib::report_progress(self->progress, percent, "Saving...");
      return 0;
    } catch (...) {
      self->stopped = std::current_exception();
      return 1;
    }
  }
};

// One warning for each reason that left faces out, at the first such
// face's line ("house.obj:1204: 56 faces have two corners at the same point
// and are left out"); the same for faces made without their texture
// coordinates, and for the segments of lines left out. Whether the builder
// or the model left a face out, its reason has one name.
void WarnOfFacesLeftOut(su_model_t model, const BuildCounts& counts, const std::string& input_path,
                        const std::string& path, std::vector<std::string>& warnings) {
  std::size_t faces = 0;
  su_skipped_faces_t skipped{};
  if (SUModelGetFaceCounts(model, &faces, &skipped) != SU_RESULT_OK) return;
  struct loss_t {
    std::size_t count;
    std::uint64_t first;
    const char* what;  // what such faces have
    const char* then;  // what becomes of them
  };
  std::vector<loss_t> losses = {
      {counts.bad_vertex_index, counts.first_left_out.bad_vertex_index, "a vertex index that does not exist",
       "left out"},
  };
#define ORVANE_LOSS(name, text) \
  losses.push_back({counts.skipped.name + skipped.name, counts.first_left_out.name, text, "left out"});
  SU_SKIPPED_FACE_REASONS(ORVANE_LOSS)
#undef ORVANE_LOSS
  losses.push_back({counts.bad_texcoord_index, counts.first_bad_texcoord_index,
                    "texture coordinate indices that do not exist", "made without texture coordinates"});
  std::erase_if(losses, [](const loss_t& loss) { return loss.count == 0; });
  std::vector<std::uint64_t> lines;
  if (!losses.empty()) {
    std::vector<std::uint64_t> first_faces;
    for (const loss_t& loss : losses) first_faces.push_back(loss.first);
    std::ifstream again;
    if (objlib::open_input_file(again, path)) lines = objlib::lines_of_faces(again, first_faces);
  }
  for (std::size_t k = 0; k < losses.size(); ++k) {
    const loss_t& loss = losses[k];
    const bool one = loss.count == 1;
    const std::string at = k < lines.size() && lines[k] != 0 ? ":" + std::to_string(lines[k]) : std::string();
    warnings.push_back(input_path + at + ": " + std::to_string(loss.count) + (one ? " face has " : " faces have ") +
                       loss.what + " and " + (one ? "is " : "are ") + loss.then);
  }
  const struct {
    std::size_t count;
    const char* what;
  } segments[] = {
      {counts.segments_bad_vertex_index, "have a vertex index that does not exist"},
      {counts.segments_out_of_model, "use a vertex that the model cannot hold (farther than 1e12 inches, or not a "
                                     "number)"},
      {counts.segments_one_point, "have both ends at one point"},
  };
  for (const auto& segment : segments) {
    if (segment.count == 0) continue;
    std::string what = segment.what;
    if (segment.count == 1) what = what.starts_with("have") ? "has" + what.substr(4) : "uses" + what.substr(3);
    warnings.push_back(input_path + ": " + std::to_string(segment.count) +
                       (segment.count == 1 ? " segment of a line " : " segments of lines ") + what + " and " +
                       (segment.count == 1 ? "is" : "are") + " left out");
  }
}

void convert(const ObjImportOptions& options, const std::string& input_path, const std::string& output_path,
             objlib::progress_t* reporter, const ConversionChoices& choices, ConversionReport& out) {
  ImportSettings settings = DeriveImportSettings(options);
  settings.smooth_angle = choices.smooth_angle;
  const std::string path = objlib::system_path(input_path);
  const std::string target = objlib::system_path(output_path);
  // An output that cannot be written fails before the input is even looked
  // at: the command line is wrong, whatever the file holds.
  check_output_path(output_path, target);
  // Nothing is read, and so nothing written, for an input that the output
  // would destroy.
  if (const std::string_view kind = objlib::written_model_kind(path); !kind.empty())
    throw ConversionError(input_path + " is " + std::string(kind) + ", not an OBJ file: there is nothing to convert");
  if (support::platform::same_file(path, target))
    throw ConversionError("'" + output_path + "' is the input file itself: give another output");
  std::ifstream input;
  if (std::string reason; !objlib::open_input_file(input, path, &reason))
    throw ConversionError(input_path + ": Can't open file! (" + reason + ")");

  model_session_t session;
  objlib::scene_t scene;
  auto& [vertices, normals, texcoords, objects, materials] = scene;
  objlib::report_progress(reporter, 0, "Parsing obj file...");
  const std::string folder = objlib::folder_of(path);
  const std::string confine_to = choices.confine_to_obj_folder ? (folder.empty() ? "." : folder) : std::string();
  // A file in which nothing at all was read (an image, a library given in
  // place of its OBJ file, random bytes) fails: an empty model in its place
  // would pass for a conversion.
  const objlib::obj_read_t read = objlib::read_obj(
      input, scene, reporter,
      {.path = path, .warnings = &out.warnings, .confine_to = confine_to, .warn_of_no_obj_data = false});
  if (!read.has_obj_data) throw ConversionError(input_path + ": no OBJ data (is it an OBJ file?)");
  input.close();
  RefuseAnOutputThatIsRead(output_path, target, read.libraries, {});

  RequireOk(SUModelCreate(&session.model), "Creating the model");
  su_entities_t entities{};
  RequireOk(SUModelGetEntities(session.model, &entities), "Opening the model's entities");
  const MissingTextures missing_textures =
      settings.skip_unreadable_textures ? MissingTextures::skip : choices.missing_textures;
  MaterialCatalog catalog(materials, folder, missing_textures, &out.warnings, confine_to);

  objlib::report_progress(reporter, 0, "Creating SketchUp model...");
  ConversionStats& stats = out.stats;
  stats.objects = objects.size();
  for (const auto& object : objects) stats.groups += object.groups.size();
  // The scene is read once, group after group, and given back as it goes:
  // the model and the whole scene are never held together.
  BuildCounts counts;
  objlib::scene_release_t release(scene);
  BuildObjectGroups(objects, {vertices, normals, texcoords}, settings, entities, catalog, counts, reporter, &release);

  stats.skipped_bad_vertex_index = counts.bad_vertex_index;
  stats.skipped_vertex_out_of_model = counts.vertex_out_of_model;
  stats.segments_built = counts.segments_added;
  stats.skipped_segments_bad_vertex_index = counts.segments_bad_vertex_index;
  stats.skipped_segments_out_of_model = counts.segments_out_of_model;
  stats.skipped_segments_one_point = counts.segments_one_point;
  stats.texcoords_left_out = counts.bad_texcoord_index;
  if (counts.vertex_out_of_model != 0) {
    std::ifstream again;
    const std::uint64_t line =
        objlib::open_input_file(again, path) ? objlib::line_of_vertex(again, counts.first_vertex_out_of_model) : 0;
    out.warnings.push_back(input_path + (line != 0 ? ":" + std::to_string(line) : std::string()) + ": " +
                           std::to_string(counts.vertex_out_of_model) +
                           (counts.vertex_out_of_model == 1 ? " face uses" : " faces use") +
                           " a vertex that the model cannot hold (farther than 1e12 inches, or not a number; the "
                           "first such vertex is on this line) and " +
                           (counts.vertex_out_of_model == 1 ? "is" : "are") + " left out");
  }
  WarnOfFacesLeftOut(session.model, counts, input_path, path, out.warnings);
  stats.materials = catalog.materials_created();
  stats.textures = catalog.textures_created();
  // The scene is no longer needed: give its memory back before saving.
  objects = {};
  vertices = {};
  normals = {};
  texcoords = {};

  RefuseAnOutputThatIsRead(output_path, target, read.libraries, catalog.texture_files());
  objlib::report_progress(reporter, 0, "Saving...");
  save_reporter_t save_reporter{reporter, nullptr};
  su_save_options_t save_options{};
  if (reporter != nullptr) {
    save_options.progress = &save_reporter_t::report;
    save_options.context = &save_reporter;
  }
  const su_result_t saved = SUModelSaveToFileWithOptions(session.model, output_path.c_str(), &save_options);
  if (save_reporter.stopped) std::rethrow_exception(save_reporter.stopped);
  if (saved != SU_RESULT_OK) {
    std::string extension = output_path.substr(output_path.find_last_of('.') == std::string::npos
                                                   ? output_path.size()
                                                   : output_path.find_last_of('.'));
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const bool glb = extension == ".glb";
    throw ConversionError(save_failure(output_path, saved, save_options,
                                       glb ? "the model is too big for a GLB file, which ends at 4 GiB; save it "
                                             "as .gltf instead"
                                           : "the model is too big for this format"));
  }

  su_skipped_faces_t skipped{};
  if (SUModelGetFaceCounts(session.model, &stats.faces_built, &skipped) == SU_RESULT_OK) {
#define ORVANE_ADD(name, text) stats.skipped.name = counts.skipped.name + skipped.name;
    SU_SKIPPED_FACE_REASONS(ORVANE_ADD)
#undef ORVANE_ADD
  }
}

}  // namespace

std::string SaveFormatList(const char* last_joiner) {
  std::string list;
  const std::size_t count = SUModelSaveFormatCount();
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) list += i + 1 == count ? std::string(" ") + last_joiner + " " : std::string(", ");
    list += SUModelSaveFormatExtension(i);
  }
  return list;
}

bool ConvertObjFile(const ObjImportOptions& options, const std::string& input_path, const std::string& output_path,
                    objlib::progress_t* progress, ConversionReport* report, const ConversionChoices& choices) {
  ConversionReport local_report;
  ConversionReport& out = report != nullptr ? *report : local_report;
  out = ConversionReport{};
  bool idle = false;
  if (!converting.compare_exchange_strong(idle, true)) {
    out.message = "Another conversion is running in this process; a host runs one conversion at a time";
    return false;
  }
  struct done_t {
    ~done_t() { converting = false; }
  } done;

  try {
    convert(options, input_path, output_path, progress, choices, out);
    return true;
  } catch (const objlib::cancelled_t&) {
    out.cancelled = true;
  } catch (const OutputPathError& error) {
    out.message = error.what();
    out.usage_error = true;
  } catch (const objlib::parse_error_t& error) {
    out.message = input_path + ":" + std::to_string(error.line()) + ": " + error.what();
  } catch (const TextureError& error) {
    out.message = error.what();
    out.texture_failed = true;
  } catch (const std::bad_alloc&) {
    out.message = "Not enough memory for this file";
  } catch (const std::exception& error) {
    out.message = error.what();
  } catch (...) {
    // Only a host's object throws what is no std::exception.
    out.message = "The conversion was stopped by an error of the host's progress object";
  }
  return false;
}

}  // namespace convert

#pragma once
// One import: an OBJ file, with the MTL libraries it names, into a saved model.

#include <cstddef>
#include <string>
#include <vector>

#include "convert/import_options.hpp"
#include "convert/missing_textures.hpp"
#include "sketchup/model_stats.h"

namespace objlib {
class progress_t;
}

namespace convert {

// What a conversion made, for the user.
struct ConversionStats {
  std::size_t objects = 0;
  std::size_t groups = 0;      // OBJ groups
  std::size_t faces_built = 0; // faces in the saved model
  // Faces left out, by reason: for reasons of the builder's own, before
  // they reach the model...
  std::size_t skipped_bad_vertex_index = 0;     // a vertex index outside the file's vertices
  std::size_t skipped_vertex_out_of_model = 0;  // a coordinate the model cannot hold
  // ...and for the model's reasons (model_stats.h), whether the builder or
  // the model found them.
  su_skipped_faces_t skipped{};
  // "l" lines: their segments made loose edges, and those left out, by
  // reason: a vertex index outside the file's vertices, a vertex that the
  // model cannot hold, both ends at one point.
  std::size_t segments_built = 0;
  std::size_t skipped_segments_bad_vertex_index = 0;
  std::size_t skipped_segments_out_of_model = 0;
  std::size_t skipped_segments_one_point = 0;
  // Faces made without texture coordinates, whose texture indices do not
  // exist.
  std::size_t texcoords_left_out = 0;
  std::size_t materials = 0;
  std::size_t textures = 0;
};

struct ConversionReport {
  bool cancelled = false;
  // Why the conversion failed, as one sentence for the user that names the
  // file, line, material or texture concerned ("FILE: Can't open file! (No
  // such file or directory)", "FILE:LINE: parse error", ...); empty when it
  // succeeded or was cancelled.
  std::string message;
  // The failure was the output's name or place, found before anything was
  // read: an extension that is no format the model writes, a folder that
  // does not exist, is no folder or cannot be written. The command line was
  // wrong, not the file.
  bool usage_error = false;
  // The failure was a texture that cannot be read, which
  // MissingTextures::skip would have converted without.
  bool texture_failed = false;
  // What the user should know of a conversion that went on: a library that
  // cannot be opened, numbers that cannot be read, a texture left out, ...
  // One sentence each, in the order they were noticed; kept on failure too.
  std::vector<std::string> warnings;
  ConversionStats stats;
};

// Choices of the command-line tool that the options dialog does not offer.
struct ConversionChoices {
  // Also skipped when the options' GetSkipUnreadableTextures is "Yes" (the
  // dialog's "Skip textures that cannot be read").
  MissingTextures missing_textures = MissingTextures::fail;
  // Read libraries and textures only from the OBJ file's folder and below
  // (after resolving ".." and symbolic links): for a service that converts
  // files it did not write, which must not pull other files into its output.
  bool confine_to_obj_folder = false;
  // Also smooth (and soften) every edge between two faces whose normals are
  // at most this many degrees apart, for files that say nothing of their
  // smoothing; below 0 no edge is smoothed by its angle.
  double smooth_angle = -1;
};

// The formats a model can be saved to, as a phrase: ".glb, .gltf, .dae or .json"
// (`last_joiner` "or"), from the model's own list.
std::string SaveFormatList(const char* last_joiner);

// Reads the options once, reads the OBJ file, builds the model and saves it
// to `output_path`, reporting progress in three stages. Returns true when
// the model was saved. A failure (the input cannot be opened, a line the
// reader rejects, a model call that fails, a cancel request) ends the
// conversion at once, saves nothing, and returns false with `report`
// (when given) saying why; a cancellation has no message. The model API is
// stopped and the model released in every outcome.
//
// Before anything is read, in this order: the output's extension and its
// folder (`report->usage_error`; the input need not even exist), then that
// the input is no model this tool writes and not the output itself, then
// that the input opens, with the system's reason when it does not. Once the
// libraries are read, and again before saving, that the output is none of
// the libraries and texture files read (by identity, however named).
bool ConvertObjFile(const ObjImportOptions& options, const std::string& input_path, const std::string& output_path,
                    objlib::progress_t* progress, ConversionReport* report = nullptr,
                    const ConversionChoices& choices = {});

}  // namespace convert

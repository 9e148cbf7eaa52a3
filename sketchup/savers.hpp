#pragma once
// The file formats a model saves to.

#include <optional>
#include <stdexcept>
#include <string_view>

#include "sketchup/model.hpp"
#include "sketchup/model_save.h"
#include "sketchup/output_file.hpp"
#include "sketchup/output_folder.hpp"
#include "sketchup/save_progress.hpp"

namespace sketchup {

enum class save_format { glb, gltf, json, dae };

// The formats a model saves to: the one list, which names them to users too.
struct save_format_info {
  save_format format;
  const char* extension;    // with its dot, lower case
  const char* description;
};
inline constexpr save_format_info save_formats[] = {
    {save_format::glb, ".glb", "glTF 2.0, binary, images embedded"},
    {save_format::gltf, ".gltf", "glTF 2.0 JSON, its buffer (images included) embedded as a data URI"},
    {save_format::dae, ".dae", "COLLADA 1.4.1, images in a folder named after the file"},
    {save_format::json, ".json", "the model as built, for inspection and tests (see write_json)"},
};

// The format that the path's extension names, compared without regard to
// case; none for any other extension or none at all.
std::optional<save_format> format_for_path(std::string_view path);

// Thrown by a writer when the model does not fit the format's limits.
class too_large_for_format : public std::length_error {
 public:
  using std::length_error::length_error;
};

// The writers put the whole file to `out`, counting the faces they visit in
// `progress`. They throw std::bad_alloc, too_large_for_format,
// std::runtime_error for an image that cannot be encoded, or save_cancelled
// from `progress`; write errors stay in the sink.

// glTF 2.0, binary (.glb) or JSON with everything embedded (.gltf). Each
// group is a named node in the groups' hierarchy; the faces of one entities
// are one mesh, one primitive per material, split into triangles (a face
// with holes by joining each hole to the loop at its closest corners, then
// cutting ears). Positions go from inches, Z up, to metres, Y up:
// (x, z, -y) * 0.0254. Every triangle primitive has a NORMAL per vertex,
// edge_graph's (smooth across smooth edges, each face's own elsewhere),
// turned as positions are and not scaled; a point has a vertex for each
// normal and texture coordinates it takes. The entities' loose edges that
// no face has are a LINES primitive of its mesh (positions only) with one
// black material, "edges", that all lines share; an entities with lines and
// no faces has a mesh of that primitive alone, and one with neither has no
// mesh. Only the points that faces made or lines use are written. A face
// shows its front material, or its back one when the front has none.
// Materials are metallic-roughness, double-sided, non-metallic; the colour
// becomes the base colour (converted from sRGB to linear), or white when
// textured so that the texture shows untinted; with use-opacity on, the
// opacity is the base alpha and the material blends, as it does when its
// texture has translucent pixels. Only materials that faces use are
// written. Textured primitives carry TEXCOORD_0 (see texture_placement.hpp;
// a hole's corners take its face's mapping), v counted from the top as glTF
// has it: 1 - v. A GLB beyond 4 GiB, which its header cannot state, throws
// too_large_for_format.
void write_gltf(const save_input& input, rewritable_sink& out, bool binary, save_progress& progress);

// COLLADA 1.4.1, as the modelling application imports it: in inches, Z up,
// as the model is. One node per group, nested as the groups are, named as
// the group, with an id of its own (ids are made from a kind and a number
// and the name's safe letters, so they are unique and valid whatever the
// names are); the model's own faces in a node without a name. Each
// entities' faces and lines are one geometry: its positions are the points
// that faces made or lines use, each once; per material a <polylist> of its
// faces without holes (one polygon per face, its corners in loop order) and
// a <triangles> of those with holes, split as the glTF saver splits them.
// Each corner has its own position, normal and, when textured, texture
// coordinates, the normals and texture coordinates those of the glTF
// saver's vertices (v from the bottom, as COLLADA counts it), a face showing
// the same side too. Loose edges that no face has are <lines> with one
// black material, "edges", that the file shares. Each material that faces
// use is one Lambert effect: its colour, or its texture instead; with
// use-opacity on, transparency = opacity (A_ONE); double-sided. The images
// go into `images` (PNG and JPEG files as read, anything else as PNG, each
// once), and <init_from> names them relative to the file.
void write_collada(const save_input& input, byte_sink& out, output_folder& images, save_progress& progress);

// The model as built, for inspection and tests:
//   {"materials":[M, ...], "entities":E, "edges":n, "soft_edges":n, "smooth_edges":n,
//    "skipped_faces":{"too_few_vertices":n, "repeated_vertex":n,
//                     "vertex_out_of_range":n, "collinear":n, "not_planar":n,
//                     "hole_outside":n}}
//   M: {"name":s, "color":[r,g,b,a], "opacity":x, "use_opacity":bool,
//       "texture":null | {"source":"file", "path":s, "width":n, "height":n}
//                      | {"source":"pixels", "width":n, "height":n, "bits_per_pixel":n}}
//   E: {"groups":[{"name":s, "entities":E}, ...], "faces":[F, ...], "lines":[[P, P], ...]}
//   F: {"vertices":[P, ...], "holes":[[P, ...], ...], "front":S, "back":S}
//   P: [x,y,z]
//   S: {"material":index | null, "uv":[[u,v], ...], "uv_corners":[k, ...]}
// "materials" lists every material of the session, in creation order, and a
// side's "material" is an index into it. Vertices are in inches, in loop
// order. "holes" (a face's inner loops, in the order added) is there only
// for a face that has some; "lines" (the loose edges that no face has, each
// once, in the order made) only for an entities that has some. "uv" and
// "uv_corners" are the pairs as the material input gave them, with the
// corner (0-based in the loop) each belongs to. "edges" (of faces and loose
// edges), "soft_edges", "smooth_edges" and "skipped_faces" count over the
// whole model. Numbers are written as the
// shortest text that reads back as the same double (negative zero as -0.0).
// One material, and one face, a line.
void write_json(const save_input& input, byte_sink& out, save_progress& progress);

// Saves through an output_file: SU_RESULT_OK, or SU_RESULT_FILE_ERROR,
// SU_RESULT_OUT_OF_RANGE or SU_RESULT_GENERIC_FAILURE with no file left.
// `options`, when given, carries the progress hook in and says whether it
// stopped the save and why a write failed.
su_result_t save_model(const save_input& input, const std::string& path, save_format format,
                       su_save_options_t* options = nullptr) noexcept;

// Faces in the model, at every depth.
std::size_t total_face_count(const model& root) noexcept;

}  // namespace sketchup

#pragma once
// Turning the scene's objects and groups into nested SketchUp groups with
// their faces and loose edges.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "convert/import_settings.hpp"
#include "convert/materials.hpp"
#include "objlib/scene.hpp"
#include "polygon/face_triangulation.hpp"
#include "polygon/repeated_points.hpp"
#include "sketchup/model_api.h"
#include "sketchup/model_stats.h"
#include "support/bulk_vector.hpp"

namespace objlib {
class progress_t;
}

namespace convert {

// A face's number in the file's order: 0 for its first face, as
// objlib::lines_of_faces counts them. No face: none.
inline constexpr std::uint64_t no_face = UINT64_MAX;

// For each reason a face is left out, the first such face of the file (its
// number in the file's order), no_face when none is; whether the builder or
// the model left it out.
struct FirstFacesLeftOut {
#define ORVANE_FIRST_FACE(name, text) std::uint64_t name = no_face;
  SU_SKIPPED_FACE_REASONS(ORVANE_FIRST_FACE)
#undef ORVANE_FIRST_FACE
  std::uint64_t bad_vertex_index = no_face;
  // Keeps the earlier of `first` and `face`.
  static void Note(std::uint64_t& first, std::uint64_t face) noexcept {
    if (face < first) first = face;
  }
};

// What the builder hands to the model, and what it leaves out itself.
struct BuildCounts {
  std::size_t faces_added = 0;          // faces handed to the model
  std::size_t bad_vertex_index = 0;     // a vertex index outside 1..the number of vertices
  std::size_t vertex_out_of_model = 0;  // a vertex the model cannot hold: a coordinate, scaled to
                                        // inches, beyond SU_MAX_COORDINATE, or not a number
  std::int32_t first_vertex_out_of_model = 0;  // the first such vertex's OBJ index (1-based), 0 for none
  // Faces left out for the model's reasons before they reach it: fewer than
  // three corners (triangulated, a face whose repeated points leave no loop
  // of three, or in a group naming no vertex).
  su_skipped_faces_t skipped{};
  // "l" lines: each segment is a loose edge, unless it names a vertex
  // outside the file's, or one that the model cannot hold, or joins two
  // corners at one point.
  std::size_t segments_added = 0;
  std::size_t segments_bad_vertex_index = 0;
  std::size_t segments_out_of_model = 0;
  std::size_t segments_one_point = 0;
  // Faces whose texture indices name texture coordinates that do not
  // exist: made without texture coordinates.
  std::size_t bad_texcoord_index = 0;
  std::uint64_t first_bad_texcoord_index = no_face;
  FirstFacesLeftOut first_left_out;
};

// Splits OBJ faces into triangles, on the coordinates as read (before the
// unit scale and the axis swap), so that a face splits the same whatever the
// options: for "Triangulate Faces", and for faces that the model would not
// take whole. Keeps its working arrays from face to face.
class FaceSplitter {
 public:
  // The triangles of a face of three or more corners (valid 1-based vertex
  // indices), as corner numbers, each turning as the face does. The face is
  // projected onto the plane of two axes: the axis along which its Newell
  // normal is largest is dropped (x before y before z on a tie), leaving
  // (y, z), (z, x) or (x, y). A face whose projected area is 0 is split as the
  // fan from its first corner; any other face as polygon::ear_cutter_t
  // splits it, which for a strictly convex face is that fan too.
  std::span<const polygon::triangle_t> Split(std::span<const std::int32_t> corners,
                                             const objlib::vec3_list_t& vertices);
  // The same for a part of a face with holes: `outer` and each of `holes`
  // list corner numbers of the face whose vertex indices are `corners`.
  // Each hole is joined to the loop at its closest corners, then the whole
  // is cut into ears in the outer loop's projection.
  std::span<const polygon::triangle_t> Split(std::span<const std::int32_t> corners,
                                             const objlib::vec3_list_t& vertices,
                                             std::span<const std::uint32_t> outer,
                                             std::span<const std::span<const std::uint32_t>> holes);
  // Per triangle of the last split: bit k set when its edge from corner k to
  // k + 1 is an edge of the face's own loops, clear when it runs inside.
  [[nodiscard]] std::span<const std::uint8_t> LoopEdges() const noexcept { return triangulator_.loop_edges(); }

 private:
  polygon::face_triangulator_t triangulator_;
  std::vector<polygon::point3_t> coords_;
  std::vector<std::uint32_t> all_corners_;
};

// One group's faces as the model gets them, after the splits: each an outer
// loop and its holes, as corners of its OBJ face (all of them in order, for
// a face taken whole), with the welded position of each corner and the
// marks of the edge from it to the next corner of its loop.
struct ModelFace {
  std::uint32_t first;       // its first corner in the per-corner arrays: the outer loop's, then each hole's
  std::uint32_t outer;       // corners of the outer loop
  std::uint32_t first_hole;  // in GroupFaces::hole_sizes
  std::uint32_t holes;
  std::uint32_t chunk;       // of the group
  std::uint32_t source;      // the OBJ face: its number in the chunk
  // Where the numbers of its corners in the OBJ face start in
  // GroupFaces::picks; `whole` for a face that is its OBJ face as written.
  std::uint32_t picked;
  bool has_normals;          // every corner names a valid normal
  bool has_texture;          // every corner names a texture coordinate (valid or not)
  static constexpr std::uint32_t whole = UINT32_MAX;
};
struct GroupFaces {
  std::vector<ModelFace> faces;
  support::bulk_vector<std::uint32_t> welded;  // per corner: its position, as the model welds points
  support::bulk_vector<std::uint8_t> marks;    // per corner: the edge to the next corner of its loop
  std::vector<std::uint32_t> picks;
  std::vector<std::uint32_t> hole_sizes;
  std::vector<std::uint32_t> chunk_ends;  // per chunk: the end of its faces
  // Whether every face of three or more corners has normals; with
  // GroupWorkspace::normal_at, every two faces are then smooth at an edge
  // whose ends each have one normal.
  bool all_have_normals = true;
  void Clear() {
    all_have_normals = true;
    faces.clear();
    welded.clear();
    marks.clear();
    picks.clear();
    hole_sizes.clear();
    chunk_ends.clear();
  }
};

// Per-conversion working tables of the geometry builder, kept from group to
// group so that a group costs time in its own size only.
class GroupWorkspace {
 public:
  GroupWorkspace(std::size_t vertex_count, const objlib::vec2_list_t& texcoords);

  // Starts a new group: every OBJ vertex is unused again.
  void StartGroup();
  // The group's position of OBJ vertex `index` (1-based, valid), handing out
  // the next position at its first use.
  std::uint32_t PositionOf(std::int32_t index);
  // The position of a vertex already used in this group.
  [[nodiscard]] std::uint32_t UsedPosition(std::int32_t index) const {
    return position_of_[static_cast<std::size_t>(index)];
  }
  // OBJ vertices in the order of their positions.
  [[nodiscard]] const std::vector<std::int32_t>& used() const noexcept { return used_; }
  // Whether `count` numbers below used().size() are all different, without
  // allocating.
  bool AllDifferent(const std::uint32_t* numbers, std::size_t count);
  // The triangulation's working arrays, kept with the rest.
  FaceSplitter& splitter() noexcept { return splitter_; }
  polygon::repeated_point_splitter_t& repeat_splitter() noexcept { return repeat_splitter_; }
  // By position: whether the model cannot hold the point (see BuildCounts).
  std::vector<bool>& out_of_model() noexcept { return out_of_model_; }
  // Whether any texture coordinate of the file is one the model cannot hold.
  [[nodiscard]] bool any_texcoord_out_of_model() const noexcept { return any_texcoord_out_of_model_; }
  // Buffers that each group fills again: its points, by position; for each
  // position the first position at the same point (points the model welds
  // into one); a face's numbers; the faces for the model.
  std::vector<su_point3d_t>& points() noexcept { return points_; }
  // Fills welded() from points(): for each position, the first position
  // whose point has the same coordinates (its own, as a rule).
  void WeldPoints();
  [[nodiscard]] const std::vector<std::uint32_t>& welded() const noexcept { return welded_; }
  std::vector<std::uint32_t>& numbers() noexcept { return numbers_; }
  // By welded position: the normal index that all its corners name; 0 for
  // none yet, -1 when they name several.
  std::vector<std::int32_t>& normal_at() noexcept { return normal_at_; }
  GroupFaces& faces() noexcept { return faces_; }
  // The edge table of the smoothing rules, kept for its capacity.
  struct EdgeUse {
    std::uint32_t high;   // the higher welded position
    std::uint32_t face;   // in GroupFaces::faces
    std::uint32_t start;  // the corner the edge runs from, in the per-corner arrays
    std::uint32_t end;    // and the one it runs to
  };
  std::vector<std::uint32_t>& edge_starts() noexcept { return edge_starts_; }
  std::vector<EdgeUse>& edge_uses() noexcept { return edge_uses_; }
  // Gives back what a big group made the buffers hold, so that the small
  // groups after it do not keep it.
  void TrimBuffers();

 private:
  // By OBJ index: the position in the group, or `unused`. A new group
  // resets only the entries that the last one used (used_).
  static constexpr std::uint32_t unused = UINT32_MAX;
  std::vector<std::uint32_t> position_of_;
  std::vector<std::int32_t> used_;
  std::vector<std::uint32_t> corner_stamp_;  // by position
  std::uint32_t face_stamp_ = 0;
  FaceSplitter splitter_;
  polygon::repeated_point_splitter_t repeat_splitter_;
  std::vector<bool> out_of_model_;
  bool any_texcoord_out_of_model_ = false;
  std::vector<su_point3d_t> points_;
  std::vector<std::uint32_t> welded_;
  std::vector<std::uint32_t> weld_table_;
  std::vector<std::uint32_t> numbers_;
  std::vector<std::int32_t> normal_at_;
  GroupFaces faces_;
  std::vector<std::uint32_t> edge_starts_;
  std::vector<EdgeUse> edge_uses_;
};

// The building stage's reports ("Creating SketchUp model...", the percent
// of groups done): after each group, and every 65,536 faces inside a large
// one, so that a cancel request is noticed within a fraction of a second.
class BuildProgress {
 public:
  static constexpr std::size_t faces_between_reports = 65536;
  BuildProgress(objlib::progress_t* progress, std::size_t groups) : progress_(progress), groups_(groups) {}
  // A group whose work is `faces` steps (two per face: its split, and its
  // making).
  void StartGroup(std::size_t faces) noexcept {
    group_faces_ = faces;
    faces_done_ = 0;
  }
  // `count` more faces of the group done, as the builder counts them.
  void FacesDone(std::size_t count) {
    faces_done_ += count;
    Report();
  }
  void GroupDone() {
    ++groups_done_;
    group_faces_ = faces_done_ = 0;
    Report();
  }

 private:
  void Report();
  objlib::progress_t* progress_;
  std::size_t groups_, groups_done_ = 0, group_faces_ = 0, faces_done_ = 0;
};

// The vertex data that the builder reads: positions, normals (for the
// smoothing rules) and texture coordinates.
struct SceneVertices {
  const objlib::vec3_list_t& vertices;
  const objlib::vec3_list_t& normals;
  const objlib::vec2_list_t& texcoords;
};

// For each object, a named group at the top level; for each of its groups, a
// named group inside it with the group's faces and lines. Every object and
// group gets its SketchUp group, faces or none. Reports progress through
// `progress` (which may be null), where a cancel request throws. With
// `release`, each group's share of the scene is given back once the group
// is built.
void BuildObjectGroups(const objlib::object_list_t& objects, const SceneVertices& scene,
                       const ImportSettings& settings, su_entities_t top_level, MaterialCatalog& catalog,
                       BuildCounts& counts, objlib::progress_t* progress = nullptr,
                       objlib::scene_release_t* release = nullptr);

// The faces and lines of one OBJ group, into the entities of its SketchUp
// group:
// - a face that names one point twice is split where it touches itself
//   (polygon::repeated_point_splitter_t): into a face with holes, or faces;
// - a face that the model would leave out as not planar, and every face with
//   "Triangulate Faces", is split into triangles (FaceSplitter), whose edges
//   inside the face are soft and smooth;
// - an edge shared by faces is soft and smooth where the file has the faces
//   smooth: the same or nearly the same normals at both ends, else one
//   smoothing group; and with the angle setting, where they meet at a shallow
//   angle;
// - each segment of an "l" line is a loose edge.
// `first_face`: the number in the file's order of the group's first face.
void BuildGroupGeometry(const objlib::group_t& group, const SceneVertices& scene, const ImportSettings& settings,
                        su_entities_t entities, MaterialCatalog& catalog, GroupWorkspace& workspace,
                        BuildCounts& counts, BuildProgress& progress, std::uint64_t first_face = 0);

}  // namespace convert

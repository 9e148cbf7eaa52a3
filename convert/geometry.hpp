#pragma once
// Turning the scene's objects and groups into nested SketchUp groups with
// their faces.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "convert/import_settings.hpp"
#include "convert/materials.hpp"
#include "objlib/scene.hpp"
#include "polygon/ear_cut.hpp"
#include "sketchup/model_api.h"
#include "sketchup/model_stats.h"

namespace objlib {
class progress_t;
}

namespace convert {

// Faces that the builder itself does not hand to the model.
struct BuildCounts {
  std::size_t faces_added = 0;          // faces handed to the model
  std::size_t bad_vertex_index = 0;     // a vertex index outside 1..the number of vertices
  std::size_t vertex_out_of_model = 0;  // a vertex the model cannot hold: a coordinate, scaled to
                                        // inches, beyond SU_MAX_COORDINATE, or not a number
  std::int32_t first_vertex_out_of_model = 0;  // the first such vertex's OBJ index (1-based), 0 for none
  // Faces left out for the model's reasons before they reach it: a vertex
  // named twice, fewer than three corners (triangulated, or in a group
  // naming no vertex).
  su_skipped_faces_t skipped{};
};

// Splits OBJ faces into triangles for "Triangulate Faces", on the coordinates
// as read (before the unit scale and the axis swap), so that a face splits
// the same whatever the options. Keeps its working arrays from face to face.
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

 private:
  polygon::ear_cutter_t cutter_;
  std::vector<polygon::point2_t> points_;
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
  // Whether a face's positions are all different, without allocating.
  bool AllDifferent(const std::uint32_t* positions, std::size_t count);
  // The triangulation's working arrays, kept with the rest.
  FaceSplitter& splitter() noexcept { return splitter_; }
  // By position: whether the model cannot hold the point (see BuildCounts).
  std::vector<bool>& out_of_model() noexcept { return out_of_model_; }
  // Whether any texture coordinate of the file is one the model cannot hold.
  [[nodiscard]] bool any_texcoord_out_of_model() const noexcept { return any_texcoord_out_of_model_; }
  // Buffers that each group fills again: its points, and a face's positions.
  std::vector<su_point3d_t>& points() noexcept { return points_; }
  std::vector<std::uint32_t>& positions() noexcept { return positions_; }

 private:
  // By OBJ index: the position in the group, or `unused`. A new group
  // resets only the entries that the last one used (used_).
  static constexpr std::uint32_t unused = UINT32_MAX;
  std::vector<std::uint32_t> position_of_;
  std::vector<std::int32_t> used_;
  std::vector<std::uint32_t> corner_stamp_;  // by position
  std::uint32_t face_stamp_ = 0;
  FaceSplitter splitter_;
  std::vector<bool> out_of_model_;
  bool any_texcoord_out_of_model_ = false;
  std::vector<su_point3d_t> points_;
  std::vector<std::uint32_t> positions_;
};

// The building stage's reports ("Creating SketchUp model...", the percent
// of groups done): after each group, and every 65,536 faces inside a large
// one, so that a cancel request is noticed within a fraction of a second.
class BuildProgress {
 public:
  static constexpr std::size_t faces_between_reports = 65536;
  BuildProgress(objlib::progress_t* progress, std::size_t groups) : progress_(progress), groups_(groups) {}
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

// For each object, a named group at the top level; for each of its groups, a
// named group inside it with the group's faces. Every object and group gets
// its SketchUp group, faces or none. Reports progress through `progress`
// (which may be null), where a cancel request throws. With `release`, each
// group's share of the scene is given back once the group is built.
void BuildObjectGroups(const objlib::object_list_t& objects, const objlib::vec3_list_t& vertices,
                       const objlib::vec2_list_t& texcoords, const ImportSettings& settings,
                       su_entities_t top_level, MaterialCatalog& catalog, BuildCounts& counts,
                       objlib::progress_t* progress = nullptr, objlib::scene_release_t* release = nullptr);

// The faces of one OBJ group, into the entities of its SketchUp group.
void BuildGroupGeometry(const objlib::group_t& group, const objlib::vec3_list_t& vertices,
                        const objlib::vec2_list_t& texcoords, const ImportSettings& settings,
                        su_entities_t entities, MaterialCatalog& catalog, GroupWorkspace& workspace,
                        BuildCounts& counts, BuildProgress& progress);

}  // namespace convert

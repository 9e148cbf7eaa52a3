#pragma once
// Turning the scene's objects and groups into nested SketchUp groups with
// their faces.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/import_settings.hpp"
#include "convert/materials.hpp"
#include "objlib/scene.hpp"
#include "sketchup/model_api.h"

// Faces that the builder itself does not hand to the model.
struct BuildCounts {
  std::size_t faces_added = 0;               // faces handed to the model
  std::size_t faces_bad_vertex_index = 0;    // a vertex index outside 1..the number of vertices
  std::size_t faces_repeated_vertex = 0;     // a vertex named twice
  std::size_t faces_too_few_corners = 0;     // fewer than three corners, never handed to the model
                                             // (triangulated, or in a group naming no vertex)
};

// Per-conversion working tables of the geometry builder, kept from group to
// group so that a group costs time in its own size only.
class GroupWorkspace {
 public:
  explicit GroupWorkspace(std::size_t vertex_count);

  // Starts a new group: every OBJ vertex is unused again.
  void StartGroup();
  // The group's position of OBJ vertex `index` (1-based, valid), handing out
  // the next position at its first use.
  std::uint32_t PositionOf(std::int32_t index);
  // The position of a vertex already used in this group.
  [[nodiscard]] std::uint32_t UsedPosition(std::int32_t index) const { return position_[index]; }
  // OBJ vertices in the order of their positions.
  [[nodiscard]] const std::vector<std::int32_t>& used() const noexcept { return used_; }
  // Whether a face's positions are all different, without allocating.
  bool AllDifferent(const std::uint32_t* positions, std::size_t count);

 private:
  std::vector<std::uint32_t> position_;  // by OBJ index, valid while stamp_ matches
  std::vector<std::uint32_t> stamp_;
  std::uint32_t group_stamp_ = 0;
  std::vector<std::int32_t> used_;
  std::vector<std::uint32_t> corner_stamp_;  // by position
  std::uint32_t face_stamp_ = 0;
};

// For each object, a named group at the top level; for each of its groups, a
// named group inside it with the group's faces. Every object and group gets
// its SketchUp group, faces or none.
void BuildObjectGroups(const objlib::object_list_t& objects, const objlib::vec3_list_t& vertices,
                       const objlib::vec2_list_t& texcoords, const ImportSettings& settings,
                       su_entities_t top_level, MaterialCatalog& catalog, BuildCounts& counts);

// The faces of one OBJ group, into the entities of its SketchUp group.
void BuildGroupGeometry(const objlib::group_t& group, const objlib::vec3_list_t& vertices,
                        const objlib::vec2_list_t& texcoords, const ImportSettings& settings,
                        su_entities_t entities, MaterialCatalog& catalog, GroupWorkspace& workspace,
                        BuildCounts& counts);

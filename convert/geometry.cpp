#include "convert/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "convert/model_calls.hpp"
#include "sketchup/model_limits.h"
#include "objlib/progress.hpp"
#include "objlib/text_input.hpp"

namespace convert {

GroupWorkspace::GroupWorkspace(std::size_t vertex_count, const objlib::vec2_list_t& texcoords)
    : position_of_(vertex_count + 1, unused) {
  // One pass the compiler can vectorise; the parser gives no NaN.
  float largest = 0;
  for (const objlib::vec2_t& uv : texcoords) {
    const float a = std::fabs(uv.u), b = std::fabs(uv.v);
    largest = largest < a ? a : largest;
    largest = largest < b ? b : largest;
  }
  any_texcoord_out_of_model_ = !(largest <= static_cast<float>(SU_MAX_COORDINATE));
}

void GroupWorkspace::StartGroup() {
  for (const std::int32_t index : used_) position_of_[static_cast<std::size_t>(index)] = unused;
  used_.clear();
}

std::uint32_t GroupWorkspace::PositionOf(std::int32_t index) {
  std::uint32_t& position = position_of_[static_cast<std::size_t>(index)];
  if (position == unused) {
    used_.push_back(index);  // first: a failure leaves no entry that StartGroup would miss
    position = static_cast<std::uint32_t>(used_.size() - 1);
  }
  return position;
}

bool GroupWorkspace::AllDifferent(const std::uint32_t* positions, std::size_t count) {
  if (corner_stamp_.size() < used_.size()) corner_stamp_.resize(used_.size(), 0);
  if (++face_stamp_ == 0) {
    std::fill(corner_stamp_.begin(), corner_stamp_.end(), 0);
    face_stamp_ = 1;
  }
  for (std::size_t k = 0; k < count; ++k) {
    std::uint32_t& stamp = corner_stamp_[positions[k]];
    if (stamp == face_stamp_) return false;
    stamp = face_stamp_;
  }
  return true;
}

std::span<const polygon::triangle_t> FaceSplitter::Split(std::span<const std::int32_t> corners,
                                                          const objlib::vec3_list_t& vertices) {
  const std::size_t n = corners.size();
  if (n <= 3) return cutter_.fan(n);
  const auto at = [&](std::size_t k) -> const objlib::vec3_t& {
    return vertices[static_cast<std::size_t>(corners[k]) - 1];
  };
  double nx = 0, ny = 0, nz = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const objlib::vec3_t& p = at(k);
    const objlib::vec3_t& q = at(k + 1 == n ? 0 : k + 1);
    const double px = p.x, py = p.y, pz = p.z, qx = q.x, qy = q.y, qz = q.z;
    nx += (py - qy) * (pz + qz);
    ny += (pz - qz) * (px + qx);
    nz += (px - qx) * (py + qy);
  }
  const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
  const int dropped = ax >= ay && ax >= az ? 0 : ay >= az ? 1 : 2;
  points_.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const objlib::vec3_t& p = at(k);
    const double x = p.x, y = p.y, z = p.z;
    points_[k] = dropped == 0 ? polygon::point2_t{y, z} : dropped == 1 ? polygon::point2_t{z, x} : polygon::point2_t{x, y};
  }
  double area = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const polygon::point2_t& p = points_[k];
    const polygon::point2_t& q = points_[k + 1 == n ? 0 : k + 1];
    area += p.u * q.v - q.u * p.v;
  }
  const double sign = area > 0 ? 1 : area < 0 ? -1 : 0;
  return cutter_.split(points_, sign);
}

namespace {

// Builds one group's faces in one geometry input: the state of steps E.
class face_builder_t {
 public:
  face_builder_t(GroupWorkspace& workspace, const objlib::vec2_list_t& texcoords, su_geometry_input_t input,
                 BuildCounts& counts)
      : workspace_(workspace), texcoords_(texcoords), input_(input), counts_(counts), positions_(workspace.positions()) {}

  void set_material(su_material_t material) { material_ = material; }

  // Whether a face names each of its vertices once.
  bool names_each_vertex_once(std::span<const std::int32_t> corners) {
    positions_.resize(corners.size());
    for (std::size_t k = 0; k < corners.size(); ++k) positions_[k] = workspace_.UsedPosition(corners[k]);
    return workspace_.AllDifferent(positions_.data(), positions_.size());
  }

  // One face of the working list: corners as OBJ vertex indices (all valid),
  // and texture indices, one per corner, or none.
  void add(std::span<const std::int32_t> corners, std::span<const std::int32_t> texture) {
    // A face that names a vertex twice is dropped before anything of it is made.
    if (!names_each_vertex_once(corners)) {
      ++counts_.skipped.repeated_vertex;
      return;
    }
    add_face(texture);
  }

  // A triangle of a face that names each vertex once.
  void add_triangle(const std::int32_t (&corners)[3], std::span<const std::int32_t> texture) {
    positions_.resize(3);
    for (std::size_t k = 0; k < 3; ++k) positions_[k] = workspace_.UsedPosition(corners[k]);
    add_face(texture);
  }

 private:
  // The face of positions_.
  void add_face(std::span<const std::int32_t> texture) {
    su_loop_input_t loop{};
    // A failed add would silently build another face: every call is checked.
    RequireOk(SULoopInputCreate(&loop), "Creating a face's loop");
    for (const std::uint32_t position : positions_)
      RequireOk(SULoopInputAddVertexIndex(loop, position), "Adding a corner to a face's loop");
    std::size_t face_index = 0;
    RequireOk(SUGeometryInputAddFace(input_, &loop, &face_index), "Adding a face");

    su_material_input_t material_input{};
    material_input.material = material_;
    // Texture pairs for up to four corners, when every one of those names an
    // existing texture coordinate; otherwise none.
    const std::size_t pairs = std::min<std::size_t>(texture.size(), 4);
    bool valid = true;
    for (std::size_t m = 0; m < pairs; ++m)
      valid = valid && texture[m] >= 1 && static_cast<std::size_t>(texture[m]) <= texcoords_.size();
    if (valid) {
      material_input.num_uv_coords = pairs;
      for (std::size_t m = 0; m < pairs; ++m) {
        const objlib::vec2_t& uv = texcoords_[static_cast<std::size_t>(texture[m]) - 1];
        material_input.uv_coords[m][0] = uv.u;
        material_input.uv_coords[m][1] = uv.v;
        material_input.vertex_indices[m] = positions_[m];
      }
      // Pairs the model cannot hold are no pairs, as a bad index is none.
      if (workspace_.any_texcoord_out_of_model()) [[unlikely]] {
        for (std::size_t m = 0; m < pairs; ++m)
          if (!(std::fabs(material_input.uv_coords[m][0]) <= SU_MAX_COORDINATE &&
                std::fabs(material_input.uv_coords[m][1]) <= SU_MAX_COORDINATE))
            material_input.num_uv_coords = 0;
      }
    }
    RequireOk(SUGeometryInputFaceSetFrontMaterial(input_, face_index, &material_input), "Setting a face's material");
    RequireOk(SUGeometryInputFaceSetBackMaterial(input_, face_index, &material_input), "Setting a face's material");
    ++counts_.faces_added;
  }

  GroupWorkspace& workspace_;
  const objlib::vec2_list_t& texcoords_;
  su_geometry_input_t input_;
  BuildCounts& counts_;
  su_material_t material_{};
  std::vector<std::uint32_t>& positions_;  // the workspace's, reused from face to face
};

bool all_vertices_valid(std::span<const std::int32_t> corners, std::size_t vertex_count) {
  for (const std::int32_t index : corners)
    if (index < 1 || static_cast<std::size_t>(index) > vertex_count) return false;
  return true;
}

// Texture indices belong to corners only when every corner gives one.
bool texture_per_corner(const objlib::face_t& face) {
  return !face.texcoord_indices.empty() && face.texcoord_indices.size() == face.vertex_indices.size();
}

}  // namespace

void BuildProgress::Report() {
  const double share = group_faces_ > 0 ? static_cast<double>(faces_done_) / static_cast<double>(group_faces_) : 0;
  const double done = static_cast<double>(groups_done_) + std::min(share, 1.0);
  objlib::report_progress(progress_, groups_ > 0 ? done * 100.0 / static_cast<double>(groups_) : 100.0,
                          "Creating SketchUp model...");
}

void BuildGroupGeometry(const objlib::group_t& group, const objlib::vec3_list_t& vertices,
                        const objlib::vec2_list_t& texcoords, const ImportSettings& settings,
                        su_entities_t entities, MaterialCatalog& catalog, GroupWorkspace& workspace,
                        BuildCounts& counts, BuildProgress& progress) {
  const std::size_t vertex_count = vertices.size();

  // Positions in first-use order over the group's faces as read, before any
  // triangulation, including faces dropped later; invalid indices take none.
  workspace.StartGroup();
  for (const objlib::chunk_t& chunk : group.chunks)
    for (const std::int32_t index : chunk.faces.all_vertex_indices())
      if (index >= 1 && static_cast<std::size_t>(index) <= vertex_count) workspace.PositionOf(index);
  const std::vector<std::int32_t>& used = workspace.used();
  if (used.empty()) {
    // Nothing to build: no geometry input and no material. The faces, if
    // any, are counted as left out.
    for (const objlib::chunk_t& chunk : group.chunks) {
      for (const objlib::face_t face : chunk.faces) {
        if (face.vertex_indices.empty()) {
          ++counts.skipped.too_few_vertices;
        } else {
          ++counts.bad_vertex_index;
        }
      }
    }
    return;
  }

  // Whether any face of the working list carries texture coordinates. With
  // triangulation only faces with one texture index per corner pass them on.
  bool has_texture_points = false;
  for (const objlib::chunk_t& chunk : group.chunks) {
    for (const objlib::face_t face : chunk.faces) {
      has_texture_points = settings.triangulate ? face.vertex_indices.size() >= 3 && texture_per_corner(face)
                                                : !face.texcoord_indices.empty();
      if (has_texture_points) break;
    }
    if (has_texture_points) break;
  }

  su_geometry_input_t input{};
  RequireOk(SUGeometryInputCreate(&input), "Creating a geometry input");
  // Released on every way out, once filled or not: the faces made stay.
  // (Releasing only frees; its result changes nothing for the conversion.)
  struct release_t {
    su_geometry_input_t& input;
    ~release_t() { SUGeometryInputRelease(&input); }
  } release{input};
  // Points the model cannot hold stand at the origin, and no face uses them.
  std::vector<bool>& out_of_model = workspace.out_of_model();
  bool any_out_of_model = false;
  {
    // Each product in double from the float coordinate and the float factor.
    std::vector<su_point3d_t>& points = workspace.points();
    points.resize(used.size());
    const double scale = settings.scale;
    const auto holds = [](double x, double y, double z) {
      return std::fabs(x) <= SU_MAX_COORDINATE && std::fabs(y) <= SU_MAX_COORDINATE &&
             std::fabs(z) <= SU_MAX_COORDINATE;
    };
    for (std::size_t position = 0; position < used.size(); ++position) {
      const objlib::vec3_t& v = vertices[static_cast<std::size_t>(used[position]) - 1];
      const double x = v.x * scale, y = v.y * scale, z = v.z * scale;
      points[position] = settings.flip_yz ? su_point3d_t{x, -z, y} : su_point3d_t{x, y, z};
      if (!holds(x, y, z)) [[unlikely]] {
        if (!any_out_of_model) out_of_model.assign(used.size(), false);
        any_out_of_model = true;
        out_of_model[position] = true;
        points[position] = su_point3d_t{0, 0, 0};
        if (counts.first_vertex_out_of_model == 0 || used[position] < counts.first_vertex_out_of_model)
          counts.first_vertex_out_of_model = used[position];
      }
    }
    RequireOk(SUGeometryInputSetVertices(input, points.size(), points.data()), "Setting the vertices of a group");
    // A big group's buffer is not kept for the small ones after it.
    if (points.capacity() > (std::size_t{1} << 16)) std::vector<su_point3d_t>().swap(points);
  }
  const auto uses_out_of_model = [&](std::span<const std::int32_t> corners) {
    for (const std::int32_t index : corners)
      if (out_of_model[workspace.UsedPosition(index)]) return true;
    return false;
  };

  face_builder_t builder(workspace, texcoords, input, counts);
  std::size_t faces_since_report = 0;
  FaceSplitter& splitter = workspace.splitter();
  if (settings.material_per_group) builder.set_material(catalog.CreateGroupMaterial(group.name, has_texture_points));
  for (const objlib::chunk_t& chunk : group.chunks) {
    // Asked for every chunk, one without faces too.
    if (!settings.material_per_group) builder.set_material(catalog.MaterialForChunk(chunk.material, has_texture_points));
    for (const objlib::face_t face : chunk.faces) {
      if (++faces_since_report == BuildProgress::faces_between_reports) [[unlikely]] {
        progress.FacesDone(faces_since_report);
        faces_since_report = 0;
      }
      if (!all_vertices_valid(face.vertex_indices, vertex_count)) {
        ++counts.bad_vertex_index;
        continue;
      }
      if (any_out_of_model && uses_out_of_model(face.vertex_indices)) [[unlikely]] {
        ++counts.vertex_out_of_model;
        continue;
      }
      const std::span<const std::int32_t> texture =
          texture_per_corner(face) ? face.texcoord_indices : std::span<const std::int32_t>{};
      if (!settings.triangulate) {
        builder.add(face.vertex_indices, texture);
        continue;
      }
      const auto& corners = face.vertex_indices;
      if (corners.size() < 3) {
        ++counts.skipped.too_few_vertices;
        continue;
      }
      // A face that names a vertex twice has no true split: it is left out
      // whole, as without triangulation.
      if (!builder.names_each_vertex_once(corners)) {
        ++counts.skipped.repeated_vertex;
        continue;
      }
      for (const polygon::triangle_t& t : splitter.Split(corners, vertices)) {
        const std::int32_t triangle[3] = {corners[t[0]], corners[t[1]], corners[t[2]]};
        if (texture.empty()) {
          builder.add_triangle(triangle, {});
        } else {
          const std::int32_t triangle_texture[3] = {texture[t[0]], texture[t[1]], texture[t[2]]};
          builder.add_triangle(triangle, triangle_texture);
        }
      }
    }
  }
  RequireOk(SUEntitiesFill(entities, input, false), "Filling the faces of group", group.name);
}

namespace {

su_entities_t add_named_group(su_entities_t parent, std::string_view written_name) {
  std::string decoded;
  const std::string name(objlib::name_as_utf8(written_name, decoded));
  su_group_t group{};
  RequireOk(SUGroupCreate(&group), "Creating a group");
  RequireOk(SUGroupSetName(group, name.c_str()), "Naming the group", name);
  RequireOk(SUEntitiesAddGroup(parent, group), "Adding the group", name);
  su_entities_t entities{};
  RequireOk(SUGroupGetEntities(group, &entities), "Opening the group", name);
  return entities;
}

}  // namespace

void BuildObjectGroups(const objlib::object_list_t& objects, const objlib::vec3_list_t& vertices,
                       const objlib::vec2_list_t& texcoords, const ImportSettings& settings,
                       su_entities_t top_level, MaterialCatalog& catalog, BuildCounts& counts,
                       objlib::progress_t* progress, objlib::scene_release_t* release) {
  GroupWorkspace workspace(vertices.size(), texcoords);
  std::size_t groups = 0;
  for (const objlib::object_t& object : objects) groups += object.groups.size();
  BuildProgress build_progress(progress, groups);
  for (const objlib::object_t& object : objects) {
    const su_entities_t object_entities = add_named_group(top_level, object.name);
    for (const objlib::group_t& group : object.groups) {
      const su_entities_t group_entities = add_named_group(object_entities, group.name);
      std::size_t faces = 0;
      for (const objlib::chunk_t& chunk : group.chunks) faces += chunk.faces.size();
      build_progress.StartGroup(faces);
      BuildGroupGeometry(group, vertices, texcoords, settings, group_entities, catalog, workspace, counts,
                         build_progress);
      if (release != nullptr) release->group_done(object, group);
      build_progress.GroupDone();
    }
  }
}

}  // namespace convert

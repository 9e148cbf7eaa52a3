#include "convert/geometry.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <span>

#include "convert/model_calls.hpp"
#include "objlib/progress.hpp"
#include "objlib/text_input.hpp"
#include "polygon/plane.hpp"
#include "sketchup/model_limits.h"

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

bool GroupWorkspace::AllDifferent(const std::uint32_t* numbers, std::size_t count) {
  if (corner_stamp_.size() < used_.size()) corner_stamp_.resize(used_.size(), 0);
  if (++face_stamp_ == 0) {
    std::fill(corner_stamp_.begin(), corner_stamp_.end(), 0);
    face_stamp_ = 1;
  }
  for (std::size_t k = 0; k < count; ++k) {
    std::uint32_t& stamp = corner_stamp_[numbers[k]];
    if (stamp == face_stamp_) return false;
    stamp = face_stamp_;
  }
  return true;
}

namespace {

std::uint64_t mix(std::uint64_t h) noexcept {
  // The finaliser of MurmurHash3: every input bit reaches every output bit.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdu;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53u;
  h ^= h >> 33;
  return h;
}

std::uint64_t point_hash(const su_point3d_t& p) noexcept {
  // +0.0 turns -0.0 into 0.0, which it equals.
  std::uint64_t h = 0;
  for (double c : {p.x + 0.0, p.y + 0.0, p.z + 0.0}) h = mix(h ^ std::bit_cast<std::uint64_t>(c));
  return h;
}

bool same_point(const su_point3d_t& a, const su_point3d_t& b) noexcept { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

void GroupWorkspace::WeldPoints() {
  const std::size_t count = points_.size();
  welded_.resize(count);
  // A table of positions + 1 (0: free), filled to between a third and two
  // thirds.
  const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, count + count / 2));
  weld_table_.assign(capacity, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const su_point3d_t& point = points_[i];
    std::size_t at = point_hash(point) & (capacity - 1);
    for (;; at = (at + 1) & (capacity - 1)) {
      const std::uint32_t entry = weld_table_[at];
      if (entry == 0) {
        weld_table_[at] = static_cast<std::uint32_t>(i + 1);
        welded_[i] = static_cast<std::uint32_t>(i);
        break;
      }
      if (same_point(points_[entry - 1], point)) {
        welded_[i] = entry - 1;
        break;
      }
    }
  }
}

void GroupWorkspace::TrimBuffers() {
  constexpr std::size_t kept = std::size_t{1} << 16;
  const auto trim = [](auto& buffer) {
    if (buffer.capacity() > kept) std::decay_t<decltype(buffer)>().swap(buffer);
  };
  trim(points_);
  trim(welded_);
  trim(weld_table_);
  if (faces_.welded.capacity() > kept) support::bulk_vector<std::uint32_t>().swap(faces_.welded);
  if (faces_.marks.capacity() > kept) support::bulk_vector<std::uint8_t>().swap(faces_.marks);
  trim(faces_.picks);
  trim(normal_at_);
  trim(faces_.faces);
  trim(edge_starts_);
  trim(edge_uses_);
}

std::span<const polygon::triangle_t> FaceSplitter::Split(std::span<const std::int32_t> corners,
                                                          const objlib::vec3_list_t& vertices) {
  all_corners_.resize(corners.size());
  for (std::size_t k = 0; k < corners.size(); ++k) all_corners_[k] = static_cast<std::uint32_t>(k);
  return Split(corners, vertices, all_corners_, {});
}

std::span<const polygon::triangle_t> FaceSplitter::Split(std::span<const std::int32_t> corners,
                                                          const objlib::vec3_list_t& vertices,
                                                          std::span<const std::uint32_t> outer,
                                                          std::span<const std::span<const std::uint32_t>> holes) {
  coords_.resize(corners.size());
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const objlib::vec3_t& p = vertices[static_cast<std::size_t>(corners[k]) - 1];
    coords_[k] = {p.x, p.y, p.z};
  }
  return triangulator_.split(coords_, outer, holes);
}

namespace {

constexpr std::uint8_t soft_and_smooth = 3;

bool all_vertices_valid(std::span<const std::int32_t> corners, std::size_t vertex_count) {
  for (const std::int32_t index : corners)
    if (index < 1 || static_cast<std::size_t>(index) > vertex_count) return false;
  return true;
}

// Texture indices belong to corners only when every corner gives one.
bool texture_per_corner(const objlib::face_t& face) {
  return !face.texcoord_indices.empty() && face.texcoord_indices.size() == face.vertex_indices.size();
}

// A face has normals when every corner gives one that exists.
bool normals_per_corner(const objlib::face_t& face, std::size_t normal_count) {
  if (face.normal_indices.size() != face.vertex_indices.size() || face.normal_indices.empty()) return false;
  for (const std::int32_t index : face.normal_indices)
    if (index < 1 || static_cast<std::size_t>(index) > normal_count) return false;
  return true;
}

// A model face's corners as its OBJ face has them.
class face_corners_t {
 public:
  face_corners_t(const objlib::group_t& group, const GroupFaces& faces, const ModelFace& face)
      : obj_(group.chunks[face.chunk].faces[face.source]),
        picks_(face.picked == ModelFace::whole ? nullptr : faces.picks.data() + face.picked),
        has_texture_(face.has_texture), has_normals_(face.has_normals) {}
  // The number in the OBJ face of the model face's corner j.
  [[nodiscard]] std::uint32_t obj_corner(std::uint32_t j) const noexcept { return picks_ == nullptr ? j : picks_[j]; }
  [[nodiscard]] std::int32_t vertex(std::uint32_t j) const noexcept { return obj_.vertex_indices[obj_corner(j)]; }
  // 0 when the face has none.
  [[nodiscard]] std::int32_t texcoord(std::uint32_t j) const noexcept {
    return has_texture_ ? obj_.texcoord_indices[obj_corner(j)] : 0;
  }
  [[nodiscard]] std::int32_t normal(std::uint32_t j) const noexcept {
    return has_normals_ ? obj_.normal_indices[obj_corner(j)] : 0;
  }

 private:
  objlib::face_t obj_;
  const std::uint32_t* picks_;
  bool has_texture_, has_normals_;
};

// Makes the model's faces of one group from its OBJ faces (GroupFaces).
class face_maker_t {
 public:
  face_maker_t(GroupWorkspace& workspace, const SceneVertices& scene, const ImportSettings& settings,
               BuildCounts& counts)
      : workspace_(workspace), scene_(scene), settings_(settings), counts_(counts), faces_(workspace.faces()),
        points_(workspace.points()), welded_(workspace.welded()) {}

  // `first_face`: the chunk's first face's number in the file's order.
  void start_chunk(std::uint32_t chunk, std::uint64_t first_face) {
    chunk_ = chunk;
    source_ = 0;
    chunk_first_face_ = first_face;
  }
  void end_chunk() { faces_.chunk_ends.push_back(static_cast<std::uint32_t>(faces_.faces.size())); }
  // The next OBJ face of the chunk is left out.
  void skip() { ++source_; }

  // The next OBJ face of the chunk, whose vertex indices are valid and whose
  // points the model can hold.
  void add(const objlib::face_t& face) {
    corners_ = face.vertex_indices;
    normals_ = face.normal_indices;
    has_texture_ = texture_per_corner(face);
    has_normals_ = normals_per_corner(face, scene_.normals.size());
    if (has_texture_) {
      const std::size_t count = scene_.texcoords.size();
      for (const std::int32_t index : face.texcoord_indices) {
        if (index < 1 || static_cast<std::size_t>(index) > count) {
          ++counts_.bad_texcoord_index;
          counts_.first_bad_texcoord_index = std::min(counts_.first_bad_texcoord_index, chunk_first_face_ + source_);
          break;
        }
      }
    }
    add_face();
    ++source_;
  }

 private:
  void add_face() {
    const std::size_t n = corners_.size();
    if (n < 3) {
      if (settings_.triangulate) {
        ++counts_.skipped.too_few_vertices;
        FirstFacesLeftOut::Note(counts_.first_left_out.too_few_vertices, chunk_first_face_ + source_);
      } else {
        // The model judges it, and counts it.
        push_whole();
      }
      return;
    }
    std::vector<std::uint32_t>& welded_corners = workspace_.numbers();
    welded_corners.resize(n);
    for (std::size_t k = 0; k < n; ++k) welded_corners[k] = welded_[workspace_.UsedPosition(corners_[k])];
    if (workspace_.AllDifferent(welded_corners.data(), n)) {
      // The common face: taken whole when the model takes it so.
      if (!settings_.triangulate && (n == 3 || planar_whole())) {
        push_whole(welded_corners.data());
        return;
      }
      whole_.resize(n);
      for (std::size_t k = 0; k < n; ++k) whole_[k] = static_cast<std::uint32_t>(k);
      add_part(whole_, {});
      return;
    }
    // The face touches itself: its simple loops, as faces with holes or
    // faces of their own.
    coords_.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      const su_point3d_t& p = point(static_cast<std::uint32_t>(k));
      coords_[k] = {p.x, p.y, p.z};
    }
    polygon::repeated_point_splitter_t& splitter = workspace_.repeat_splitter();
    const std::size_t parts = splitter.split(welded_corners, coords_);
    if (parts == 0) {
      // Nothing of three corners is left once its repeated points are taken
      // out: that is what the face has, and what it is left out for.
      ++counts_.skipped.repeated_vertex;
      FirstFacesLeftOut::Note(counts_.first_left_out.repeated_vertex, chunk_first_face_ + source_);
      return;
    }
    for (std::size_t p = 0; p < parts; ++p) {
      holes_.clear();
      for (std::size_t h = 0; h < splitter.hole_count(p); ++h) holes_.push_back(splitter.hole(p, h));
      add_part(splitter.outer(p), holes_);
    }
  }

  [[nodiscard]] const su_point3d_t& point(std::uint32_t corner) const {
    return points_[workspace_.UsedPosition(corners_[corner])];
  }

  // A simple part of the face (corner numbers): whole when the model takes
  // it so, else its triangles.
  void add_part(std::span<const std::uint32_t> outer, std::span<const std::span<const std::uint32_t>> holes) {
    const bool whole = !settings_.triangulate && (outer.size() == 3 && holes.empty() ? true : planar(outer, holes));
    if (whole) {
      push(outer, holes);
      return;
    }
    FaceSplitter& splitter = workspace_.splitter();
    const auto triangles = splitter.Split(corners_, scene_.vertices, outer, holes);
    const auto loop_edges = splitter.LoopEdges();
    for (std::size_t t = 0; t < triangles.size(); ++t) {
      const std::uint32_t corners[3] = {triangles[t][0], triangles[t][1], triangles[t][2]};
      const std::size_t first = faces_.marks.size();
      push(corners, {});
      // Edges inside the face are soft and smooth: it still looks like one.
      // Each is the edge of two triangles, and one loop that says so is
      // enough: the one that runs from the lower corner number.
      for (std::size_t k = 0; k < 3; ++k)
        if ((loop_edges[t] & (1u << k)) == 0 && corners[k] < corners[(k + 1) % 3])
          faces_.marks[first + k] = soft_and_smooth;
    }
  }

  // Whether the model will take the loops as one plane face: every corner
  // within its tolerance of the plane through the mean of all corners with
  // the outer loop's normal, by the arithmetic the model uses.
  bool planar(std::span<const std::uint32_t> outer, std::span<const std::span<const std::uint32_t>> holes) {
    const auto at_outer = [&](std::size_t k) -> const su_point3d_t& { return point(outer[k]); };
    const polygon::vector3_t twice_area = polygon::newell_about_first(outer.size(), at_outer);
    const double reach = std::sqrt(polygon::reach2(outer.size(), at_outer));
    const polygon::vector3_t normal = polygon::plane_normal(outer.size(), at_outer, twice_area, reach);
    if (holes.empty()) return polygon::within_plane(outer.size(), at_outer, normal, SU_ON_TOLERANCE);
    all_.assign(outer.begin(), outer.end());
    for (const auto& hole : holes) all_.insert(all_.end(), hole.begin(), hole.end());
    const auto at_all = [&](std::size_t k) -> const su_point3d_t& { return point(all_[k]); };
    return polygon::within_plane(all_.size(), at_all, normal, SU_ON_TOLERANCE);
  }
  // The same for the whole OBJ face.
  bool planar_whole() {
    const auto at = [&](std::size_t k) -> const su_point3d_t& { return point(static_cast<std::uint32_t>(k)); };
    const std::size_t n = corners_.size();
    const polygon::vector3_t twice_area = polygon::newell_about_first(n, at);
    const double reach = std::sqrt(polygon::reach2(n, at));
    return polygon::within_plane(n, at, polygon::plane_normal(n, at, twice_area, reach), SU_ON_TOLERANCE);
  }

  ModelFace start_face(std::size_t outer, std::size_t holes, std::uint32_t picked) {
    ModelFace face;
    face.first = static_cast<std::uint32_t>(faces_.marks.size());
    face.outer = static_cast<std::uint32_t>(outer);
    face.first_hole = static_cast<std::uint32_t>(faces_.hole_sizes.size());
    face.holes = static_cast<std::uint32_t>(holes);
    face.chunk = chunk_;
    face.source = source_;
    face.picked = picked;
    face.has_normals = has_normals_;
    face.has_texture = has_texture_;
    return face;
  }

  // The OBJ face as it is; `welded_corners` its corners' welded positions
  // when worked out already.
  void push_whole(const std::uint32_t* welded_corners = nullptr) {
    const std::size_t n = corners_.size();
    faces_.faces.push_back(start_face(n, 0, ModelFace::whole));
    faces_.marks.resize(faces_.marks.size() + n);
    faces_.welded.make_room(n);
    std::uint32_t* out = faces_.welded.spare();
    if (welded_corners != nullptr) {
      std::copy(welded_corners, welded_corners + n, out);
    } else {
      for (std::size_t k = 0; k < n; ++k) out[k] = welded_[workspace_.UsedPosition(corners_[k])];
    }
    faces_.welded.commit(n);
    note_normals(out, [](std::size_t k) { return static_cast<std::uint32_t>(k); }, n);
  }

  // Keeps GroupFaces::all_have_normals and the workspace's normal_at.
  template <class Pick>
  void note_normals(const std::uint32_t* welded_corners, Pick&& pick, std::size_t count) {
    if (!faces_.all_have_normals || count < 3) return;
    if (!has_normals_) {
      faces_.all_have_normals = false;
      return;
    }
    std::vector<std::int32_t>& normal_at = workspace_.normal_at();
    for (std::size_t k = 0; k < count; ++k) {
      const std::int32_t normal = normals_[pick(k)];
      std::int32_t& known = normal_at[welded_corners[k]];
      if (known == 0) {
        known = normal;
      } else if (known != normal) {
        known = -1;
      }
    }
  }

  void push(std::span<const std::uint32_t> outer, std::span<const std::span<const std::uint32_t>> holes) {
    faces_.faces.push_back(start_face(outer.size(), holes.size(), static_cast<std::uint32_t>(faces_.picks.size())));
    const auto add_corners = [&](std::span<const std::uint32_t> loop) {
      const std::size_t at = faces_.welded.size();
      faces_.marks.resize(at + loop.size());
      faces_.welded.make_room(loop.size());
      std::uint32_t* out = faces_.welded.spare();
      for (std::size_t j = 0; j < loop.size(); ++j) out[j] = welded_[workspace_.UsedPosition(corners_[loop[j]])];
      faces_.welded.commit(loop.size());
      faces_.picks.insert(faces_.picks.end(), loop.begin(), loop.end());
      note_normals(out, [&](std::size_t j) { return loop[j]; }, loop.size());
    };
    add_corners(outer);
    for (const auto& hole : holes) {
      add_corners(hole);
      faces_.hole_sizes.push_back(static_cast<std::uint32_t>(hole.size()));
    }
  }

  GroupWorkspace& workspace_;
  const SceneVertices& scene_;
  const ImportSettings& settings_;
  BuildCounts& counts_;
  GroupFaces& faces_;
  const std::vector<su_point3d_t>& points_;
  const std::vector<std::uint32_t>& welded_;
  std::uint32_t chunk_ = 0;
  std::uint32_t source_ = 0;
  std::uint64_t chunk_first_face_ = 0;
  std::span<const std::int32_t> corners_, normals_;
  bool has_texture_ = false, has_normals_ = false;
  std::vector<std::uint32_t> whole_;
  std::vector<polygon::point3_t> coords_;
  std::vector<std::span<const std::uint32_t>> holes_;
  std::vector<std::uint32_t> all_;
};

// The smoothing rules, between two faces that share an edge.
class smoothing_rules_t {
 public:
  smoothing_rules_t(const objlib::group_t& group, const SceneVertices& scene, const ImportSettings& settings,
                    const GroupFaces& faces)
      : group_(group), scene_(scene), faces_(faces), angle_(settings.smooth_angle >= 0) {
    if (angle_) {
      const double radians = std::min(settings.smooth_angle, 180.0) * 3.14159265358979323846 / 180;
      cos_angle_ = std::cos(radians);
    }
  }

  // Whether any two faces of the group can be smooth at all.
  [[nodiscard]] bool any_apply() const {
    if (angle_) return true;
    for (const ModelFace& face : faces_.faces)
      if (face.has_normals) return true;
    for (const objlib::chunk_t& chunk : group_.chunks)
      if (chunk.smoothing_group != 0 && chunk.smoothing_group != -1 && !chunk.faces.empty()) return true;
    return false;
  }

  void set_newell_vectors(std::vector<polygon::vector3_t> vectors) { newell_ = std::move(vectors); }
  [[nodiscard]] bool needs_newell_vectors() const noexcept { return angle_; }

  // Faces a and b meet at the edge whose ends are, in a, its corners a_low
  // and a_high, and in b, b_low and b_high (numbers within each face; the
  // same two points).
  [[nodiscard]] bool smooth(std::uint32_t a, std::uint32_t a_low, std::uint32_t a_high, std::uint32_t b,
                            std::uint32_t b_low, std::uint32_t b_high) const {
    const ModelFace& fa = faces_.faces[a];
    const ModelFace& fb = faces_.faces[b];
    if (fa.has_normals && fb.has_normals) {
      const face_corners_t ca(group_, faces_, fa), cb(group_, faces_, fb);
      if (same_direction(ca.normal(a_low), cb.normal(b_low)) && same_direction(ca.normal(a_high), cb.normal(b_high)))
        return true;
    } else {
      const std::int32_t ga = group_.chunks[fa.chunk].smoothing_group;
      const std::int32_t gb = group_.chunks[fb.chunk].smoothing_group;
      if (ga == gb && ga != 0 && ga != -1) return true;
    }
    if (!angle_) return false;
    const polygon::vector3_t& na = newell_[a];
    const polygon::vector3_t& nb = newell_[b];
    const double lengths = polygon::length(na) * polygon::length(nb);
    return lengths > 0 && polygon::dot(na, nb) >= cos_angle_ * lengths;
  }

 private:
  // The same normal index, or normals within a degree of each other; a zero
  // vector points nowhere.
  [[nodiscard]] bool same_direction(std::int32_t i, std::int32_t j) const {
    if (i == j) return true;
    const objlib::vec3_t& a = scene_.normals[static_cast<std::size_t>(i) - 1];
    const objlib::vec3_t& b = scene_.normals[static_cast<std::size_t>(j) - 1];
    const double dot = double{a.x} * b.x + double{a.y} * b.y + double{a.z} * b.z;
    const double aa = double{a.x} * a.x + double{a.y} * a.y + double{a.z} * a.z;
    const double bb = double{b.x} * b.x + double{b.y} * b.y + double{b.z} * b.z;
    static const double cos_one_degree = std::cos(3.14159265358979323846 / 180);
    return aa > 0 && bb > 0 && dot >= cos_one_degree * std::sqrt(aa * bb);
  }

  const objlib::group_t& group_;
  const SceneVertices& scene_;
  const GroupFaces& faces_;
  bool angle_;
  double cos_angle_ = 1;
  std::vector<polygon::vector3_t> newell_;
};

// Marks soft and smooth every edge shared by two or more faces of which
// every two are smooth at it. Edges are listed under their lower welded
// position and each position's short list sorted: two passes over the
// corners.
void mark_smooth_edges(const objlib::group_t& group, const SceneVertices& scene, const ImportSettings& settings,
                       GroupWorkspace& workspace) {
  GroupFaces& faces = workspace.faces();
  smoothing_rules_t rules(group, scene, settings, faces);
  if (!settings.smooth || !rules.any_apply()) return;
  const std::vector<su_point3d_t>& points = workspace.points();
  if (rules.needs_newell_vectors()) {
    std::vector<polygon::vector3_t> vectors(faces.faces.size());
    for (std::size_t f = 0; f < faces.faces.size(); ++f) {
      const ModelFace& face = faces.faces[f];
      if (face.outer < 3) continue;
      const face_corners_t corners(group, faces, face);
      const auto at = [&](std::size_t k) -> const su_point3d_t& {
        return points[workspace.UsedPosition(corners.vertex(static_cast<std::uint32_t>(k)))];
      };
      vectors[f] = polygon::newell_about_first(face.outer, at);
    }
    rules.set_newell_vectors(std::move(vectors));
  }
  const std::uint32_t* welded = faces.welded.data();
  const std::vector<std::int32_t>& normal_at = workspace.normal_at();
  // Calls visit(face, start, end) for every edge of every loop, start and
  // end being corners of the per-corner arrays.
  const auto for_each_edge = [&](auto&& visit) {
    for (std::uint32_t f = 0; f < faces.faces.size(); ++f) {
      const ModelFace& face = faces.faces[f];
      if (face.outer < 3) continue;
      std::uint32_t first = face.first, size = face.outer;
      for (std::uint32_t loop = 0;; ++loop) {
        for (std::uint32_t k = 0; k + 1 < size; ++k) visit(f, first + k, first + k + 1);
        visit(f, first + size - 1, first);
        if (loop == face.holes) break;
        first += size;
        size = faces.hole_sizes[face.first_hole + loop];
      }
    }
  };
  std::vector<std::uint32_t>& starts = workspace.edge_starts();
  std::vector<GroupWorkspace::EdgeUse>& uses = workspace.edge_uses();
  starts.assign(workspace.points().size() + 1, 0);
  for_each_edge([&](std::uint32_t, std::uint32_t start, std::uint32_t end) {
    ++starts[std::min(welded[start], welded[end])];
  });
  for (std::size_t v = 1; v < starts.size(); ++v) starts[v] += starts[v - 1];
  uses.resize(starts.back());
  for_each_edge([&](std::uint32_t f, std::uint32_t start, std::uint32_t end) {
    const std::uint32_t a = welded[start], b = welded[end];
    uses[--starts[std::min(a, b)]] = {std::max(a, b), f, start, end};
  });
  for (std::size_t v = 0; v + 1 < starts.size(); ++v) {
    GroupWorkspace::EdgeUse* const begin = uses.data() + starts[v];
    GroupWorkspace::EdgeUse* const end = uses.data() + starts[v + 1];
    if (end - begin < 2) continue;
    // Mostly a handful: an insertion sort beats std::sort's set-up.
    if (end - begin <= 16) {
      for (GroupWorkspace::EdgeUse* i = begin + 1; i < end; ++i) {
        const GroupWorkspace::EdgeUse moved = *i;
        GroupWorkspace::EdgeUse* j = i;
        for (; j > begin && (j - 1)->high > moved.high; --j) *j = *(j - 1);
        *j = moved;
      }
    } else {
      std::sort(begin, end, [](const auto& x, const auto& y) { return x.high < y.high; });
    }
    for (GroupWorkspace::EdgeUse* first = begin; first < end;) {
      GroupWorkspace::EdgeUse* last = first + 1;
      while (last < end && last->high == first->high) ++last;
      if (last - first >= 2 && faces.all_have_normals && normal_at[v] > 0 && normal_at[first->high] > 0) {
        // One normal at each end, whichever face: smooth by the normals.
        faces.marks[first->start] |= soft_and_smooth;
      } else if (last - first >= 2) {
        // The corners of each use at the lower end and at the higher one,
        // as numbers within the use's face.
        const auto low_of = [&](const GroupWorkspace::EdgeUse& u) { return welded[u.start] == v ? u.start : u.end; };
        const auto within = [&](const GroupWorkspace::EdgeUse& u, std::uint32_t corner) {
          return corner - faces.faces[u.face].first;
        };
        bool smooth = true;
        for (const auto* x = first; x < last && smooth; ++x) {
          const std::uint32_t x_low = low_of(*x), x_high = x_low == x->start ? x->end : x->start;
          for (const auto* y = x + 1; y < last && smooth; ++y) {
            const std::uint32_t y_low = low_of(*y), y_high = y_low == y->start ? y->end : y->start;
            smooth = rules.smooth(x->face, within(*x, x_low), within(*x, x_high), y->face, within(*y, y_low),
                                  within(*y, y_high));
          }
        }
        // One loop that says so makes the model's edge soft and smooth.
        if (smooth) faces.marks[first->start] |= soft_and_smooth;
      }
      first = last;
    }
  }
}

// Hands one group's faces and lines to the model.
class face_emitter_t {
 public:
  face_emitter_t(GroupWorkspace& workspace, const objlib::group_t& group, const objlib::vec2_list_t& texcoords,
                 su_geometry_input_t input, BuildCounts& counts)
      : workspace_(workspace), group_(group), texcoords_(texcoords), input_(input), counts_(counts),
        faces_(workspace.faces()) {}

  void set_material(su_material_t material) { material_ = material; }

  void add(const ModelFace& face) {
    const face_corners_t corners(group_, faces_, face);
    su_loop_input_t loop = make_loop(corners, 0, face.first, face.outer);
    std::size_t face_index = 0;
    RequireOk(SUGeometryInputAddFace(input_, &loop, &face_index), "Adding a face");
    std::uint32_t first = face.outer;
    for (std::uint32_t h = 0; h < face.holes; ++h) {
      const std::uint32_t size = faces_.hole_sizes[face.first_hole + h];
      su_loop_input_t hole = make_loop(corners, first, face.first + first, size);
      RequireOk(SUGeometryInputFaceAddInnerLoop(input_, face_index, &hole), "Adding a hole to a face");
      first += size;
    }

    su_material_input_t material_input{};
    material_input.material = material_;
    // Texture pairs for up to four corners, when every one of those names an
    // existing texture coordinate; otherwise none.
    const std::uint32_t pairs = std::min<std::uint32_t>(face.outer, 4);
    bool valid = face.has_texture;
    for (std::uint32_t m = 0; m < pairs && valid; ++m) {
      const std::int32_t texture = corners.texcoord(m);
      valid = texture >= 1 && static_cast<std::size_t>(texture) <= texcoords_.size();
    }
    if (valid) {
      material_input.num_uv_coords = pairs;
      for (std::uint32_t m = 0; m < pairs; ++m) {
        const objlib::vec2_t& uv = texcoords_[static_cast<std::size_t>(corners.texcoord(m)) - 1];
        material_input.uv_coords[m][0] = uv.u;
        material_input.uv_coords[m][1] = uv.v;
        material_input.vertex_indices[m] = workspace_.UsedPosition(corners.vertex(m));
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

 private:
  // The loop of the face's corners from `from` on, `size` of them, whose
  // marks start at `marks`.
  su_loop_input_t make_loop(const face_corners_t& corners, std::uint32_t from, std::uint32_t marks, std::uint32_t size) {
    su_loop_input_t loop{};
    // A failed add would silently build another face: every call is checked.
    RequireOk(SULoopInputCreate(&loop), "Creating a face's loop");
    for (std::uint32_t k = 0; k < size; ++k)
      RequireOk(SULoopInputAddVertexIndex(loop, workspace_.UsedPosition(corners.vertex(from + k))),
                "Adding a corner to a face's loop");
    for (std::uint32_t k = 0; k < size; ++k) {
      const std::uint8_t mark = faces_.marks[marks + k];
      if (mark == 0) continue;
      if (mark & 1) RequireOk(SULoopInputEdgeSetSoft(loop, k, true), "Softening an edge");
      if (mark & 2) RequireOk(SULoopInputEdgeSetSmooth(loop, k, true), "Smoothing an edge");
    }
    return loop;
  }

  GroupWorkspace& workspace_;
  const objlib::group_t& group_;
  const objlib::vec2_list_t& texcoords_;
  su_geometry_input_t input_;
  BuildCounts& counts_;
  const GroupFaces& faces_;
  su_material_t material_{};
};

}  // namespace

void BuildProgress::Report() {
  const double share = group_faces_ > 0 ? static_cast<double>(faces_done_) / static_cast<double>(group_faces_) : 0;
  const double done = static_cast<double>(groups_done_) + std::min(share, 1.0);
  objlib::report_progress(progress_, groups_ > 0 ? done * 100.0 / static_cast<double>(groups_) : 100.0,
                          "Creating SketchUp model...");
}

void BuildGroupGeometry(const objlib::group_t& group, const SceneVertices& scene, const ImportSettings& settings,
                        su_entities_t entities, MaterialCatalog& catalog, GroupWorkspace& workspace,
                        BuildCounts& counts, BuildProgress& progress, std::uint64_t first_face) {
  // Where each chunk's faces start in the file's order.
  std::vector<std::uint64_t> chunk_first_face(group.chunks.size());
  {
    std::uint64_t next = first_face;
    for (std::size_t c = 0; c < group.chunks.size(); ++c) {
      chunk_first_face[c] = next;
      next += group.chunks[c].faces.size();
    }
  }
  const std::size_t vertex_count = scene.vertices.size();
  const auto valid = [&](std::int32_t index) { return index >= 1 && static_cast<std::size_t>(index) <= vertex_count; };

  // Positions in first-use order over the group's faces as read, before any
  // split, including faces dropped later; then the points that only lines
  // use. Invalid indices take none.
  workspace.StartGroup();
  for (const objlib::chunk_t& chunk : group.chunks)
    for (const std::int32_t index : chunk.faces.all_vertex_indices())
      if (valid(index)) workspace.PositionOf(index);
  for (const objlib::chunk_t& chunk : group.chunks)
    for (const std::int32_t index : chunk.lines.all_vertex_indices())
      if (valid(index)) workspace.PositionOf(index);
  const std::vector<std::int32_t>& used = workspace.used();
  const auto count_segments_without_points = [&] {
    for (const objlib::chunk_t& chunk : group.chunks)
      for (const std::span<const std::int32_t> line : chunk.lines)
        if (line.size() >= 2) counts.segments_bad_vertex_index += line.size() - 1;
  };
  if (used.empty()) {
    // Nothing to build: no geometry input and no material. The faces, if
    // any, are counted as left out.
    for (std::size_t c = 0; c < group.chunks.size(); ++c) {
      std::uint64_t face_number = chunk_first_face[c];
      for (const objlib::face_t face : group.chunks[c].faces) {
        if (face.vertex_indices.empty()) {
          ++counts.skipped.too_few_vertices;
          FirstFacesLeftOut::Note(counts.first_left_out.too_few_vertices, face_number);
        } else {
          ++counts.bad_vertex_index;
          FirstFacesLeftOut::Note(counts.first_left_out.bad_vertex_index, face_number);
        }
        ++face_number;
      }
    }
    count_segments_without_points();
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
    GroupWorkspace& workspace;
    su_geometry_input_t& input;
    ~release_t() {
      SUGeometryInputRelease(&input);
      workspace.TrimBuffers();
    }
  } release{workspace, input};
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
      const objlib::vec3_t& v = scene.vertices[static_cast<std::size_t>(used[position]) - 1];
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
  }
  workspace.WeldPoints();
  const std::vector<std::uint32_t>& welded = workspace.welded();
  workspace.normal_at().assign(used.size(), 0);
  const auto uses_out_of_model = [&](std::span<const std::int32_t> corners) {
    for (const std::int32_t index : corners)
      if (out_of_model[workspace.UsedPosition(index)]) return true;
    return false;
  };

  // The model's faces, split where they must be.
  GroupFaces& faces = workspace.faces();
  faces.Clear();
  face_maker_t maker(workspace, scene, settings, counts);
  std::size_t faces_since_report = 0;
  const auto step = [&] {
    if (++faces_since_report == BuildProgress::faces_between_reports) [[unlikely]] {
      progress.FacesDone(faces_since_report);
      faces_since_report = 0;
    }
  };
  for (std::uint32_t c = 0; c < group.chunks.size(); ++c) {
    maker.start_chunk(c, chunk_first_face[c]);
    std::uint64_t face_number = chunk_first_face[c];
    for (const objlib::face_t face : group.chunks[c].faces) {
      step();
      if (!all_vertices_valid(face.vertex_indices, vertex_count)) {
        ++counts.bad_vertex_index;
        FirstFacesLeftOut::Note(counts.first_left_out.bad_vertex_index, face_number++);
        maker.skip();
        continue;
      }
      if (any_out_of_model && uses_out_of_model(face.vertex_indices)) [[unlikely]] {
        ++counts.vertex_out_of_model;
        ++face_number;
        maker.skip();
        continue;
      }
      maker.add(face);
      ++face_number;
    }
    maker.end_chunk();
  }
  mark_smooth_edges(group, scene, settings, workspace);

  face_emitter_t emitter(workspace, group, scene.texcoords, input, counts);
  if (settings.material_per_group) emitter.set_material(catalog.CreateGroupMaterial(group.name, has_texture_points));
  std::size_t face = 0;
  for (std::uint32_t c = 0; c < group.chunks.size(); ++c) {
    // Asked for every chunk, one without faces too.
    if (!settings.material_per_group)
      emitter.set_material(catalog.MaterialForChunk(group.chunks[c].material, has_texture_points));
    for (; face < faces.chunk_ends[c]; ++face) {
      step();
      emitter.add(faces.faces[face]);
    }
  }

  // Each segment of a line is a loose edge; the model makes one made twice,
  // or one that a face has, a single edge.
  for (const objlib::chunk_t& chunk : group.chunks) {
    for (const std::span<const std::int32_t> line : chunk.lines) {
      for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        const std::int32_t a = line[k], b = line[k + 1];
        if (!valid(a) || !valid(b)) {
          ++counts.segments_bad_vertex_index;
          continue;
        }
        const std::uint32_t pa = workspace.UsedPosition(a), pb = workspace.UsedPosition(b);
        if (any_out_of_model && (out_of_model[pa] || out_of_model[pb])) {
          ++counts.segments_out_of_model;
          continue;
        }
        if (welded[pa] == welded[pb]) {
          ++counts.segments_one_point;
          continue;
        }
        std::size_t edge = 0;
        RequireOk(SUGeometryInputAddEdge(input, pa, pb, &edge), "Adding a line's edge");
        ++counts.segments_added;
      }
    }
  }
  su_fill_report_t report{};
  RequireOk(SUEntitiesFillWithReport(entities, input, false, &report), "Filling the faces of group", group.name);
  // The model's faces are the list's, one for one: the first it left out
  // for each reason is known in the file's order.
  const auto file_order = [&](std::size_t model_face) {
    const ModelFace& made = faces.faces[model_face];
    return chunk_first_face[made.chunk] + made.source;
  };
#define ORVANE_NOTE_FIRST(name, text)           \
  if (report.first_skipped.name != SIZE_MAX) \
    FirstFacesLeftOut::Note(counts.first_left_out.name, file_order(report.first_skipped.name));
  SU_SKIPPED_FACE_REASONS(ORVANE_NOTE_FIRST)
#undef ORVANE_NOTE_FIRST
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

void BuildObjectGroups(const objlib::object_list_t& objects, const SceneVertices& scene,
                       const ImportSettings& settings, su_entities_t top_level, MaterialCatalog& catalog,
                       BuildCounts& counts, objlib::progress_t* progress, objlib::scene_release_t* release) {
  GroupWorkspace workspace(scene.vertices.size(), scene.texcoords);
  std::size_t groups = 0;
  for (const objlib::object_t& object : objects) groups += object.groups.size();
  BuildProgress build_progress(progress, groups);
  std::uint64_t faces_before = 0;
  for (const objlib::object_t& object : objects) {
    const su_entities_t object_entities = add_named_group(top_level, object.name);
    for (const objlib::group_t& group : object.groups) {
      const su_entities_t group_entities = add_named_group(object_entities, group.name);
      std::size_t faces = 0;
      for (const objlib::chunk_t& chunk : group.chunks) faces += chunk.faces.size();
      build_progress.StartGroup(2 * faces);
      BuildGroupGeometry(group, scene, settings, group_entities, catalog, workspace, counts, build_progress,
                         faces_before);
      faces_before += faces;
      if (release != nullptr) release->group_done(object, group);
      build_progress.GroupDone();
    }
  }
}

}  // namespace convert

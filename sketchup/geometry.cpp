#include "sketchup/geometry.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

#include "polygon/plane.hpp"

namespace sketchup {

namespace {

bool same_point(const su_point3d_t& a, const su_point3d_t& b) noexcept { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool has_repeated_corner(std::span<const index_t> loop, std::span<const su_point3d_t> points) {
  // Equal coordinates make equal vertices, so comparing points also finds a
  // repeated index. Small loops compare every pair; large ones sort.
  if (loop.size() <= loop_input::inline_capacity) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      for (std::size_t j = i + 1; j < loop.size(); ++j) {
        if (same_point(points[loop[i]], points[loop[j]])) return true;
      }
    }
    return false;
  }
  std::vector<su_point3d_t> sorted;
  sorted.reserve(loop.size());
  for (index_t corner : loop) sorted.push_back(points[corner]);
  const auto before = [](const su_point3d_t& a, const su_point3d_t& b) {
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
  };
  std::sort(sorted.begin(), sorted.end(), before);
  return std::adjacent_find(sorted.begin(), sorted.end(), same_point) != sorted.end();
}


// The loop's corners as the plane tests read them.
struct loop_points {
  std::span<const index_t> loop;
  std::span<const su_point3d_t> points;
  const su_point3d_t& operator()(std::size_t k) const noexcept { return points[loop[k]]; }
};

vec3 from_vector(const polygon::vector3_t& v) noexcept { return {v.x, v.y, v.z}; }

// The same rules as below, for the most common face, with nothing spent on
// generality.
face_defect judge_triangle(const index_t corners[3], std::span<const su_point3d_t> points) {
  const std::size_t count = points.size();
  if (corners[0] >= count || corners[1] >= count || corners[2] >= count) return face_defect::vertex_out_of_range;
  const su_point3d_t& a = points[corners[0]];
  const su_point3d_t& b = points[corners[1]];
  const su_point3d_t& c = points[corners[2]];
  if (same_point(a, b) || same_point(b, c) || same_point(a, c)) return face_defect::repeated_vertex;
  const vec3 ab = to_vec3(b) - to_vec3(a), ac = to_vec3(c) - to_vec3(a);
  const vec3 area = cross(ab, ac);
  // The distance of the third corner from the line through the first and
  // the one farther from it, squared: |ab x ac|^2 / |longer side|^2.
  const double longest2 = std::max(dot(ab, ab), dot(ac, ac));
  if (dot(area, area) <= on_tolerance * on_tolerance * longest2) return face_defect::collinear;
  return face_defect::none;
}

// Whether q lies inside the loop by the even-odd rule, in the plane of the
// two axes other than `dropped`: a ray from q along the first of them
// crosses the loop's edges an odd number of times. An edge counts when its
// ends lie on either side of q's line, one end on the line counting as
// above it, so a ray through a corner counts once.
bool inside_even_odd(const vec3& q, std::span<const index_t> loop, std::span<const su_point3d_t> points,
                     int dropped) {
  const auto plane = [dropped](const vec3& p) -> std::pair<double, double> {
    return dropped == 0 ? std::pair{p.y, p.z} : dropped == 1 ? std::pair{p.z, p.x} : std::pair{p.x, p.y};
  };
  const auto [qu, qv] = plane(q);
  bool inside = false;
  auto [pu, pv] = plane(to_vec3(points[loop.back()]));
  for (index_t corner : loop) {
    const auto [cu, cv] = plane(to_vec3(points[corner]));
    if ((cv > qv) != (pv > qv)) {
      const double u = pu + (qv - pv) * (cu - pu) / (cv - pv);
      if (u > qu) inside = !inside;
    }
    pu = cu;
    pv = cv;
  }
  return inside;
}

int dropped_axis(const vec3& normal) {
  const double ax = std::abs(normal.x), ay = std::abs(normal.y), az = std::abs(normal.z);
  return ax >= ay && ax >= az ? 0 : ay >= az ? 1 : 2;
}

}  // namespace

face_defect judge_face(std::span<const index_t> outer, std::span<const std::span<const index_t>> holes,
                       std::span<const su_point3d_t> points) {
  if (holes.empty()) return judge_face(outer, points);
  if (outer.size() < 3) return face_defect::too_few_vertices;
  for (const auto& hole : holes)
    if (hole.size() < 3) return face_defect::too_few_vertices;
  const auto in_range = [&](std::span<const index_t> loop) {
    return std::all_of(loop.begin(), loop.end(), [&](index_t corner) { return corner < points.size(); });
  };
  if (!in_range(outer)) return face_defect::vertex_out_of_range;
  for (const auto& hole : holes)
    if (!in_range(hole)) return face_defect::vertex_out_of_range;
  std::vector<index_t> all(outer.begin(), outer.end());
  for (const auto& hole : holes) all.insert(all.end(), hole.begin(), hole.end());
  if (has_repeated_corner(all, points)) return face_defect::repeated_vertex;
  const loop_points at{outer, points};
  const polygon::vector3_t twice_area = polygon::newell_about_first(outer.size(), at);
  const int dropped = dropped_axis(from_vector(twice_area));
  for (const auto& hole : holes)
    for (index_t corner : hole)
      if (!inside_even_odd(to_vec3(points[corner]), outer, points, dropped)) return face_defect::hole_outside;
  const double reach = std::sqrt(polygon::reach2(outer.size(), at));
  if (polygon::on_one_line(outer.size(), at, twice_area, reach, on_tolerance)) return face_defect::collinear;
  const polygon::vector3_t normal = polygon::plane_normal(outer.size(), at, twice_area, reach);
  if (!polygon::within_plane(all.size(), loop_points{all, points}, normal, on_tolerance)) return face_defect::not_planar;
  return face_defect::none;
}

face_defect judge_face(std::span<const index_t> loop, std::span<const su_point3d_t> points) {
  if (loop.size() == 3) return judge_triangle(loop.data(), points);
  if (loop.size() < 3) return face_defect::too_few_vertices;
  for (index_t corner : loop) {
    if (corner >= points.size()) return face_defect::vertex_out_of_range;
  }
  if (has_repeated_corner(loop, points)) return face_defect::repeated_vertex;
  const loop_points at{loop, points};
  const polygon::vector3_t twice_area = polygon::newell_about_first(loop.size(), at);
  const double reach = std::sqrt(polygon::reach2(loop.size(), at));
  if (polygon::on_one_line(loop.size(), at, twice_area, reach, on_tolerance)) return face_defect::collinear;
  const polygon::vector3_t normal = polygon::plane_normal(loop.size(), at, twice_area, reach);
  if (!polygon::within_plane(loop.size(), at, normal, on_tolerance)) return face_defect::not_planar;
  return face_defect::none;
}

vec3 newell_vector(std::span<const index_t> loop, std::span<const su_point3d_t> points) {
  return from_vector(polygon::newell_about_first(loop.size(), loop_points{loop, points}));
}

vec3 normal_of(std::span<const index_t> loop, std::span<const su_point3d_t> points) {
  const loop_points at{loop, points};
  return from_vector(polygon::plane_normal(loop.size(), at, polygon::newell_about_first(loop.size(), at),
                                           std::sqrt(polygon::reach2(loop.size(), at))));
}

face_frame frame_of(std::span<const index_t> loop, std::span<const su_point3d_t> points) {
  face_frame frame;
  frame.normal = normal_of(loop, points);
  for (index_t corner : loop) frame.centroid = frame.centroid + to_vec3(points[corner]);
  frame.centroid = frame.centroid * (1.0 / static_cast<double>(loop.size()));
  const vec3 horizontal = cross({0, 0, 1}, frame.normal);
  const double horizontal_size = length(horizontal);
  frame.u_axis = horizontal_size > 1e-9 ? horizontal * (1 / horizontal_size) : vec3{1, 0, 0};
  frame.v_axis = cross(frame.normal, frame.u_axis);
  return frame;
}

}  // namespace sketchup

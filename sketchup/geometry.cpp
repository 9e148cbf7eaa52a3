#include "sketchup/geometry.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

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


struct line_fit {
  vec3 origin;
  vec3 far_point;     // the corner farthest from origin
  vec3 off_point;     // the corner farthest from the line origin..far_point
  double deviation2;  // the square of that corner's distance from the line
};

line_fit fit_line(std::span<const index_t> loop, std::span<const su_point3d_t> points) {
  line_fit fit{to_vec3(points[loop[0]]), {}, {}, 0};
  double far_distance2 = 0;
  fit.far_point = fit.origin;
  for (index_t corner : loop) {
    const vec3 p = to_vec3(points[corner]);
    const vec3 d = p - fit.origin;
    if (const double d2 = dot(d, d); d2 > far_distance2) {
      far_distance2 = d2;
      fit.far_point = p;
    }
  }
  if (far_distance2 == 0) return fit;
  const vec3 extent = fit.far_point - fit.origin;
  double most = 0;
  for (index_t corner : loop) {
    const vec3 p = to_vec3(points[corner]);
    const vec3 c = cross(p - fit.origin, extent);
    if (const double off2 = dot(c, c); off2 > most) {
      most = off2;
      fit.off_point = p;
    }
  }
  fit.deviation2 = most / far_distance2;
  return fit;
}

// The loop's size: the largest distance of a corner from the first, squared.
double reach2(std::span<const index_t> loop, std::span<const su_point3d_t> points) {
  const vec3 origin = to_vec3(points[loop[0]]);
  double most = 0;
  for (index_t corner : loop) {
    const vec3 d = to_vec3(points[corner]) - origin;
    most = std::max(most, dot(d, d));
  }
  return most;
}

// Whether the loop's area alone shows that it is not within on_tolerance
// of a line, sparing the line fit. If every corner is within d of a line,
// each term of Newell's sum is at most 8 R d + 4 d^2 (R the reach), so the
// area is at most n (4 R d + 2 d^2).
bool too_wide_for_a_line(const vec3& twice_area, std::size_t n, double reach) {
  const double d = on_tolerance;
  return length(twice_area) / 2 > static_cast<double>(n) * (4 * reach * d + 2 * d * d);
}

// The unit normal, from Newell's method; a loop whose area cancels out (a
// figure eight) still has a plane: the one through its widest triangle.
vec3 unit_normal(std::span<const index_t> loop, std::span<const su_point3d_t> points, const vec3& twice_area,
                 double reach) {
  double size = length(twice_area);
  if (size > 1e-12 * reach * reach) return twice_area * (1 / size);
  const line_fit fit = fit_line(loop, points);
  vec3 normal = cross(fit.far_point - fit.origin, fit.off_point - fit.origin);
  size = length(normal);
  return size > 0 ? normal * (1 / size) : vec3{0, 0, 1};
}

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
  const vec3 twice_area = newell_vector(outer, points);
  const int dropped = dropped_axis(twice_area);
  for (const auto& hole : holes)
    for (index_t corner : hole)
      if (!inside_even_odd(to_vec3(points[corner]), outer, points, dropped)) return face_defect::hole_outside;
  const double reach = std::sqrt(reach2(outer, points));
  if (!too_wide_for_a_line(twice_area, outer.size(), reach)) {
    if (fit_line(outer, points).deviation2 <= on_tolerance * on_tolerance) return face_defect::collinear;
  }
  const vec3 normal = unit_normal(outer, points, twice_area, reach);
  vec3 centroid;
  for (index_t corner : all) centroid = centroid + to_vec3(points[corner]);
  centroid = centroid * (1.0 / static_cast<double>(all.size()));
  for (index_t corner : all) {
    if (std::abs(dot(to_vec3(points[corner]) - centroid, normal)) > on_tolerance) return face_defect::not_planar;
  }
  return face_defect::none;
}

face_defect judge_face(std::span<const index_t> loop, std::span<const su_point3d_t> points) {
  if (loop.size() == 3) return judge_triangle(loop.data(), points);
  if (loop.size() < 3) return face_defect::too_few_vertices;
  for (index_t corner : loop) {
    if (corner >= points.size()) return face_defect::vertex_out_of_range;
  }
  if (has_repeated_corner(loop, points)) return face_defect::repeated_vertex;
  const vec3 twice_area = newell_vector(loop, points);
  const double reach = std::sqrt(reach2(loop, points));
  if (!too_wide_for_a_line(twice_area, loop.size(), reach)) {
    if (fit_line(loop, points).deviation2 <= on_tolerance * on_tolerance) return face_defect::collinear;
  }
  const vec3 normal = unit_normal(loop, points, twice_area, reach);
  vec3 centroid;
  for (index_t corner : loop) centroid = centroid + to_vec3(points[corner]);
  centroid = centroid * (1.0 / static_cast<double>(loop.size()));
  for (index_t corner : loop) {
    if (std::abs(dot(to_vec3(points[corner]) - centroid, normal)) > on_tolerance) return face_defect::not_planar;
  }
  return face_defect::none;
}

vec3 newell_vector(std::span<const index_t> loop, std::span<const su_point3d_t> points) {
  const vec3 origin = to_vec3(points[loop[0]]);
  vec3 sum;
  vec3 previous = to_vec3(points[loop.back()]) - origin;
  for (index_t corner : loop) {
    const vec3 current = to_vec3(points[corner]) - origin;
    sum = sum + cross(previous, current);
    previous = current;
  }
  return sum;
}

vec3 normal_of(std::span<const index_t> loop, std::span<const su_point3d_t> points) {
  return unit_normal(loop, points, newell_vector(loop, points), std::sqrt(reach2(loop, points)));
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

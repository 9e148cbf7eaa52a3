/*
 * Turns a face's corner loop into triangles whose numbers are positions in the loop, not indices
 * into the point array. A loop without holes is flattened onto the frame's axes to find which way
 * it turns, then three and four corners take short paths and the rest go to the ear cutter. A face
 * with holes goes to the joiner as 3D points instead. Triangles from the short paths are a view of
 * a member array, so the next such call overwrites them.
 */
#include "sketchup/triangulate.hpp"

#include <numeric>

namespace sketchup {

std::span<const triangle_t> triangulator::split_quad(std::span<const index_t> loop,
                                                     std::span<const su_point3d_t> points, const vec3& normal) {
  // A quad has at most one reflex corner, and the diagonal from it lies
  // inside; a convex quad splits at corner 0.
  triangles_.clear();
  vec3 p[4];
  for (std::size_t k = 0; k < 4; ++k) p[k] = to_vec3(points[loop[k]]);
  index_t start = 0;
  for (index_t k = 0; k < 4; ++k) {
    const vec3& before = p[(k + 3) % 4];
    const vec3& after = p[(k + 1) % 4];
    // At a reflex corner the edges in and out turn against the normal. For (0,0), (4,0), (1,1),
    // (0,4) with normal +z, only corner 2 gives a negative value (-8), so the triangles are 2,3,0
    // and 2,0,1.
    if (dot(cross(p[k] - before, after - p[k]), normal) < 0) start = k;
  }
  triangles_.push_back({start, static_cast<index_t>((start + 1) % 4), static_cast<index_t>((start + 2) % 4)});
  triangles_.push_back({start, static_cast<index_t>((start + 2) % 4), static_cast<index_t>((start + 3) % 4)});
  return triangles_;
}

std::span<const triangle_t> triangulator::split(std::span<const index_t> loop, std::span<const su_point3d_t> points,
                                                const face_frame& frame) {
  const std::size_t n = loop.size();
  if (n == 3) {
    triangles_.assign({{0, 1, 2}});
    return triangles_;
  }
  plane_points_.resize(n);
  double area = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const vec3 offset = to_vec3(points[loop[k]]) - frame.centroid;
    plane_points_[k] = {dot(offset, frame.u_axis), dot(offset, frame.v_axis)};
  }
  // Starting last at n - 1 includes the closing edge. The sum is twice the signed area, but only
  // its sign is used.
  for (std::size_t k = 0, last = n - 1; k < n; last = k++)
    area += plane_points_[last].u * plane_points_[k].v - plane_points_[k].u * plane_points_[last].v;
  // The frame's normal follows the loop, so the area is positive unless the
  // loop crosses itself; then follow whichever way most of it turns.
  const double orientation = area < 0 ? -1 : 1;
  if (n == 4) return split_quad(loop, points, frame.normal * orientation);
  return cutter_.split(plane_points_, orientation);
}

std::span<const triangle_t> triangulator::split(const face_block& block, std::size_t f, face_block::hole_range holes,
                                                std::span<const su_point3d_t> points) {
  coords_.clear();
  const auto add_loop = [&](std::span<const index_t> loop) {
    for (const index_t corner : loop) coords_.push_back({points[corner].x, points[corner].y, points[corner].z});
  };
  add_loop(block.face(f));
  for (std::size_t h = holes.first; h < holes.last; ++h) add_loop(block.hole(h));
  // Entry i is i whatever the face, so the array only ever grows. Resizing may move it, so the
  // spans are taken afterwards.
  if (corner_numbers_.size() < coords_.size()) {
    corner_numbers_.resize(coords_.size());
    std::iota(corner_numbers_.begin(), corner_numbers_.end(), std::uint32_t{0});
  }
  const std::span<const std::uint32_t> numbers(corner_numbers_);
  // Holes follow the outer loop in coords_: with 4 outer corners and holes of 3 and 5, they start
  // at 4 and 7.
  std::size_t at = block.face(f).size();
  hole_loops_.clear();
  for (std::size_t h = holes.first; h < holes.last; ++h) {
    hole_loops_.push_back(numbers.subspan(at, block.hole(h).size()));
    at += block.hole(h).size();
  }
  return hole_joiner_.split(coords_, numbers.first(block.face(f).size()), hole_loops_);
}

}  // namespace sketchup

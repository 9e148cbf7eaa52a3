#include "sketchup/triangulate.hpp"

namespace sumodel {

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
    if (dot(cross(p[k] - before, after - p[k]), normal) < 0) start = k;
  }
  triangles_.push_back({start, static_cast<index_t>((start + 1) % 4), static_cast<index_t>((start + 2) % 4)});
  triangles_.push_back({start, static_cast<index_t>((start + 2) % 4), static_cast<index_t>((start + 3) % 4)});
  return triangles_;
}

double triangulator::turn(std::size_t a, std::size_t b, std::size_t c) const {
  return ((u_[b] - u_[a]) * (v_[c] - v_[b]) - (v_[b] - v_[a]) * (u_[c] - u_[b])) * orientation_;
}

bool triangulator::is_ear(std::size_t previous, std::size_t corner, std::size_t following) const {
  if (!(turn(previous, corner, following) > 0)) return false;
  // No other corner may lie inside the triangle or on its sides; corners at
  // the triangle's own points do not count.
  for (std::size_t other = next_[following]; other != previous; other = next_[other]) {
    const auto at = [&](std::size_t k) { return u_[other] == u_[k] && v_[other] == v_[k]; };
    if (at(previous) || at(corner) || at(following)) continue;
    if (turn(previous, corner, other) >= 0 && turn(corner, following, other) >= 0 &&
        turn(following, previous, other) >= 0) {
      return false;
    }
  }
  return true;
}

std::span<const triangle_t> triangulator::split(std::span<const index_t> loop, std::span<const su_point3d_t> points,
                                                const face_frame& frame) {
  triangles_.clear();
  const std::size_t n = loop.size();
  if (n == 3) {
    triangles_.push_back({0, 1, 2});
    return triangles_;
  }
  u_.resize(n);
  v_.resize(n);
  double area = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const vec3 offset = to_vec3(points[loop[k]]) - frame.centroid;
    u_[k] = dot(offset, frame.u_axis);
    v_[k] = dot(offset, frame.v_axis);
  }
  for (std::size_t k = 0, last = n - 1; k < n; last = k++) area += u_[last] * v_[k] - u_[k] * v_[last];
  // The frame's normal follows the loop, so the area is positive unless the
  // loop crosses itself; then follow whichever way most of it turns.
  orientation_ = area < 0 ? -1 : 1;

  if (n == 4) return split_quad(loop, points, frame.normal * orientation_);

  const auto index = [](std::size_t k) { return static_cast<index_t>(k); };
  previous_.resize(n);
  next_.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    previous_[k] = (k + n - 1) % n;
    next_[k] = (k + 1) % n;
  }
  std::size_t remaining = n;
  std::size_t corner = 0;
  std::size_t tried = 0;
  while (remaining > 3) {
    const std::size_t previous = previous_[corner];
    const std::size_t following = next_[corner];
    // Once a whole round finds no ear the rest is degenerate: clip anyway so
    // that the count of triangles stays n - 2.
    if (tried >= remaining || is_ear(previous, corner, following)) {
      triangles_.push_back({index(previous), index(corner), index(following)});
      next_[previous] = following;
      previous_[following] = previous;
      --remaining;
      tried = 0;
      corner = previous;
    } else {
      corner = following;
      ++tried;
    }
  }
  triangles_.push_back({index(previous_[corner]), index(corner), index(next_[corner])});
  return triangles_;
}

}  // namespace sumodel

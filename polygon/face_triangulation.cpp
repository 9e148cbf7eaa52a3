#include "polygon/face_triangulation.hpp"

#include <algorithm>
#include <limits>

namespace polygon {

namespace {

// Twice the signed area of the loop's projection, summed from the first
// corner round, as the cutter's callers have always summed it.
template <typename corner_at_t>
double projected_area(std::size_t n, corner_at_t&& point_at) {
  double area = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const point2_t p = point_at(k);
    const point2_t q = point_at(k + 1 == n ? 0 : k + 1);
    area += p.u * q.v - q.u * p.v;
  }
  return area;
}

double squared_distance(const point3_t& p, const point3_t& q) noexcept {
  const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

bool face_triangulator_t::along_loop(const joined_corner_t& a, const joined_corner_t& b) const noexcept {
  if (a.loop != b.loop || a.position == b.position) return false;
  const std::uint32_t size = loop_size_[a.loop];
  return b.position == (a.position + 1 == size ? 0 : a.position + 1) ||
         a.position == (b.position + 1 == size ? 0 : b.position + 1);
}

void face_triangulator_t::join(std::span<const point3_t> coords, std::span<const std::uint32_t> hole,
                               std::uint32_t loop, int dropped, double outer_area) {
  const std::size_t m = hole.size();
  std::size_t o = 0, h = 0;
  double closest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < joined_.size(); ++i) {
    const point3_t& p = coords[joined_[i].index];
    for (std::size_t k = 0; k < m; ++k) {
      const double distance = squared_distance(p, coords[hole[k]]);
      if (distance < closest) {
        closest = distance;
        o = i;
        h = k;
      }
    }
  }
  // Walked against the outer loop, the hole's inside is outside the joined
  // loop, as it must be.
  const double area = projected_area(m, [&](std::size_t k) { return project(coords[hole[k]], dropped); });
  const bool backwards = area * outer_area > 0;
  // The loop up to o, then h, the hole round to h again, o again, the rest.
  const std::size_t before = joined_.size();
  const joined_corner_t at_o = joined_[o];
  joined_.resize(before + m + 2);
  std::move_backward(joined_.begin() + static_cast<std::ptrdiff_t>(o + 1),
                     joined_.begin() + static_cast<std::ptrdiff_t>(before), joined_.end());
  for (std::size_t step = 0; step <= m; ++step) {
    const std::size_t k = backwards ? (h + m - step % m) % m : (h + step) % m;
    joined_[o + 1 + step] = {hole[k], loop, static_cast<std::uint32_t>(k)};
  }
  joined_[o + m + 2] = at_o;
}

std::span<const triangle_t> face_triangulator_t::split(std::span<const point3_t> coords,
                                                       std::span<const std::uint32_t> outer,
                                                       std::span<const std::span<const std::uint32_t>> holes) {
  const std::size_t n = outer.size();
  triangles_.clear();
  loop_edges_.clear();
  if (n < 3) return triangles_;
  joined_.resize(n);
  for (std::size_t k = 0; k < n; ++k) joined_[k] = {outer[k], 0, static_cast<std::uint32_t>(k)};
  loop_size_.assign(1, static_cast<std::uint32_t>(n));
  bool any_hole = false;
  for (const auto& hole : holes) any_hole = any_hole || hole.size() >= 3;

  std::span<const triangle_t> triangles;
  if (n == 3 && !any_hole) {
    triangles = cutter_.fan(3);
  } else {
    const int dropped = dropped_axis(newell_vector(coords, outer));
    const double outer_area = projected_area(n, [&](std::size_t k) { return project(coords[outer[k]], dropped); });
    for (std::size_t h = 0; h < holes.size(); ++h) {
      loop_size_.push_back(static_cast<std::uint32_t>(holes[h].size()));
      if (holes[h].size() >= 3) join(coords, holes[h], static_cast<std::uint32_t>(h + 1), dropped, outer_area);
    }
    points_.resize(joined_.size());
    for (std::size_t k = 0; k < joined_.size(); ++k) points_[k] = project(coords[joined_[k].index], dropped);
    const double sign = outer_area > 0 ? 1 : outer_area < 0 ? -1 : 0;
    triangles = cutter_.split(points_, sign);
  }

  for (const triangle_t& t : triangles) {
    const joined_corner_t &a = joined_[t[0]], &b = joined_[t[1]], &c = joined_[t[2]];
    triangles_.push_back({a.index, b.index, c.index});
    loop_edges_.push_back(static_cast<std::uint8_t>(along_loop(a, b) | along_loop(b, c) << 1 | along_loop(c, a) << 2));
  }
  return triangles_;
}

}  // namespace polygon

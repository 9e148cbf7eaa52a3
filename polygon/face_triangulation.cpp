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

bool same_spot(const point2_t& a, const point2_t& b) noexcept { return a.u == b.u && a.v == b.v; }

// For p on the line through a and b: whether it lies strictly between them.
bool strictly_between(const point2_t& a, const point2_t& b, const point2_t& p) noexcept {
  return (p.u - a.u) * (b.u - a.u) + (p.v - a.v) * (b.v - a.v) > 0 &&
         (p.u - b.u) * (a.u - b.u) + (p.v - b.v) * (a.v - b.v) > 0;
}

// Whether edge (p, q), with no end at o or h, blocks the joining edge from o
// to h: it crosses it, or one of its ends lies on it.
bool blocks(const point2_t& o, const point2_t& h, const point2_t& p, const point2_t& q) noexcept {
  const double side_p = cross(o, h, p), side_q = cross(o, h, q);
  if ((side_p > 0 && side_q > 0) || (side_p < 0 && side_q < 0)) return false;
  if (side_p == 0 && strictly_between(o, h, p)) return true;
  if (side_q == 0 && strictly_between(o, h, q)) return true;
  const double side_o = cross(p, q, o), side_h = cross(p, q, h);
  return side_p * side_q < 0 && ((side_o > 0 && side_h < 0) || (side_o < 0 && side_h > 0));
}

}  // namespace

bool face_triangulator_t::along_loop(const joined_corner_t& a, const joined_corner_t& b) const noexcept {
  if (a.loop != b.loop || a.position == b.position) return false;
  const std::uint32_t size = loop_size_[a.loop];
  return b.position == (a.position + 1 == size ? 0 : a.position + 1) ||
         a.position == (b.position + 1 == size ? 0 : b.position + 1);
}

point2_t face_triangulator_t::at(std::uint32_t index) const noexcept { return project(coords_[index], dropped_); }

bool face_triangulator_t::joins_inside(std::size_t o, std::uint32_t h, std::size_t hole) const noexcept {
  const std::size_t n = joined_.size();
  const point2_t a = at(joined_[o == 0 ? n - 1 : o - 1].index);
  const point2_t c = at(joined_[o].index);
  const point2_t b = at(joined_[o + 1 == n ? 0 : o + 1].index);
  const point2_t to = at(h);
  // The inside at o lies left of both its edges (seen turning the loop's
  // way) where o is convex, left of either where it is reflex. A corner that
  // an earlier join doubled stands at one spot twice, each copy facing its
  // own side of that joining edge.
  const bool after_a = cross(a, c, to) * sign_ > 0, before_b = cross(c, b, to) * sign_ > 0;
  if (!(cross(a, c, b) * sign_ > 0 ? after_a && before_b : after_a || before_b)) return false;
  const auto blocked_by = [&](const point2_t& p, const point2_t& q) {
    return !same_spot(p, c) && !same_spot(q, c) && !same_spot(p, to) && !same_spot(q, to) && blocks(c, to, p, q);
  };
  for (std::size_t k = 0; k < n; ++k)
    if (blocked_by(at(joined_[k].index), at(joined_[k + 1 == n ? 0 : k + 1].index))) return false;
  for (std::size_t other = 0; other < holes_.size(); ++other) {
    if (other != hole && !unjoined_[other]) continue;
    const std::span<const std::uint32_t> loop = holes_[other];
    for (std::size_t k = 0; k < loop.size(); ++k)
      if (blocked_by(at(loop[k]), at(loop[k + 1 == loop.size() ? 0 : k + 1]))) return false;
  }
  return true;
}

std::pair<std::size_t, std::size_t> face_triangulator_t::closest_pair(std::span<const std::uint32_t> hole) const {
  std::size_t o = 0, h = 0;
  double closest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < joined_.size(); ++i) {
    const point3_t& p = coords_[joined_[i].index];
    for (std::size_t k = 0; k < hole.size(); ++k) {
      const double distance = squared_distance(p, coords_[hole[k]]);
      if (distance < closest) {
        closest = distance;
        o = i;
        h = k;
      }
    }
  }
  return {o, h};
}

void face_triangulator_t::join_at(std::size_t hole, std::size_t o, std::size_t h) {
  const std::span<const std::uint32_t> corners = holes_[hole];
  const std::size_t m = corners.size(), before = joined_.size();
  const auto loop = static_cast<std::uint32_t>(hole + 1);
  // Walked against the outer loop, the hole's inside is outside the joined
  // loop, as it must be.
  const double area = projected_area(m, [&](std::size_t k) { return at(corners[k]); });
  const bool backwards = area * sign_ > 0;
  // The loop up to o, then h, the hole round to h again, o again, the rest.
  const joined_corner_t at_o = joined_[o];
  joined_.resize(before + m + 2);
  std::move_backward(joined_.begin() + static_cast<std::ptrdiff_t>(o + 1),
                     joined_.begin() + static_cast<std::ptrdiff_t>(before), joined_.end());
  for (std::size_t step = 0; step <= m; ++step) {
    const std::size_t k = backwards ? (h + m - step % m) % m : (h + step) % m;
    joined_[o + 1 + step] = {corners[k], loop, static_cast<std::uint32_t>(k)};
  }
  joined_[o + m + 2] = at_o;
  unjoined_[hole] = 0;
}

bool face_triangulator_t::join_closest(bool checked) {
  for (std::size_t hole = 0; hole < holes_.size(); ++hole) {
    if (!unjoined_[hole]) continue;
    const auto [o, h] = closest_pair(holes_[hole]);
    if (checked && !joins_inside(o, holes_[hole][h], hole)) return false;
    join_at(hole, o, h);
  }
  return true;
}

void face_triangulator_t::join_rightmost_first() {
  // Holes to the right are joined first, so that the one being joined can
  // see the loop built so far along u; its nearest corner that joins inside
  // is taken.
  hole_order_.clear();
  rightmost_.assign(holes_.size(), 0);
  for (std::size_t hole = 0; hole < holes_.size(); ++hole) {
    if (!unjoined_[hole]) continue;
    const std::span<const std::uint32_t> corners = holes_[hole];
    for (std::size_t k = 1; k < corners.size(); ++k)
      if (at(corners[k]).u > at(corners[rightmost_[hole]]).u) rightmost_[hole] = static_cast<std::uint32_t>(k);
    hole_order_.push_back(static_cast<std::uint32_t>(hole));
  }
  std::sort(hole_order_.begin(), hole_order_.end(), [&](std::uint32_t a, std::uint32_t b) {
    const double u = at(holes_[a][rightmost_[a]]).u, w = at(holes_[b][rightmost_[b]]).u;
    return u > w || (u == w && a < b);
  });
  for (const std::uint32_t hole : hole_order_) {
    const std::size_t h = rightmost_[hole];
    const point3_t& from = coords_[holes_[hole][h]];
    order_.resize(joined_.size());
    distance_.resize(joined_.size());
    for (std::size_t i = 0; i < joined_.size(); ++i) {
      order_[i] = static_cast<std::uint32_t>(i);
      distance_[i] = squared_distance(coords_[joined_[i].index], from);
    }
    std::sort(order_.begin(), order_.end(), [&](std::uint32_t i, std::uint32_t j) {
      return distance_[i] < distance_[j] || (distance_[i] == distance_[j] && i < j);
    });
    const auto seen = std::find_if(order_.begin(), order_.end(),
                                   [&](std::uint32_t o) { return joins_inside(o, holes_[hole][h], hole); });
    if (seen != order_.end()) {
      join_at(hole, *seen, h);
    } else {
      const auto [o, closest_h] = closest_pair(holes_[hole]);
      join_at(hole, o, closest_h);
    }
  }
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
    coords_ = coords;
    dropped_ = dropped_axis(newell_vector(coords, outer));
    const double outer_area = projected_area(n, [&](std::size_t k) { return at(outer[k]); });
    sign_ = outer_area > 0 ? 1 : outer_area < 0 ? -1 : 0;
    holes_ = holes;
    unjoined_.resize(holes.size());
    std::size_t joined_size = n;
    for (std::size_t h = 0; h < holes.size(); ++h) {
      loop_size_.push_back(static_cast<std::uint32_t>(holes[h].size()));
      unjoined_[h] = holes[h].size() >= 3;
      if (unjoined_[h]) joined_size += holes[h].size() + 2;
    }
    // The closest pairs, unless one of them would join outside the face;
    // then every hole again, in an order that always finds a way in. A face
    // without area, or with more corners than the cutter cuts, is split as a
    // fan, however its holes are joined.
    const bool checked = sign_ != 0 && joined_size <= ear_cutter_t::max_cut_corners;
    if (!join_closest(checked)) {
      joined_.resize(n);
      for (std::size_t k = 0; k < n; ++k) joined_[k] = {outer[k], 0, static_cast<std::uint32_t>(k)};
      for (std::size_t h = 0; h < holes.size(); ++h) unjoined_[h] = holes[h].size() >= 3;
      join_rightmost_first();
    }
    points_.resize(joined_.size());
    for (std::size_t k = 0; k < joined_.size(); ++k) points_[k] = at(joined_[k].index);
    triangles = cutter_.split(points_, sign_);
  }

  for (const triangle_t& t : triangles) {
    const joined_corner_t &a = joined_[t[0]], &b = joined_[t[1]], &c = joined_[t[2]];
    triangles_.push_back({a.index, b.index, c.index});
    loop_edges_.push_back(static_cast<std::uint8_t>(along_loop(a, b) | along_loop(b, c) << 1 | along_loop(c, a) << 2));
  }
  return triangles_;
}

}  // namespace polygon

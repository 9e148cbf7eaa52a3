#include "polygon/ear_cut.hpp"

#include <limits>

namespace polygon {

namespace {

constexpr std::uint32_t no_corner = std::numeric_limits<std::uint32_t>::max();

bool same_point(const point2_t& a, const point2_t& b) noexcept { return a.u == b.u && a.v == b.v; }

// The fans of small polygons, the common case, without building them.
constexpr std::size_t small_fan_corners = 32;
constexpr auto small_fan = [] {
  std::array<triangle_t, small_fan_corners - 2> fan{};
  for (std::uint32_t k = 0; k < fan.size(); ++k) fan[k] = {0, k + 1, k + 2};
  return fan;
}();

}  // namespace

std::span<const triangle_t> ear_cutter_t::fan(std::size_t n) {
  if (n <= small_fan_corners) return std::span(small_fan).first(n < 3 ? 0 : n - 2);
  triangles_.clear();
  for (std::size_t k = 1; k + 1 < n; ++k)
    triangles_.push_back({0, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(k + 1)});
  return triangles_;
}

bool ear_cutter_t::is_ear(std::uint32_t c) {
  const std::uint32_t a = previous_[c], b = next_[c];
  const point2_t &pa = points_[a], &pc = points_[c], &pb = points_[b];
  blocker_[c] = no_corner;
  if (!(cross(pa, pc, pb) * sign_ > 0)) {
    status_[c] = status_t::not_ear;
    return false;
  }
  for (std::uint32_t q = next_[b]; q != a; q = next_[q]) {
    const point2_t& pq = points_[q];
    if (same_point(pq, pa) || same_point(pq, pc) || same_point(pq, pb)) continue;
    if (cross(pa, pc, pq) * sign_ >= 0 && cross(pc, pb, pq) * sign_ >= 0 && cross(pb, pa, pq) * sign_ >= 0) {
      status_[c] = status_t::not_ear;
      blocker_[c] = q;
      return false;
    }
  }
  status_[c] = status_t::ear;
  return true;
}

std::span<const triangle_t> ear_cutter_t::split(std::span<const point2_t> corners, double sign) {
  const std::size_t n = corners.size();
  if (n > max_cut_corners || sign == 0) return fan(n);
  bool convex = true;
  for (std::size_t k = 0; k < n && convex; ++k)
    convex = cross(corners[(k + n - 1) % n], corners[k], corners[(k + 1) % n]) * sign > 0;
  if (convex) return fan(n);

  triangles_.clear();
  points_ = corners;
  sign_ = sign;
  previous_.resize(n);
  next_.resize(n);
  status_.assign(n, status_t::unknown);
  blocker_.assign(n, no_corner);
  for (std::size_t k = 0; k < n; ++k) {
    previous_[k] = static_cast<std::uint32_t>((k + n - 1) % n);
    next_[k] = static_cast<std::uint32_t>((k + 1) % n);
  }
  std::uint32_t first = 0;  // remaining[0]
  for (std::size_t remaining = n; remaining > 3; --remaining) {
    // remaining[1] .. remaining[m - 1], then remaining[0].
    std::uint32_t ear = no_corner;
    for (std::uint32_t c = next_[first];; c = next_[c]) {
      if (status_[c] == status_t::ear || (status_[c] == status_t::unknown && is_ear(c))) {
        ear = c;
        break;
      }
      if (c == first) break;
    }
    if (ear == no_corner) {
      // No ear: the loop crosses itself. The rest as the fan from remaining[0].
      for (std::uint32_t b = next_[first], c = next_[b]; c != first; b = c, c = next_[c])
        triangles_.push_back({first, b, c});
      return triangles_;
    }
    const std::uint32_t a = previous_[ear], b = next_[ear];
    triangles_.push_back({a, ear, b});
    next_[a] = b;
    previous_[b] = a;
    if (ear == first) first = b;
    // The neighbours' triangles changed; corners that only the cut corner
    // kept from being ears must be asked again. Every other answer holds.
    status_[a] = status_[b] = status_t::unknown;
    for (std::uint32_t q = next_[b]; q != a; q = next_[q])
      if (blocker_[q] == ear) status_[q] = status_t::unknown;
  }
  triangles_.push_back({first, next_[first], next_[next_[first]]});
  return triangles_;
}

}  // namespace polygon

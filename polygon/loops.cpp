#include "polygon/loops.hpp"

#include <cmath>

namespace polygon {

point3_t newell_vector(std::span<const point3_t> coords, std::span<const std::uint32_t> loop) {
  const std::size_t n = loop.size();
  point3_t normal;
  for (std::size_t k = 0; k < n; ++k) {
    const point3_t& p = coords[loop[k]];
    const point3_t& q = coords[loop[k + 1 == n ? 0 : k + 1]];
    normal.x += (p.y - q.y) * (p.z + q.z);
    normal.y += (p.z - q.z) * (p.x + q.x);
    normal.z += (p.x - q.x) * (p.y + q.y);
  }
  return normal;
}

int dropped_axis(const point3_t& normal) noexcept {
  const double ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
  return ax >= ay && ax >= az ? 0 : ay >= az ? 1 : 2;
}

bool inside_even_odd(const point3_t& q, std::span<const point3_t> coords, std::span<const std::uint32_t> loop,
                     int dropped) noexcept {
  const std::size_t n = loop.size();
  if (n < 3) return false;
  const point2_t at = project(q, dropped);
  bool inside = false;
  point2_t a = project(coords[loop[n - 1]], dropped);
  for (std::size_t k = 0; k < n; ++k) {
    const point2_t b = project(coords[loop[k]], dropped);
    if ((a.v > at.v) != (b.v > at.v)) {
      // The crossing lies right of q when q is on the edge's left seen going
      // up, or on its right seen going down: a sign, with no division.
      const double side = cross(a, b, at);
      if (b.v > a.v ? side > 0 : side < 0) inside = !inside;
    }
    a = b;
  }
  return inside;
}

}  // namespace polygon

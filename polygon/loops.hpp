#pragma once
// The geometry of a loop of corners in space: its area vector, the plane of
// two axes that it is best seen in, and which points lie inside it there.

#include <cstdint>
#include <span>

#include "polygon/ear_cut.hpp"

namespace polygon {

struct point3_t {
  double x = 0, y = 0, z = 0;
};

// Twice the loop's area vector by Newell's method: the sum over its edges
// (p, q), from the first corner round to the first again, of
// ((py - qy)(pz + qz), (pz - qz)(px + qx), (px - qx)(py + qy)). Its direction
// is the loop's normal, turning counter-clockwise about it. `loop` lists
// indices into `coords`, in loop order.
point3_t newell_vector(std::span<const point3_t> coords, std::span<const std::uint32_t> loop);

// The axis that a projection of a loop with this normal drops: the one whose
// |component| is largest, x before y before z on a tie (0, 1, 2); one of
// those three even for a normal with a NaN component.
int dropped_axis(const point3_t& normal) noexcept;

// p in the plane of the other two axes: (y, z), (z, x) or (x, y) for
// dropped = 0, 1, 2. Each keeps the turning of a loop seen from the positive
// end of the dropped axis.
inline point2_t project(const point3_t& p, int dropped) noexcept {
  return dropped == 0 ? point2_t{p.y, p.z} : dropped == 1 ? point2_t{p.z, p.x} : point2_t{p.x, p.y};
}

// Whether q lies inside the loop by the even-odd rule, in the projection that
// drops `dropped`: the ray from q towards +u crosses the loop's edges an odd
// number of times. An edge is crossed when one of its ends lies above the ray
// (v > q.v) and the other on it or below, and the crossing lies strictly to
// the right of q; an edge along the ray is never crossed. So a ray through a
// corner counts it once where the loop passes through and twice or not at all
// where it only touches. A point on the loop is inside on its left and bottom
// edges (seen with u to the right, v up) and outside on its right and top
// edges, as for a pixel on the border of two shapes: of two loops sharing an
// edge, exactly one holds a point on it. A loop of fewer than three corners
// holds nothing.
bool inside_even_odd(const point3_t& q, std::span<const point3_t> coords, std::span<const std::uint32_t> loop,
                     int dropped) noexcept;

}  // namespace polygon

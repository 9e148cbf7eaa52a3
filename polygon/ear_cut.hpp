#pragma once
// Splitting a plane polygon into triangles by cutting ears: for OBJ faces
// that the importer is asked to triangulate, and for the faces that a saver
// writes to formats that know only triangles. It knows nothing of either: it
// works on the corners' coordinates in a plane, in loop order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace polygon {

struct point2_t {
  double u = 0, v = 0;
};

// Corner numbers, 0-based in the loop.
using triangle_t = std::array<std::uint32_t, 3>;

// (b - a) x (q - a): positive when q lies to the left of the line from a to
// b. Evaluated as written, in double precision.
inline double cross(const point2_t& a, const point2_t& b, const point2_t& q) noexcept {
  return (b.u - a.u) * (q.v - a.v) - (b.v - a.v) * (q.u - a.u);
}

// Keeps its working arrays from polygon to polygon: one per thread.
class ear_cutter_t {
 public:
  // Cutting ears costs the square of the corners at least: a polygon with
  // more corners than this (a traced outline, say) is split as the fan from
  // its first corner, which is right whenever it is convex.
  static constexpr std::size_t max_cut_corners = 4096;

  // The n - 2 triangles of a polygon of n >= 3 corners. `sign` is +1 when the
  // loop turns counter-clockwise (its signed area is positive), -1 when it
  // turns clockwise; 0 asks for the fan.
  //
  // A strictly convex polygon (every corner turning the loop's way) gives the
  // fan (0, 1, 2), (0, 2, 3), ... Otherwise, while more than three corners
  // remain, the first ear in the order remaining[1], remaining[2], ...,
  // remaining[m - 1], remaining[0] is cut: corner c with neighbours a and b
  // is an ear when it turns the loop's way and no other remaining corner,
  // at a point other than those of a, c and b, lies inside the triangle or on
  // its sides. The triangle is (a, c, b). When no corner is an ear (a loop
  // that crosses itself), the rest is split as the fan from the first
  // remaining corner.
  std::span<const triangle_t> split(std::span<const point2_t> corners, double sign);

  // The fan from the first corner, for n >= 3 corners.
  std::span<const triangle_t> fan(std::size_t n);

 private:
  enum class status_t : std::uint8_t { unknown, ear, not_ear };
  // Decides whether corner c is an ear now; for a corner that is not one
  // because another corner lies in its triangle, remembers that corner.
  bool is_ear(std::uint32_t c);

  std::span<const point2_t> points_;
  double sign_ = 1;
  std::vector<triangle_t> triangles_;
  std::vector<std::uint32_t> previous_, next_;
  std::vector<status_t> status_;
  // For a corner that is not an ear only because of another corner in its
  // triangle: that corner (none otherwise). The status holds until that
  // corner is cut or the corner's neighbours change.
  std::vector<std::uint32_t> blocker_;
};

}  // namespace polygon

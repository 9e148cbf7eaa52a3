#pragma once
// Splitting a face into triangles for formats that know only triangles.

#include <array>
#include <span>
#include <vector>

#include "polygon/ear_cut.hpp"
#include "polygon/face_triangulation.hpp"
#include "sketchup/geometry.hpp"

namespace sketchup {

using triangle_t = polygon::triangle_t;  // corner positions, 0-based in the loop

// Splits faces by cutting ears in the face's plane, so that concave faces
// come out right. Keeps its working arrays between faces: one per thread.
class triangulator {
 public:
  // A face with more corners than this is split as a fan from its first
  // corner instead, which is right whenever the face is convex.
  static constexpr std::size_t max_clipped_corners = polygon::ear_cutter_t::max_cut_corners;

  // The loop.size() - 2 triangles of a face that judge_face accepted, each
  // turning the way the loop turns. A loop that crosses itself has no true
  // split; it still gets loop.size() - 2 triangles, which cover it somehow.
  std::span<const triangle_t> split(std::span<const index_t> loop, std::span<const su_point3d_t> points,
                                    const face_frame& frame);
  // The same for a loop of four corners, with only the normal known.
  std::span<const triangle_t> split_quad(std::span<const index_t> loop, std::span<const su_point3d_t> points,
                                         const vec3& normal);
  // The triangles of face f of `block`, which has `holes`, split as
  // polygon::face_triangulator_t splits it (each hole joined to the loop at
  // its closest corners, then ears cut): loop.size() - 2 + the sum of
  // (corners + 2) over the holes of them, each turning the way the outer
  // loop does. Corners are numbered over the outer loop, then each hole's,
  // in order.
  std::span<const triangle_t> split(const face_block& block, std::size_t f, face_block::hole_range holes,
                                    std::span<const su_point3d_t> points);

 private:
  std::vector<triangle_t> triangles_;
  std::vector<polygon::point2_t> plane_points_;
  polygon::ear_cutter_t cutter_;
  polygon::face_triangulator_t hole_joiner_;
  std::vector<polygon::point3_t> coords_;         // a holed face's corners, outer loop first
  std::vector<std::uint32_t> corner_numbers_;     // 0, 1, 2, ...: the loops as the joiner reads them
  std::vector<std::span<const std::uint32_t>> hole_loops_;
};

}  // namespace sketchup

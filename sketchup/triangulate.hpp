#pragma once
// Splitting a face into triangles for formats that know only triangles.

#include <array>
#include <span>
#include <vector>

#include "polygon/ear_cut.hpp"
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

 private:
  std::vector<triangle_t> triangles_;
  std::vector<polygon::point2_t> plane_points_;
  polygon::ear_cutter_t cutter_;
};

}  // namespace sketchup

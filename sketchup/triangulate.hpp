#pragma once
// Splitting a face into triangles for formats that know only triangles.

#include <array>
#include <span>
#include <vector>

#include "sketchup/geometry.hpp"

namespace sumodel {

using triangle_t = std::array<index_t, 3>;  // corner positions, 0-based in the loop

// Splits faces by ear clipping in the face's plane, so that concave faces
// come out right. Keeps its working arrays between faces: one per thread.
class triangulator {
 public:
  // The loop.size() - 2 triangles of a face that judge_face accepted, each
  // turning the way the loop turns. A loop that crosses itself has no true
  // split; it still gets loop.size() - 2 triangles, which cover it somehow.
  std::span<const triangle_t> split(std::span<const index_t> loop, std::span<const su_point3d_t> points,
                                    const face_frame& frame);
  // The same for a loop of four corners, with only the normal known.
  std::span<const triangle_t> split_quad(std::span<const index_t> loop, std::span<const su_point3d_t> points,
                                         const vec3& normal);

 private:
  bool is_ear(std::size_t previous, std::size_t corner, std::size_t following) const;
  [[nodiscard]] double turn(std::size_t a, std::size_t b, std::size_t c) const;

  std::vector<triangle_t> triangles_;
  std::vector<double> u_, v_;
  std::vector<std::size_t> previous_, next_;
  double orientation_ = 1;
};

}  // namespace sumodel

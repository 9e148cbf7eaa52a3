#pragma once
// The triangles of a face in space, holes and all: the holes are joined to
// the outer loop into one loop, and its ears are cut in the plane of two
// axes that the face is best seen in.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "polygon/ear_cut.hpp"
#include "polygon/loops.hpp"

namespace polygon {

// Keeps its working arrays from face to face: one per thread.
class face_triangulator_t {
 public:
  // The triangles of a face: `outer` and each of `holes` list indices into
  // `coords`, in loop order. Triangles are returned as indices into
  // `coords`, each turning as the outer loop does. An outer loop of fewer
  // than three corners gives none.
  //
  // The face is seen in the projection that drops the axis of the largest
  // component of the outer loop's Newell vector (x before y before z on a
  // tie), and turns the way the outer loop's signed area there says.
  // Without holes, three corners are the triangle, a projected area of 0
  // gives the fan from the first corner, and any other face is split as
  // ear_cutter_t splits it. Each hole, in order, is joined to the loop built
  // so far at the closest pair of corners (o of that loop, h of the hole,
  // by squared distance in space; on a tie the first o in that loop's order,
  // then the first h in the hole's): the loop runs up to o, then from h round
  // the hole to h again, then from o on. The hole is walked backwards when
  // it turns the way the outer loop does (one of area 0, as written). The
  // joined loop is split as ear_cutter_t splits it, with the outer loop's
  // turning, its two copies of o and of h distinct corners at one spot.
  // Holes of fewer than three corners have no area and are left out.
  //
  // A closest pair need not see each other: the joining edge can run
  // through a hole joined later, touch one's corner, cross a notch of the
  // outer loop, or leave a corner doubled by an earlier join on the side
  // that faces away. If any of the joins would (in a face with area whose
  // joined loop the cutter cuts), all are made again another way: the
  // holes in the order of their corner furthest along u (the first hole on
  // a tie), each joined at that corner (its first) to the nearest corner of
  // the loop built so far whose joining edge starts into the face and meets
  // no loop, or at its closest pair if none does. The ray along u from
  // such a corner meets the loop built so far before any hole still to
  // join, and some corner of it can be seen, so a simple face with holes
  // apart from each other is always covered exactly.
  std::span<const triangle_t> split(std::span<const point3_t> coords, std::span<const std::uint32_t> outer,
                                    std::span<const std::span<const std::uint32_t>> holes = {});

  // Per triangle returned by the last split: bit k set when its edge from
  // corner k to corner k + 1 (t[k] -> t[(k + 1) % 3]) is an edge of the
  // face's own loops (outer or a hole), clear when it runs inside the face
  // (a diagonal, or a joining edge to a hole). Corners are told apart by
  // their place in their loop, so that an index given twice is still two
  // corners; a copy of o or h made by a join is the corner it copies.
  [[nodiscard]] std::span<const std::uint8_t> loop_edges() const noexcept { return loop_edges_; }

 private:
  // A corner of the joined loop: coords[index], which is corner `position`
  // of loop `loop` (0 the outer loop, h + 1 hole h).
  struct joined_corner_t {
    std::uint32_t index = 0, loop = 0, position = 0;
  };
  bool along_loop(const joined_corner_t& a, const joined_corner_t& b) const noexcept;
  // coords[index] in the face's projection.
  point2_t at(std::uint32_t index) const noexcept;
  // Whether the joining edge from corner o of the joined loop to hole
  // corner coords[h] starts into the face and meets no loop on its way: not
  // the joined loop, nor hole `hole`, nor the holes still to join.
  bool joins_inside(std::size_t o, std::uint32_t h, std::size_t hole) const noexcept;
  // The closest pair of joined loop corner and hole corner, the first of
  // each on a tie.
  std::pair<std::size_t, std::size_t> closest_pair(std::span<const std::uint32_t> hole) const;
  // Joins hole `hole` at corner o of the joined loop and its own corner h.
  void join_at(std::size_t hole, std::size_t o, std::size_t h);
  // Joins the holes in order at their closest pairs; when `checked`, false,
  // with some joined, as soon as one such join would leave the face.
  bool join_closest(bool checked);
  void join_rightmost_first();

  // The face being split, while its holes are joined.
  std::span<const point3_t> coords_;
  std::span<const std::span<const std::uint32_t>> holes_;
  std::vector<std::uint8_t> unjoined_;  // by hole
  int dropped_ = 2;
  double sign_ = 0;
  ear_cutter_t cutter_;
  std::vector<joined_corner_t> joined_;
  std::vector<std::uint32_t> loop_size_;  // by loop
  // By hole: its corner furthest along u; the holes in the order joined.
  std::vector<std::uint32_t> rightmost_, hole_order_;
  // By corner of the joined loop: its squared distance to the hole corner
  // being joined; and the corners nearest first.
  std::vector<double> distance_;
  std::vector<std::uint32_t> order_;
  std::vector<point2_t> points_;
  std::vector<triangle_t> triangles_;
  std::vector<std::uint8_t> loop_edges_;
};

}  // namespace polygon

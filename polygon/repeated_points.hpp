#pragma once
// A face whose loop visits a point more than once, taken apart into the
// loops that it is made of. Files write a face with a hole as one loop that
// runs from the outside to the hole along a doubled edge and back, or repeat
// a corner next to itself, or give the same loop many times over in one face;
// each has one reading as faces that visit every point once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "polygon/loops.hpp"

namespace polygon {

// Keeps its working arrays from face to face: one per thread. Once they have
// grown to a face's size, splitting it allocates nothing.
class repeated_point_splitter_t {
 public:
  // Splits the loop of one face: `point_ids[k]` says which point corner k is
  // (equal ids, the same point) and `coords[k]` where it lies; both have one
  // entry per corner. Returns the number of faces made, each an outer loop
  // and its holes, as corner numbers (0-based into the input):
  //
  // The corner list is split at the first corner whose point comes again
  // later: with i that corner and j its next occurrence, part A is corners
  // i .. j - 1 and part B corners 0 .. i - 1 followed by j .. n - 1. Each part
  // is split the same way until no point repeats in any part; A's parts come
  // before B's. Parts of fewer than three corners are dropped, and so is
  // every part with the same points in the same cyclic order, either way
  // round, as an earlier part.
  //
  // One part left is the face. Of more than one, the largest (by the length
  // of its Newell vector, the first on a tie) is the first face's outer loop;
  // each other part that shares no point with it and whose first corner lies
  // inside it (inside_even_odd in the projection that drops the largest
  // component of its Newell vector) is one of its holes; every other part is
  // a face of its own, after that one. The parts keep their order in each.
  // No part left: no face.
  std::size_t split(std::span<const std::uint32_t> point_ids, std::span<const point3_t> coords);

  [[nodiscard]] std::size_t face_count() const noexcept { return faces_.size(); }
  [[nodiscard]] std::span<const std::uint32_t> outer(std::size_t face) const noexcept {
    return corners_of(faces_[face].outer);
  }
  [[nodiscard]] std::size_t hole_count(std::size_t face) const noexcept { return faces_[face].hole_count; }
  [[nodiscard]] std::span<const std::uint32_t> hole(std::size_t face, std::size_t h) const noexcept {
    return corners_of(holes_[faces_[face].first_hole + h]);
  }

 private:
  // Corners [begin, begin + size) of corners_.
  struct part_t {
    std::uint32_t begin = 0, size = 0;
  };
  struct face_record_t {
    std::uint32_t outer = 0;  // in parts_
    std::uint32_t first_hole = 0, hole_count = 0;  // in holes_
  };
  // A part being split: its corners are the ranges from `first_range` on,
  // then tail_begin .. end - 1, of which those before `scan` repeat no point
  // that comes later in it.
  struct frame_t {
    std::uint32_t first_range = 0, tail_begin = 0, scan = 0, end = 0;
  };
  struct range_t {
    std::uint32_t begin = 0, end = 0;
  };

  [[nodiscard]] std::span<const std::uint32_t> corners_of(std::uint32_t part) const noexcept {
    return std::span(corners_).subspan(parts_[part].begin, parts_[part].size);
  }
  // The parts' hashes and equality, read in one cyclic order of its points
  // that does not depend on where the part starts or which way it runs.
  std::uint64_t cyclic_hash(std::uint32_t part) const noexcept;
  bool same_cycle(std::uint32_t a, std::uint32_t b) const noexcept;

  void find_repeats(std::span<const std::uint32_t> point_ids);
  void cut_parts(std::size_t n);
  void drop_copies();
  void make_faces(std::span<const point3_t> coords);

  // By corner: the corner where its point comes next (n for none), and its
  // point's rank among the face's distinct points (in the order of the ids).
  std::vector<std::uint32_t> next_, rank_;
  std::vector<std::uint64_t> keys_;
  std::vector<frame_t> frames_;
  std::vector<range_t> ranges_;
  // The parts in order, their corners one after the other.
  std::vector<part_t> parts_;
  std::vector<std::uint32_t> corners_;
  // The parts kept (by index in parts_), in order.
  std::vector<std::uint32_t> kept_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> hashes_;
  std::vector<std::uint32_t> group_;
  // By rank: whether the point is on the outer loop.
  std::vector<std::uint8_t> on_outer_;
  std::vector<face_record_t> faces_;
  std::vector<std::uint32_t> holes_;
};

}  // namespace polygon

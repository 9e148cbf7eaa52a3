#pragma once
// The edges of one entities: every pair of points that a face's loop or a
// loose edge joins, points being one vertex when their coordinates are
// equal, with the marks that the loops and loose edges that make it give
// it. Nothing is kept per edge while a model is built: this is worked out
// when asked (statistics, savers), in time and memory linear in the corners.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sketchup/model.hpp"

namespace sketchup {

// A loose edge that no face has, as savers write it: two points of a part.
struct loose_line {
  std::uint32_t part;
  index_t ends[2];
  edge_marks_t marks;
};

using normal3f = std::array<float, 3>;

// The normal that edge_graph gives each corner of face f (a block index,
// its corners indexing `points`) when no smooth edge joins the face to
// another: its own area vector (the outer loop's less its `holes`')
// normalised, or its plane's normal when that has no length. The same
// value, bit for bit, without the analysis.
normal3f flat_normal(const face_block& block, std::span<const su_point3d_t> points, std::size_t f,
                     face_block::hole_range holes) noexcept;

// The edges of one entities and, when asked, the normal at each corner of
// its faces: the sum of the Newell vectors (area-weighted normals) of the
// faces reached around the corner's point by crossing smooth edges at that
// point, starting from the corner's own face, normalised. A corner with no
// smooth edge at it takes its face's normal. Holes' corners count as any
// others. Keeps its working arrays from entities to entities.
class edge_graph {
 public:
  void analyse(const entities& contents, bool with_normals);

  [[nodiscard]] const edge_totals& totals() const noexcept { return totals_; }
  // Each loose edge that no face has, once (the first made), in the order
  // made.
  [[nodiscard]] std::span<const loose_line> loose() const noexcept { return loose_; }

  // With normals: whether every point of part p is a corner of a face made
  // and all corners at one point have one normal, so that a saver can take
  // the part's points as its vertices.
  [[nodiscard]] bool one_normal_per_point(std::size_t p) const noexcept { return parts_[p].one_per_point; }
  [[nodiscard]] const normal3f& at_point(std::size_t p, index_t point) const noexcept {
    return point_normals_[parts_[p].point_base + point];
  }
  // The normal at corner k of face f (a block index) of part p, and at
  // corner k of its hole h (a block index).
  [[nodiscard]] const normal3f& at_corner(std::size_t p, std::size_t f, std::size_t k) const noexcept {
    const part_ids& ids = parts_[p];
    return normals_[ids.outer_base + ids.block->corner_offset(f) - ids.first_corner + k];
  }
  [[nodiscard]] const normal3f& at_hole_corner(std::size_t p, std::size_t h, std::size_t k) const noexcept {
    const part_ids& ids = parts_[p];
    return normals_[ids.hole_base + ids.block->hole_corner_offset(h) - ids.first_hole_corner + k];
  }

 private:
  // Corners get numbers of their own, across the parts: a part's outer
  // corners from outer_base, in block order, then its holes' corners from
  // hole_base. Faces left out keep their numbers, unused.
  struct part_ids {
    const face_block* block = nullptr;
    std::size_t outer_base = 0, first_corner = 0;
    std::size_t hole_base = 0, first_hole_corner = 0;
    std::size_t first_hole = 0, last_hole = 0;
    std::size_t point_base = 0;  // in point_normals_, when one_per_point
    bool one_per_point = false;
  };
  // One loop edge or loose edge, under its lower vertex.
  struct use {
    std::uint32_t high;      // the higher vertex
    std::uint32_t at_low;    // the corner at the lower vertex, or no_corner for a loose edge
    std::uint32_t at_high;   // the corner at the higher one; for a loose edge its order
    edge_marks_t marks;
  };
  static constexpr std::uint32_t no_corner = UINT32_MAX;

  void number_points(const entities& contents);
  template <class Visit>
  void for_each_use(const entities& contents, Visit&& visit) const;
  std::uint32_t find(std::uint32_t corner) noexcept;
  void join(std::uint32_t a, std::uint32_t b) noexcept;
  void compute_normals(const entities& contents);

  edge_totals totals_;
  std::vector<loose_line> loose_;
  std::vector<part_ids> parts_;
  std::vector<std::uint32_t> vertex_of_;    // by part's first point + point: the vertex number
  std::vector<std::size_t> part_points_;    // where each part's points start in vertex_of_
  std::uint32_t vertex_count_ = 0;
  std::vector<std::uint32_t> start_;        // per vertex, where its uses start
  std::vector<use> uses_;
  std::vector<std::uint32_t> parent_;       // union-find over corners, with normals
  std::vector<normal3f> normals_;           // per corner number
  std::vector<normal3f> point_normals_;
};

}  // namespace sketchup

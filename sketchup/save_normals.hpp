#pragma once
// The normals that the savers write at the corners of faces, and the lines
// they write for loose edges: what the edge analysis (edges.hpp) gives them,
// kept part by part in the form that each part needs.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sketchup/edges.hpp"
#include "sketchup/model.hpp"
#include "sketchup/save_progress.hpp"
#include "support/bulk_vector.hpp"

namespace sketchup {

// Analyses `contents` with `graph` as far as a saver needs it: not at all
// when no edge of it is smooth and it has no loose edges (every corner then
// takes its face's normal, flat_normal, and there are no lines), the edges
// without normals when none is smooth. Returns the graph to take normals
// from, null for flat ones; `lines` gets the lines that no face has.
const edge_graph* analyse_for_saving(const entities& contents, edge_graph& graph, std::span<const loose_line>& lines);

// How one part's normals are kept.
enum class normal_kind : std::uint8_t {
  none,        // no face was made
  per_face,    // each face's own (flat_normal) for all its corners, named per face of the part's range
  per_point,   // one per point: every point is a corner of a face made, and all its corners have one normal
  per_corner,  // one per corner of the part's faces and then of their holes
};

// One part's normals, as a walk over its faces reads them: a corner's
// normal is values[n], n being what of_face, of_point or of_corner gives.
struct part_normals {
  normal_kind kind = normal_kind::none;
  const normal3f* values = nullptr;
  // per_face: face first_face + k of the block has normal values[faces[k]],
  // and faces of one part with equal normals name the same one.
  const std::uint32_t* faces = nullptr;
  std::size_t first_face = 0;
  // per_corner: values[k] is outer corner first_corner + k of the block,
  // and values[hole_values + k] hole corner first_hole_corner + k.
  std::size_t first_corner = 0;
  std::size_t hole_values = 0;
  std::size_t first_hole_corner = 0;

  // Whether two corners of the part have equal normals only when their
  // places in `values` are the same.
  [[nodiscard]] bool named_alike() const noexcept { return kind != normal_kind::per_corner; }
  // Where in `values` a corner's normal is. Per point, with per_point.
  [[nodiscard]] std::uint32_t of_point(index_t point) const noexcept { return point; }
  // Per face, with per_face: that of face f (a block index).
  [[nodiscard]] std::uint32_t of_face(std::size_t f) const noexcept { return faces[f - first_face]; }
  // Per corner, with per_point or per_corner: corner k of face f (a block
  // index) whose corners are `loop`, and corner k of hole h whose corners
  // are `hole`.
  [[nodiscard]] std::uint32_t of_corner(const face_block& block, std::size_t f, std::span<const index_t> loop,
                                        std::size_t k) const noexcept {
    return kind == normal_kind::per_point ? loop[k]
                                          : static_cast<std::uint32_t>(block.corner_offset(f) - first_corner + k);
  }
  [[nodiscard]] std::uint32_t of_hole_corner(const face_block& block, std::size_t h, std::span<const index_t> hole,
                                             std::size_t k) const noexcept {
    return kind == normal_kind::per_point
               ? hole[k]
               : static_cast<std::uint32_t>(hole_values + block.hole_corner_offset(h) - first_hole_corner + k);
  }
};

// The normals of the parts of one or more entities, in the order added,
// worked out once for the several walks of a save. A part whose points can
// stand as its vertices keeps one normal per point (12 bytes each); any
// other part the number of its face's normal per face (4 bytes) and each
// different normal once, or when its faces meet at smooth edges, a normal
// per corner.
class normal_table {
 public:
  // Adds contents' parts. `graph`: contents analysed with normals, or null
  // for flat normals (each face's own). `may_be_whole(p)`: whether a saver
  // could take part p's points as its vertices; for a flat part, whether
  // every point has one normal is worked out only then. The faces read
  // count in `progress`, so that a save can stop while a large part is
  // read.
  template <class MayBeWhole>
  void add(const entities& contents, const edge_graph* graph, MayBeWhole&& may_be_whole, save_progress& progress) {
    for (std::size_t p = 0; p < contents.parts.size(); ++p)
      add_part(contents.parts[p], p, graph, graph == nullptr && may_be_whole(p), progress);
  }
  void clear() noexcept {
    parts_.clear();
    values_.clear();
    face_normals_.clear();
  }
  [[nodiscard]] std::size_t part_count() const noexcept { return parts_.size(); }
  // Part `index` (counted over everything added), which is `part`.
  [[nodiscard]] part_normals part(std::size_t index, const fill_part& part) const noexcept;

 private:
  void add_part(const fill_part& part, std::size_t p, const edge_graph* graph, bool find_per_point,
                save_progress& progress);

  // The place in values_ of a normal equal to `normal` among those from
  // `first` on, which it is added to when none is.
  std::uint32_t place_of(const normal3f& normal, std::size_t first);

  // Per part: where its values start (for per_face, its faces' numbers in
  // face_normals_), times 4, plus its kind.
  support::bulk_vector<std::uint64_t> parts_;
  support::bulk_vector<normal3f> values_;
  support::bulk_vector<std::uint32_t> face_normals_;
  // While a flat part is read: a hash table of its different normals'
  // places + 1 (0: free), and per point the first normal seen at it.
  std::vector<std::uint32_t> places_;
  std::size_t places_used_ = 0;
  std::vector<std::uint32_t> at_point_;
};

}  // namespace sketchup

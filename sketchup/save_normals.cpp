/*
 * Works out the normals a save needs and stores them in shared arrays, part after part.
 * analyse_for_saving() decides whether the edge analysis must run and whether normals come from
 * its graph. add_part() then picks the form for one part, appends its normals to values_ and one
 * packed entry to parts_, and part() unpacks that entry into pointers for the walks. Those
 * pointers lead into the arrays, so take them once everything is added.
 */
#include "sketchup/save_normals.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace sketchup {

namespace {

bool any_smooth(const edge_marks_t* marks, std::size_t count) noexcept {
  for (std::size_t k = 0; k < count; ++k)
    if (marks[k] & smooth_mark) return true;
  return false;
}

// Whether some loop or loose edge of the part says smooth; faces left out
// count too, which costs at most an analysis that finds nothing joined.
bool has_smooth_mark(const fill_part& part) noexcept {
  const face_block& block = *part.block;
  for (std::size_t e = part.first_edge; e < std::size_t{part.first_edge} + part.edges_given; ++e)
    if (block.edge(e).marks & smooth_mark) return true;
  if (part.faces_given == 0) return false;
  const std::size_t first = part.first_face, end = first + part.faces_given;
  const std::span<const edge_marks_t> marks = block.face_marks(first);
  // Corner offsets are running sums, so their difference counts the marks of the range: for faces
  // of 4, 3 and 4 corners the offsets are 0, 4, 7 and 11, and the last two faces have 11 - 4 = 7.
  if (!marks.empty() && any_smooth(marks.data(), block.corner_offset(end) - block.corner_offset(first))) return true;
  const std::size_t first_hole = block.first_hole_from(first), end_hole = block.first_hole_from(end);
  if (first_hole == end_hole) return false;
  const std::span<const edge_marks_t> hole_marks = block.hole_marks(first_hole);
  return !hole_marks.empty() &&
         any_smooth(hole_marks.data(), block.hole_corner_offset(end_hole) - block.hole_corner_offset(first_hole));
}

}  // namespace

// Both the returned pointer and `lines` refer to the caller's graph, which must outlive them. With
// loose edges but no smooth one, `lines` is filled and the result is still null.
const edge_graph* analyse_for_saving(const entities& contents, edge_graph& graph, std::span<const loose_line>& lines) {
  bool smooth = false, loose = false;
  for (const fill_part& part : contents.parts) {
    loose = loose || part.edges_given > 0;
    smooth = smooth || has_smooth_mark(part);
  }
  lines = {};
  if (!smooth && !loose) return nullptr;
  graph.analyse(contents, smooth);
  lines = graph.loose();
  return smooth ? &graph : nullptr;
}

part_normals normal_table::part(std::size_t index, const fill_part& part) const noexcept {
  part_normals out;
  // The low two bits hold the kind, the rest the start: 42 is kind 2 (per_point) with values from
  // 10. For per_face the start is in face_normals_, whose numbers count from the beginning of
  // values_, so `values` is not shifted there.
  const std::uint64_t entry = parts_[index];
  out.kind = static_cast<normal_kind>(entry & 3);
  out.first_face = part.first_face;
  if (out.kind == normal_kind::per_face) {
    out.values = values_.data();
    out.faces = face_normals_.data() + (entry >> 2);
    return out;
  }
  out.values = values_.data() + (entry >> 2);
  if (out.kind == normal_kind::per_corner) {
    const face_block& block = *part.block;
    out.first_corner = block.corner_offset(part.first_face);
    out.hole_values = block.corner_offset(std::size_t{part.first_face} + part.faces_given) - out.first_corner;
    out.first_hole_corner = block.hole_corner_offset(block.first_hole_from(part.first_face));
  }
  return out;
}

// Each path that returns appends one entry to parts_, even for a part without faces, so that
// entries keep the order of the parts.
void normal_table::add_part(const fill_part& part, std::size_t p, const edge_graph* graph, bool find_per_point,
                            save_progress& progress) {
  const std::size_t offset = values_.size();
  normal_kind kind = normal_kind::none;
  const face_block& block = *part.block;
  // Face i of the part's is read: a slice of them counts.
  const auto count_from = [&](std::size_t i) {
    // Reports a slice before it is read, the last one cut to what remains: with slices of 100, 250
    // faces count as 100, 100 and 50.
    if (i % save_progress::faces_between_reports == 0)
      progress.faces(std::min(part.face_count() - i, save_progress::faces_between_reports));
  };
  if (part.face_count() == 0) {
    // Nothing to shade.
  } else if (graph != nullptr && graph->one_normal_per_point(p)) {
    kind = normal_kind::per_point;
    values_.make_room(part.point_count);
    for (index_t i = 0; i < part.point_count; ++i) values_.push_back(graph->at_point(p, i));
  } else if (graph != nullptr) {
    kind = normal_kind::per_corner;
    const std::size_t first_corner = block.corner_offset(part.first_face);
    const std::size_t end_face = std::size_t{part.first_face} + part.faces_given;
    const std::size_t hole_values = block.corner_offset(end_face) - first_corner;
    const std::size_t first_hole = block.first_hole_from(part.first_face);
    const std::size_t first_hole_corner = block.hole_corner_offset(first_hole);
    const std::size_t hole_corners = block.hole_corner_offset(block.first_hole_from(end_face)) - first_hole_corner;
    // Outer corners come first, then hole corners, both in block order. Room is kept for faces
    // left out too, so a place is a plain difference of offsets, as of_corner() computes it.
    values_.resize(offset + hole_values + hole_corners);
    normal3f* values = values_.data() + offset;
    for (std::size_t i = 0; i < part.face_count(); ++i) {
      count_from(i);
      const std::size_t f = part.face_at(i);
      normal3f* at = values + (block.corner_offset(f) - first_corner);
      for (std::size_t k = 0; k < block.face(f).size(); ++k) at[k] = graph->at_corner(p, f, k);
      const face_block::hole_range holes = block.holes_of(f);
      for (std::size_t h = holes.first; h < holes.last; ++h) {
        normal3f* hole_at = values + hole_values + (block.hole_corner_offset(h) - first_hole_corner);
        for (std::size_t k = 0; k < block.hole(h).size(); ++k) hole_at[k] = graph->at_hole_corner(p, h, k);
      }
    }
  } else {
    // Each face's own normal, once, and each different one kept once: the
    // walks then tell normals apart by their numbers. Flat faces give a
    // point one normal when all faces at it lie in one plane, facing one
    // way: a flat part of a model, most often, whose points are then its
    // vertices.
    kind = normal_kind::per_face;
    const std::size_t numbers = face_normals_.size();
    face_normals_.resize(numbers + part.faces_given);
    // The size must be a power of two, because place_of() masks with size - 1. Starting afresh
    // means normals are shared only within a part.
    places_.assign(64, 0);
    places_used_ = 0;
    const std::span<const su_point3d_t> points = part.points();
    for (std::size_t i = 0; i < part.face_count(); ++i) {
      count_from(i);
      const std::size_t f = part.face_at(i);
      const normal3f normal = flat_normal(block, points, f, block.holes_of(f));
      face_normals_[numbers + (f - part.first_face)] = place_of(normal, offset);
    }
    if (find_per_point) {
      // No real place has this value: place_of() throws before it could give it out.
      constexpr std::uint32_t unseen = UINT32_MAX;
      at_point_.assign(part.point_count, unseen);
      bool one = true;
      const auto visit = [&](std::span<const index_t> loop, std::uint32_t normal) {
        for (const index_t corner : loop) {
          if (at_point_[corner] == unseen) {
            at_point_[corner] = normal;
          } else if (at_point_[corner] != normal) {
            one = false;
            return;
          }
        }
      };
      for (std::size_t i = 0; i < part.face_count() && one; ++i) {
        const std::size_t f = part.face_at(i);
        const std::uint32_t normal = face_normals_[numbers + (f - part.first_face)];
        visit(block.face(f), normal);
        const face_block::hole_range holes = block.holes_of(f);
        for (std::size_t h = holes.first; h < holes.last && one; ++h) visit(block.hole(h), normal);
      }
      // A point that no face uses has no normal, so it rules out per_point. So does a cube with 8
      // shared points, where three normals meet at each; it keeps 6 normals and 6 face numbers.
      if (one && std::find(at_point_.begin(), at_point_.end(), unseen) == at_point_.end()) {
        // The points' normals after the different ones, then moved down
        // over them.
        kind = normal_kind::per_point;
        // With offset 10, one different normal and 4 points, the copies go to 11 to 14, move down
        // to 10 to 13, and the size becomes 14. Writing straight to 10 could overwrite normals
        // still to be read.
        const std::size_t at = values_.size();
        values_.resize(at + part.point_count);
        for (index_t i = 0; i < part.point_count; ++i) values_[at + i] = values_[at_point_[i]];
        std::copy(values_.begin() + at, values_.end(), values_.data() + offset);
        values_.resize(offset + part.point_count);
        face_normals_.resize(numbers);
      }
    }
    if (kind == normal_kind::per_face) {
      parts_.push_back(std::uint64_t{numbers} << 2 | static_cast<std::uint64_t>(kind));
      return;
    }
  }
  parts_.push_back(std::uint64_t{offset} << 2 | static_cast<std::uint64_t>(kind));
}

std::uint32_t normal_table::place_of(const normal3f& normal, std::size_t first) {
  const auto hash = [](const normal3f& n) {
    // + 0.0f: -0 and 0 are equal, and must meet.
    std::uint64_t h = 0;
    for (const float c : n) h = (h ^ std::bit_cast<std::uint32_t>(c + 0.0f)) * 0x9E3779B97F4A7C15u;
    // The mask keeps only low bits, so the high ones are folded into them.
    return h ^ (h >> 29);
  };
  // With 64 slots, 32 normals fit and the next call doubles the table. The values from `first` on
  // are all different, so they are put back without comparing.
  if (2 * (places_used_ + 1) > places_.size()) {
    // Kept at most half full, so that probes stay short.
    places_.assign(2 * places_.size(), 0);
    for (std::size_t k = first; k < values_.size(); ++k) {
      std::size_t at = hash(values_[k]) & (places_.size() - 1);
      while (places_[at] != 0) at = (at + 1) & (places_.size() - 1);
      places_[at] = static_cast<std::uint32_t>(k + 1);
    }
  }
  // Free slots always remain, so the probe ends at an equal normal or at a 0, where the new one
  // goes.
  for (std::size_t at = hash(normal) & (places_.size() - 1);; at = (at + 1) & (places_.size() - 1)) {
    if (places_[at] == 0) {
      if (values_.size() >= UINT32_MAX) throw std::length_error("too many normals");
      values_.push_back(normal);
      ++places_used_;
      places_[at] = static_cast<std::uint32_t>(values_.size());
      return static_cast<std::uint32_t>(values_.size() - 1);
    }
    if (values_[places_[at] - 1] == normal) return places_[at] - 1;
  }
}

}  // namespace sketchup

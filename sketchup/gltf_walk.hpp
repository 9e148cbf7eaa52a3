#pragma once
// The glTF saver's walks over a primitive's faces or lines: the vertex
// numbering that every walk replays alike, and the visitors that size the
// buffer and stream its vertices and indices. The COLLADA saver walks the
// same way, so that both hold the same vertices and triangles.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "sketchup/geometry.hpp"
#include "sketchup/gltf_buckets.hpp"
#include "sketchup/model.hpp"
#include "sketchup/output_file.hpp"
#include "sketchup/save_normals.hpp"
#include "sketchup/save_progress.hpp"
#include "sketchup/texture_placement.hpp"
#include "sketchup/triangulate.hpp"
#include "support/bulk_vector.hpp"

namespace sketchup::gltf {

inline constexpr double metres_per_inch = 0.0254;
inline constexpr std::uint32_t array_buffer = 34962;
inline constexpr std::uint32_t element_array_buffer = 34963;
inline constexpr std::uint32_t component_float = 5126;
inline constexpr std::uint32_t component_unsigned_short = 5123;
inline constexpr std::uint32_t component_unsigned_int = 5125;
// Indices of the short type stop below its largest value, which glTF keeps
// for primitive restart.
inline constexpr std::size_t max_short_index_vertices = 65535;

inline std::size_t padded4(std::size_t size) noexcept { return (size + 3) & ~std::size_t{3}; }

struct gltf_position {
  float x, y, z;
};

inline gltf_position to_gltf(const su_point3d_t& p) noexcept {
  return {static_cast<float>(p.x * metres_per_inch), static_cast<float>(p.z * metres_per_inch),
          static_cast<float>(-p.y * metres_per_inch)};
}
// A normal turned as positions are, unscaled: (x, y, z) Z up to (x, z, -y).
inline normal3f to_gltf(const normal3f& n) noexcept { return {n[0], n[2], -n[1]}; }

using gltf_uv = std::array<float, 2>;

// What a loose edge's vertices carry instead of texture coordinates and a
// normal.
inline constexpr gltf_uv no_uv{0, 0};
inline constexpr normal3f no_normal{0, 0, 0};

struct primitive_plan {
  std::uint32_t material_ref = 0;
  const texture* image = nullptr;  // with texture coordinates when set
  bool lines = false;              // the entities' loose edges: positions only
  std::size_t vertex_count = 0;
  std::size_t index_count = 0;
  std::array<float, 3> min{INFINITY, INFINITY, INFINITY};
  std::array<float, 3> max{-INFINITY, -INFINITY, -INFINITY};

  // Position, then normal, then texture coordinates; a line's vertex is its
  // position.
  [[nodiscard]] std::size_t stride() const noexcept { return lines ? 12 : image != nullptr ? 32 : 24; }
  [[nodiscard]] bool short_indices() const noexcept { return vertex_count <= max_short_index_vertices; }
  [[nodiscard]] std::size_t index_size() const noexcept { return short_indices() ? 2 : 4; }
  // What the primitive takes in its vertex region and in the index region.
  [[nodiscard]] std::size_t vertex_bytes() const noexcept { return vertex_count * stride(); }
  [[nodiscard]] std::size_t index_bytes() const noexcept { return padded4(index_count * index_size()); }
};

// The normals of one mesh's parts: those of `table` from part `first_part`.
struct mesh_normals {
  const normal_table& table;
  std::size_t first_part = 0;
  [[nodiscard]] part_normals of(std::size_t p, const fill_part& part) const noexcept {
    return table.part(first_part + p, part);
  }
};

// Gives the corners of a primitive's faces their vertex numbers: a vertex
// is a point with texture coordinates and a normal, and corners at one point
// share a vertex when both of those are the same. Replaying the same faces
// gives the same numbers. A point's first vertex is found at once; the
// others, where normals or texture coordinates differ, are a short chain,
// which a few bits per point mostly spare the walk down.
class vertex_numbering {
 public:
  explicit vertex_numbering(std::size_t most_points) : points_(most_points) {}

  void start_primitive(bool textured) {
    textured_ = textured;
    next_ = 0;
  }
  // Vertices are not shared across parts: parts are separate vertex lists.
  // `normals`: the part's, which number() names by their place; with
  // `named_alike`, equal normals have one place.
  // With `by_point`, a corner's normal is its point's (untextured, a vertex
  // per point), and numbering needs no keys.
  void start_part(const normal3f* normals, bool named_alike, bool by_point = false) {
    if (++serial_ == 0) {
      std::fill(points_.begin(), points_.end(), point_entry{});
      serial_ = 1;
    }
    normals_ = normals;
    named_alike_ = named_alike;
    by_point_ = by_point && !textured_;
    part_first_ = next_;
    keys_.clear();
    key_uv_.clear();
  }
  // The vertex number of a corner at `point` with texture coordinates uv
  // and the normal normals[normal], and whether this call made it.
  // Inline for a vertex per point, the usual case; the rest out of line.
  [[gnu::always_inline]] std::uint32_t number(index_t point, const gltf_uv& uv, std::uint32_t normal, bool& made) {
    if (by_point_) {
      point_entry& entry = points_[point];
      made = entry.stamp != serial_;
      if (made) entry = {serial_, static_cast<std::uint32_t>(next_++ - part_first_), 0};
      return static_cast<std::uint32_t>(part_first_ + entry.first);
    }
    return number_by_key(point, uv, normal, made);
  }
  [[gnu::noinline]] std::uint32_t number_by_key(index_t point, const gltf_uv& uv, std::uint32_t normal, bool& made) {
    point_entry& entry = points_[point];
    const std::uint32_t bit = named_alike_ ? place_bit(normal) : normal_bit(normals_[normal]);
    if (entry.stamp != serial_) {
      entry = {serial_, add_key(uv, normal, no_key), bit};
      made = true;
      return static_cast<std::uint32_t>(part_first_ + entry.first);
    }
    if (entry.normal_bits & bit) {
      for (std::uint32_t k = entry.first; k != no_key; k = keys_[k].next) {
        const key& found = keys_[k];
        if ((found.normal == normal || (!named_alike_ && normals_[found.normal] == normals_[normal])) &&
            (!textured_ || key_uv_[k] == uv)) {
          made = false;
          return static_cast<std::uint32_t>(part_first_ + k);
        }
      }
    }
    const std::uint32_t added = add_key(uv, normal, keys_[entry.first].next);
    keys_[entry.first].next = added;
    entry.normal_bits |= bit;
    made = true;
    return static_cast<std::uint32_t>(part_first_ + added);
  }
  // Numbers for `count` vertices in a row; the first of them.
  std::uint32_t take(std::size_t count) {
    const auto first = static_cast<std::uint32_t>(next_);
    next_ += count;
    return first;
  }
  [[nodiscard]] std::size_t count() const noexcept { return next_; }

 private:
  static constexpr std::uint32_t no_key = UINT32_MAX;
  // A vertex of the part: its number is part_first_ plus its place here.
  struct key {
    std::uint32_t normal;  // in normals_
    std::uint32_t next;    // the point's next vertex, no_key at the end
  };
  // Per point: the part that last numbered it (serial_), its first key, and
  // a bit for each normal its vertices have (one of 32, by a hash): a
  // normal whose bit is clear is new at the point.
  struct point_entry {
    std::uint32_t stamp = 0;
    std::uint32_t first = 0;
    std::uint32_t normal_bits = 0;
  };
  static std::uint32_t normal_bit(const normal3f& n) noexcept {
    std::uint32_t h = std::bit_cast<std::uint32_t>(n[0]) * 0x9E3779B1u;
    h = (h ^ std::bit_cast<std::uint32_t>(n[1])) * 0x85EBCA77u;
    h = (h ^ std::bit_cast<std::uint32_t>(n[2])) * 0xC2B2AE3Du;
    return std::uint32_t{1} << (h >> 27);
  }
  static std::uint32_t place_bit(std::uint32_t place) noexcept {
    return std::uint32_t{1} << ((place * 0x9E3779B1u) >> 27);
  }
  std::uint32_t add_key(const gltf_uv& uv, std::uint32_t normal, std::uint32_t next) {
    keys_.push_back({normal, next});
    if (textured_) key_uv_.push_back(uv);
    ++next_;
    return static_cast<std::uint32_t>(keys_.size() - 1);
  }

  std::vector<point_entry> points_;
  support::bulk_vector<key> keys_;
  support::bulk_vector<gltf_uv> key_uv_;  // per key, in textured primitives
  const normal3f* normals_ = nullptr;
  bool named_alike_ = false;
  bool by_point_ = false;
  std::uint32_t serial_ = 0;
  std::size_t next_ = 0;
  std::size_t part_first_ = 0;
  bool textured_ = false;
};

// One face as a walk hands it to its visitor.
struct face_corners {
  std::size_t part = 0;  // in the entities' parts
  std::span<const su_point3d_t> points;  // the part's, which the loops index
  const face_block* block = nullptr;
  std::size_t face = 0;  // in the block
  std::span<const index_t> outer;
  face_block::hole_range holes;  // block->hole(h) for each
  // Per corner, the outer loop's then each hole's: its vertex number (none
  // in a walk that does not number vertices), and where its normal is in
  // `normals`.
  std::span<const std::uint32_t> numbers;
  const normal3f* normals = nullptr;
  std::span<const std::uint32_t> normal_places;

  // n - 2 for n corners, and a hole of m corners adds m + 2.
  [[nodiscard]] std::size_t triangle_count() const noexcept { return normal_places.size() - 2 + 2 * holes.size(); }
};

// Runs through a primitive's faces, numbering corners, and tells `visitor`:
//   vertex(point, uv, normal)  for each vertex made, in number order;
//   face(face_corners)         for each face;
//   whole_part(part)           before the vertices of a part taken whole.
// An untextured primitive that has a part whole, whose points all have one
// normal each, takes that part's vertex list as it is, numbers following the
// points; a visitor whose `needs_faces_of_whole_parts` is false then hears
// only of those vertices, and the faces are not visited. Normals are in
// model space, as edge_graph gives them. A walk told not to number hears
// of faces alone.
class primitive_walker {
 public:
  // `v_from_top`: v counted from the image's top, as glTF has it (1 - v);
  // otherwise from its bottom, as the model and COLLADA have it.
  primitive_walker(std::size_t most_points, save_progress& progress, bool v_from_top = true)
      : numbering_(most_points), progress_(progress), v_from_top_(v_from_top) {}

  template <class Visitor>
  void walk(const entities& contents, const material_buckets& buckets, std::size_t slot, const primitive_plan& plan,
            const mesh_normals& normals, Visitor& visitor, bool numbered = true) {
    const bool textured = plan.image != nullptr;
    numbered_ = numbered;
    numbering_.start_primitive(textured);
    for (std::size_t p = 0; p < contents.parts.size(); ++p) {
      const fill_part& part = contents.parts[p];
      const face_block& block = *part.block;
      const std::span<const su_point3d_t> points = part.points();
      const std::size_t faces = buckets.faces_in(slot, p);
      if (faces == 0) continue;
      const part_normals part_normals = normals.of(p, part);
      if (!textured && part_normals.kind == normal_kind::per_point && buckets.whole_part(slot, p)) {
        const std::uint32_t base = numbered ? numbering_.take(points.size()) : 0;
        progress_.faces(part.face_count());
        if (numbered) {
          visitor.whole_part(part);
          for (index_t i = 0; i < points.size(); ++i) visitor.vertex(points[i], no_uv, part_normals.values[i]);
          if (!Visitor::needs_faces_of_whole_parts) continue;
        }
        buckets.for_each_face(slot, p, [&](std::size_t f) {
          const face_block::hole_range holes = block.holes_of(f);
          std::size_t n = 0;
          const auto number_loop = [&](std::span<const index_t> loop) {
            if (numbers_.size() < n + loop.size()) {
              numbers_.resize(n + loop.size());
              normal_places_.resize(n + loop.size());
            }
            for (const index_t corner : loop) {
              numbers_[n] = base + corner;
              normal_places_[n++] = part_normals.of_point(corner);
            }
          };
          number_loop(block.face(f));
          for (std::size_t h = holes.first; h < holes.last; ++h) number_loop(block.hole(h));
          visitor.face(face_corners{p, points, &block, f, block.face(f), holes,
                                    std::span<const std::uint32_t>(numbers_.data(), numbered ? n : 0),
                                    part_normals.values, std::span<const std::uint32_t>(normal_places_.data(), n)});
        });
        continue;
      }
      if (numbered)
        numbering_.start_part(part_normals.values, part_normals.named_alike(),
                              part_normals.kind == normal_kind::per_point);
      // A large part in slices, with a report between them.
      for (std::size_t first = 0; first < faces; first += save_progress::faces_between_reports) {
        const std::size_t last = std::min(faces, first + save_progress::faces_between_reports);
        buckets.for_each_face(
            slot, p, [&](std::size_t f) { number_face(p, block, points, f, plan, part_normals, visitor); }, first,
            last);
        progress_.faces(last - first);
      }
    }
  }

  // The same for the lines of an entities (edge_graph::loose()): each
  // line's ends numbered, one vertex per point of a part, and
  // visitor.line(a, b) with the two numbers.
  template <class Visitor>
  void walk_lines(const entities& contents, std::span<const loose_line> lines, Visitor& visitor) {
    numbering_.start_primitive(false);
    std::size_t part = SIZE_MAX;
    std::span<const su_point3d_t> points;
    for (const loose_line& line : lines) {
      if (line.part != part) {
        part = line.part;
        points = contents.parts[part].points();
        numbering_.start_part(&no_normal, true);
      }
      std::uint32_t ends[2];
      for (int k = 0; k < 2; ++k) {
        bool made = false;
        ends[k] = numbering_.number(line.ends[k], no_uv, 0, made);
        if (made) visitor.vertex(points[line.ends[k]], no_uv, no_normal);
      }
      visitor.line(ends[0], ends[1]);
    }
  }

  [[nodiscard]] std::size_t vertex_count() const noexcept { return numbering_.count(); }

 private:
  template <class Visitor>
  void number_face(std::size_t p, const face_block& block, std::span<const su_point3d_t> points, std::size_t f,
                   const primitive_plan& plan, const part_normals& normals, Visitor& visitor) {
    const auto loop = block.face(f);
    const face_block::hole_range holes = block.holes_of(f);
    // The corners' points: the outer loop's, then the holes' after them.
    std::span<const index_t> corners = loop;
    if (!holes.empty()) {
      hole_corners_.clear();
      for (std::size_t h = holes.first; h < holes.last; ++h)
        hole_corners_.insert(hole_corners_.end(), block.hole(h).begin(), block.hole(h).end());
      all_corners_.assign(loop.begin(), loop.end());
      all_corners_.insert(all_corners_.end(), hole_corners_.begin(), hole_corners_.end());
      corners = all_corners_;
    }
    const std::size_t n = corners.size();
    if (numbers_.size() < n) {
      numbers_.resize(n);
      normal_places_.resize(n);
    }
    if (normals.kind == normal_kind::per_face) {
      std::fill_n(normal_places_.begin(), n, normals.of_face(f));
    } else {
      for (std::size_t k = 0; k < loop.size(); ++k) normal_places_[k] = normals.of_corner(block, f, loop, k);
      std::size_t k = loop.size();
      for (std::size_t h = holes.first; h < holes.last; ++h) {
        const auto hole = block.hole(h);
        for (std::size_t j = 0; j < hole.size(); ++j) normal_places_[k++] = normals.of_hole_corner(block, h, hole, j);
      }
    }
    const face_corners face{p, points, &block, f, loop, holes,
                            std::span<const std::uint32_t>(numbers_.data(), numbered_ ? n : 0), normals.values,
                            std::span<const std::uint32_t>(normal_places_.data(), n)};
    if (!numbered_) {
      visitor.face(face);
      return;
    }
    if (plan.image != nullptr) {
      if (gltf_uv_.size() < n) {
        uv_.resize(n);
        gltf_uv_.resize(n, no_uv);
      }
      const shown_side_t shown = shown_side(block.sides(f));
      const uv_pairs_t given = shown.uv_ref != 0 ? block.uv_record(shown.uv_ref) : uv_pairs_t{};
      place_texture(loop, hole_corners_for(holes), points, given, plan.image->s_scale, plan.image->t_scale,
                    std::span(uv_.data(), loop.size()), std::span(uv_.data() + loop.size(), n - loop.size()));
      for (std::size_t k = 0; k < n; ++k) {
        gltf_uv_[k] = {static_cast<float>(uv_[k][0]), static_cast<float>(v_from_top_ ? 1.0 - uv_[k][1] : uv_[k][1])};
        // A mapping pushed to extremes by near-coincident corners may leave
        // float range; the file must still hold numbers.
        if (!std::isfinite(gltf_uv_[k][0]) || !std::isfinite(gltf_uv_[k][1])) gltf_uv_[k] = no_uv;
      }
    }
    const gltf_uv* uv = plan.image != nullptr ? gltf_uv_.data() : nullptr;
    for (std::size_t k = 0; k < n; ++k) {
      bool made = false;
      const gltf_uv& corner_uv = uv != nullptr ? uv[k] : no_uv;
      numbers_[k] = numbering_.number(corners[k], corner_uv, normal_places_[k], made);
      if (made) visitor.vertex(points[corners[k]], corner_uv, normals.values[normal_places_[k]]);
    }
    visitor.face(face);
  }
  [[nodiscard]] std::span<const index_t> hole_corners_for(face_block::hole_range holes) const noexcept {
    return holes.empty() ? std::span<const index_t>() : std::span<const index_t>(hole_corners_);
  }

  vertex_numbering numbering_;
  bool numbered_ = true;
  std::vector<std::uint32_t> numbers_;
  std::vector<std::uint32_t> normal_places_;
  std::vector<index_t> hole_corners_;  // a holed face's holes' corners, one hole after another
  std::vector<index_t> all_corners_;   // and its outer loop's before them
  std::vector<uv_t> uv_;
  std::vector<gltf_uv> gltf_uv_;
  save_progress& progress_;
  bool v_from_top_;
};

// Buffers small writes to the sink and counts what passed.
class bin_writer {
 public:
  explicit bin_writer(byte_sink& out) : out_(out) {}
  ~bin_writer() = default;
  bin_writer(const bin_writer&) = delete;
  bin_writer& operator=(const bin_writer&) = delete;

  void put(const void* data, std::size_t size) {
    if (used_ + size > sizeof buffer_) flush();
    if (size > sizeof buffer_) {
      out_.write(data, size);
    } else {
      std::memcpy(buffer_ + used_, data, size);
      used_ += size;
    }
    written_ += size;
  }
  void pad_to4() {
    static constexpr unsigned char zeros[3] = {};
    put(zeros, padded4(written_) - written_);
  }
  // Checks that the walks wrote what the plan said they would.
  void expect_at(std::size_t offset) const {
    if (written_ != offset) throw std::logic_error("glTF buffer layout mismatch");
  }
  void flush() {
    out_.write(buffer_, used_);
    used_ = 0;
  }

 private:
  byte_sink& out_;
  unsigned char buffer_[1 << 16];
  std::size_t used_ = 0;
  std::size_t written_ = 0;
};

// Calls put(a, b, c) with the vertex numbers of each triangle of a face:
// the face itself when it is one, otherwise as `splitter` splits it.
template <class Put>
void for_each_triangle(triangulator& splitter, const face_corners& face, Put&& put) {
  const std::span<const std::uint32_t> numbers = face.numbers;
  if (!face.holes.empty()) {
    for (const triangle_t& t : splitter.split(*face.block, face.face, face.holes, face.points))
      put(numbers[t[0]], numbers[t[1]], numbers[t[2]]);
    return;
  }
  const std::span<const index_t> loop = face.outer;
  if (loop.size() == 3) {
    put(numbers[0], numbers[1], numbers[2]);
    return;
  }
  const auto triangles = loop.size() == 4 ? splitter.split_quad(loop, face.points, normal_of(loop, face.points))
                                          : splitter.split(loop, face.points, frame_of(loop, face.points));
  for (const triangle_t& t : triangles) put(numbers[t[0]], numbers[t[1]], numbers[t[2]]);
}

struct sizing_visitor {
  static constexpr bool needs_faces_of_whole_parts = false;
  primitive_plan& plan;
  void vertex(const su_point3d_t& point, const gltf_uv&, const normal3f&) {
    const gltf_position p = to_gltf(point);
    const float c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      plan.min[k] = std::min(plan.min[k], c[k]);
      plan.max[k] = std::max(plan.max[k], c[k]);
    }
  }
  void face(const face_corners& face) { plan.index_count += 3 * face.triangle_count(); }
  void whole_part(const fill_part& part) { plan.index_count += 3 * part.triangle_count(); }
  void line(std::uint32_t, std::uint32_t) { plan.index_count += 2; }
};

struct vertex_visitor {
  static constexpr bool needs_faces_of_whole_parts = false;
  bin_writer& out;
  const primitive_plan& plan;
  void vertex(const su_point3d_t& point, const gltf_uv& uv, const normal3f& normal) {
    float data[8];
    const gltf_position p = to_gltf(point);
    const normal3f n = to_gltf(normal);
    data[0] = p.x, data[1] = p.y, data[2] = p.z;
    data[3] = n[0], data[4] = n[1], data[5] = n[2];
    data[6] = uv[0], data[7] = uv[1];
    out.put(data, plan.stride());
  }
  void face(const face_corners&) {}
  void whole_part(const fill_part&) {}
  void line(std::uint32_t, std::uint32_t) {}
};

struct index_visitor {
  static constexpr bool needs_faces_of_whole_parts = true;
  bin_writer& out;
  triangulator& splitter;
  bool short_indices;
  void vertex(const su_point3d_t&, const gltf_uv&, const normal3f&) {}
  void whole_part(const fill_part&) {}
  template <std::size_t N>
  void put(const std::array<std::uint32_t, N>& numbers) {
    if (short_indices) {
      std::uint16_t narrow[N];
      for (std::size_t k = 0; k < N; ++k) narrow[k] = static_cast<std::uint16_t>(numbers[k]);
      out.put(narrow, sizeof narrow);
    } else {
      out.put(numbers.data(), sizeof(std::uint32_t) * N);
    }
  }
  void face(const face_corners& face) {
    for_each_triangle(splitter, face, [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
      put(std::array<std::uint32_t, 3>{a, b, c});
    });
  }
  void line(std::uint32_t a, std::uint32_t b) { put(std::array<std::uint32_t, 2>{a, b}); }
};

}  // namespace sketchup::gltf

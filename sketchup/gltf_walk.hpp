#pragma once
// The glTF saver's walks over a primitive's faces: the vertex numbering
// that every walk replays alike, and the visitors that size the buffer and
// stream its vertices and indices.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "sketchup/geometry.hpp"
#include "sketchup/gltf_buckets.hpp"
#include "sketchup/model.hpp"
#include "sketchup/output_file.hpp"
#include "sketchup/save_progress.hpp"
#include "sketchup/texture_placement.hpp"
#include "sketchup/triangulate.hpp"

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

using gltf_uv = std::array<float, 2>;

struct primitive_plan {
  std::uint32_t material_ref = 0;
  const texture* image = nullptr;  // with texture coordinates when set
  std::size_t vertex_count = 0;
  std::size_t index_count = 0;
  std::array<float, 3> min{INFINITY, INFINITY, INFINITY};
  std::array<float, 3> max{-INFINITY, -INFINITY, -INFINITY};

  [[nodiscard]] std::size_t stride() const noexcept { return image != nullptr ? 20 : 12; }
  [[nodiscard]] bool short_indices() const noexcept { return vertex_count <= max_short_index_vertices; }
  [[nodiscard]] std::size_t index_size() const noexcept { return short_indices() ? 2 : 4; }
  // What the primitive takes in its vertex region and in the index region.
  [[nodiscard]] std::size_t vertex_bytes() const noexcept { return vertex_count * stride(); }
  [[nodiscard]] std::size_t index_bytes() const noexcept { return padded4(index_count * index_size()); }
};

struct mesh_plan {
  const entities* contents = nullptr;
  const std::string* name = nullptr;  // null for the model's own faces
  std::size_t first_primitive = 0;
  std::size_t primitive_count = 0;
};

// Gives the corners of a primitive's faces their vertex numbers: one vertex
// per point of a part, unless a corner needs other texture coordinates than
// the point's first corner had, which makes a vertex of its own. Replaying
// the same faces gives the same numbers.
class vertex_numbering {
 public:
  explicit vertex_numbering(std::size_t most_points) : stamp_(most_points, 0), number_(most_points, 0) {}

  void start_primitive(bool textured) {
    textured_ = textured;
    next_ = 0;
    if (textured && first_uv_.size() < stamp_.size()) first_uv_.resize(stamp_.size());
  }
  // Vertices are not shared across parts: parts are separate vertex lists.
  void start_part() {
    if (++serial_ == 0) {
      std::fill(stamp_.begin(), stamp_.end(), 0);
      serial_ = 1;
    }
  }
  // The vertex number of a corner at `point` with texture coordinates uv,
  // and whether this call made it.
  std::uint32_t number(index_t point, const gltf_uv& uv, bool& made) {
    if (stamp_[point] != serial_) {
      stamp_[point] = serial_;
      number_[point] = static_cast<std::uint32_t>(next_);
      if (textured_) first_uv_[point] = uv;
      made = true;
      return static_cast<std::uint32_t>(next_++);
    }
    if (textured_ && first_uv_[point] != uv) {
      made = true;
      return static_cast<std::uint32_t>(next_++);
    }
    made = false;
    return number_[point];
  }
  // Numbers for `count` vertices in a row; the first of them.
  std::uint32_t take(std::size_t count) {
    const std::uint32_t first = next_;
    next_ += count;
    return first;
  }
  [[nodiscard]] std::size_t count() const noexcept { return next_; }

 private:
  std::vector<std::uint32_t> stamp_;
  std::vector<std::uint32_t> number_;
  std::vector<gltf_uv> first_uv_;
  std::uint32_t serial_ = 0;
  std::size_t next_ = 0;
  bool textured_ = false;
};

// Runs through a primitive's faces, numbering corners, and tells `visitor`:
//   vertex(point, uv)          for each vertex made, in number order;
//   face(points, loop, numbers) for each face, numbers per corner, the
//                              loop's corners indexing the part's points;
//   whole_part(part)           before the vertices of a part taken whole.
// An untextured primitive that has a part whole takes that part's vertex
// list as it is, numbers following the points; a visitor whose
// `needs_faces_of_whole_parts` is false then hears only of those vertices,
// and the faces are not visited.
class primitive_walker {
 public:
  // `v_from_top`: v counted from the image's top, as glTF has it (1 - v);
  // otherwise from its bottom, as the model and COLLADA have it.
  primitive_walker(std::size_t most_points, save_progress& progress, bool v_from_top = true)
      : numbering_(most_points), progress_(progress), v_from_top_(v_from_top) {}

  template <class Visitor>
  void walk(const entities& contents, const material_buckets& buckets, std::size_t slot, const primitive_plan& plan,
            Visitor& visitor) {
    const bool textured = plan.image != nullptr;
    numbering_.start_primitive(textured);
    for (std::size_t p = 0; p < contents.parts.size(); ++p) {
      const fill_part& part = contents.parts[p];
      const face_block& block = *part.block;
      const std::span<const su_point3d_t> points = part.points();
      if (!textured && buckets.whole_part(slot, p)) {
        const std::uint32_t base = numbering_.take(points.size());
        progress_.faces(part.face_count());
        visitor.whole_part(part);
        for (const su_point3d_t& point : points) visitor.vertex(point, no_uv);
        if (!Visitor::needs_faces_of_whole_parts) continue;
        buckets.for_each_face(slot, p, [&](std::size_t f) {
          const auto loop = block.face(f);
          if (numbers_.size() < loop.size()) numbers_.resize(loop.size());
          for (std::size_t k = 0; k < loop.size(); ++k) numbers_[k] = base + loop[k];
          visitor.face(points, loop, std::span<const std::uint32_t>(numbers_.data(), loop.size()));
        });
        continue;
      }
      numbering_.start_part();
      // A large part in slices, with a report between them.
      const std::size_t faces = buckets.faces_in(slot, p);
      for (std::size_t first = 0; first < faces; first += save_progress::faces_between_reports) {
        const std::size_t last = std::min(faces, first + save_progress::faces_between_reports);
        buckets.for_each_face(slot, p, [&](std::size_t f) { number_face(block, points, f, plan, visitor); }, first, last);
        progress_.faces(last - first);
      }
    }
  }
  [[nodiscard]] std::size_t vertex_count() const noexcept { return numbering_.count(); }

 private:
  static constexpr gltf_uv no_uv{0, 0};

  template <class Visitor>
  void number_face(const face_block& block, std::span<const su_point3d_t> points, std::size_t f,
                   const primitive_plan& plan, Visitor& visitor) {
    const auto loop = block.face(f);
    const std::size_t n = loop.size();
    if (numbers_.size() < n) numbers_.resize(n);
    if (gltf_uv_.size() < n) {
      uv_.resize(n);
      gltf_uv_.resize(n, no_uv);
    }
    if (plan.image != nullptr) {
      const shown_side_t shown = shown_side(block.sides(f));
      const uv_pairs_t given = shown.uv_ref != 0 ? block.uv_record(shown.uv_ref) : uv_pairs_t{};
      place_texture(loop, points, given, plan.image->s_scale, plan.image->t_scale, std::span(uv_.data(), n));
      for (std::size_t k = 0; k < n; ++k) {
        gltf_uv_[k] = {static_cast<float>(uv_[k][0]), static_cast<float>(v_from_top_ ? 1.0 - uv_[k][1] : uv_[k][1])};
        // A mapping pushed to extremes by near-coincident corners may leave
        // float range; the file must still hold numbers.
        if (!std::isfinite(gltf_uv_[k][0]) || !std::isfinite(gltf_uv_[k][1])) gltf_uv_[k] = no_uv;
      }
    }
    for (std::size_t k = 0; k < n; ++k) {
      bool made = false;
      numbers_[k] = numbering_.number(loop[k], gltf_uv_[k], made);
      if (made) visitor.vertex(points[loop[k]], gltf_uv_[k]);
    }
    visitor.face(points, loop, std::span<const std::uint32_t>(numbers_.data(), n));
  }

  vertex_numbering numbering_;
  std::vector<std::uint32_t> numbers_;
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
void for_each_triangle(triangulator& splitter, std::span<const su_point3d_t> points, std::span<const index_t> loop,
                       std::span<const std::uint32_t> numbers, Put&& put) {
  if (loop.size() == 3) {
    put(numbers[0], numbers[1], numbers[2]);
    return;
  }
  const auto triangles = loop.size() == 4 ? splitter.split_quad(loop, points, normal_of(loop, points))
                                          : splitter.split(loop, points, frame_of(loop, points));
  for (const triangle_t& t : triangles) put(numbers[t[0]], numbers[t[1]], numbers[t[2]]);
}

struct sizing_visitor {
  static constexpr bool needs_faces_of_whole_parts = false;
  primitive_plan& plan;
  void vertex(const su_point3d_t& point, const gltf_uv&) {
    const gltf_position p = to_gltf(point);
    const float c[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      plan.min[k] = std::min(plan.min[k], c[k]);
      plan.max[k] = std::max(plan.max[k], c[k]);
    }
  }
  void face(std::span<const su_point3d_t>, std::span<const index_t> loop, std::span<const std::uint32_t>) {
    plan.index_count += 3 * (loop.size() - 2);
  }
  void whole_part(const fill_part& part) { plan.index_count += 3 * part.triangle_count(); }
};

struct vertex_visitor {
  static constexpr bool needs_faces_of_whole_parts = false;
  bin_writer& out;
  bool textured;
  void vertex(const su_point3d_t& point, const gltf_uv& uv) {
    float data[5];
    const gltf_position p = to_gltf(point);
    data[0] = p.x, data[1] = p.y, data[2] = p.z, data[3] = uv[0], data[4] = uv[1];
    out.put(data, textured ? 20 : 12);
  }
  void face(std::span<const su_point3d_t>, std::span<const index_t>, std::span<const std::uint32_t>) {}
  void whole_part(const fill_part&) {}
};

struct index_visitor {
  static constexpr bool needs_faces_of_whole_parts = true;
  bin_writer& out;
  triangulator& splitter;
  bool short_indices;
  void vertex(const su_point3d_t&, const gltf_uv&) {}
  void whole_part(const fill_part&) {}
  void put(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (short_indices) {
      const std::uint16_t narrow[3] = {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b),
                                       static_cast<std::uint16_t>(c)};
      out.put(narrow, sizeof narrow);
    } else {
      const std::uint32_t wide[3] = {a, b, c};
      out.put(wide, sizeof wide);
    }
  }
  void face(std::span<const su_point3d_t> points, std::span<const index_t> loop, std::span<const std::uint32_t> numbers) {
    for_each_triangle(splitter, points, loop, numbers,
                      [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) { put(a, b, c); });
  }
};

}  // namespace sketchup::gltf

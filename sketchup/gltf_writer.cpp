// The glTF saver. Neither the buffer nor the JSON is built in memory: a first
// walk over the faces sizes every primitive, the JSON is written from those
// sizes (for GLB, once to count its length and once to the file), and
// further walks stream the vertices and indices straight to the file. The
// walks must agree exactly, so each one runs the same numbering code.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sketchup/geometry.hpp"
#include "sketchup/image.hpp"
#include "sketchup/json_text.hpp"
#include "sketchup/savers.hpp"
#include "sketchup/texture_placement.hpp"
#include "sketchup/triangulate.hpp"

namespace sumodel {

namespace {

constexpr double metres_per_inch = 0.0254;
constexpr std::uint32_t array_buffer = 34962;
constexpr std::uint32_t element_array_buffer = 34963;
constexpr std::uint32_t component_float = 5126;
constexpr std::uint32_t component_unsigned_short = 5123;
constexpr std::uint32_t component_unsigned_int = 5125;
// Indices of the short type stop below its largest value, which glTF keeps
// for primitive restart.
constexpr std::size_t max_short_index_vertices = 65535;

std::size_t padded4(std::size_t size) noexcept { return (size + 3) & ~std::size_t{3}; }

// Textures are one image when they are made of the same bytes: the same file
// given to several materials, or the same pixels given to many (the checker
// of every group). The file then holds the image once.
std::string_view image_bytes(const texture& image) noexcept {
  const std::vector<unsigned char>& bytes = image.encoded != nullptr ? *image.encoded : *image.pixels;
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct same_image_hash {
  std::size_t operator()(const texture* image) const noexcept {
    return std::hash<std::string_view>{}(image_bytes(*image)) ^ (std::size_t{image->width} * 31 + image->height);
  }
};

struct same_image {
  bool operator()(const texture* a, const texture* b) const noexcept {
    // Encoded bytes tell their format themselves; pixels need their shape.
    if (a->encoded != nullptr ? a->encoded == b->encoded : a->pixels == b->pixels) return true;  // one file's
    return a->width == b->width && a->height == b->height && a->channels == b->channels &&
           (a->encoded == nullptr) == (b->encoded == nullptr) && image_bytes(*a) == image_bytes(*b);
  }
};

struct gltf_position {
  float x, y, z;
};

gltf_position to_gltf(const su_point3d_t& p) noexcept {
  return {static_cast<float>(p.x * metres_per_inch), static_cast<float>(p.z * metres_per_inch),
          static_cast<float>(-p.y * metres_per_inch)};
}

using gltf_uv = std::array<float, 2>;

// The faces of one entities sorted by the material they show, each material
// becoming one primitive. Parts whose faces all show one material (most) are
// taken whole; only mixed parts are sorted, a run of one material at a time.
class material_buckets {
 public:
  // With `refs_only`, only refs() may be asked: the faces are not sorted.
  explicit material_buckets(const entities& contents, bool refs_only = false) : contents_(contents) {
    const std::size_t parts = contents.parts.size();
    std::unordered_map<std::uint32_t, std::uint32_t> slot_of;  // once there are many materials
    std::uint32_t last_ref = 0, last_slot = 0;
    bool have_last = false;
    const auto slot_for = [&](std::uint32_t ref) {
      if (have_last && ref == last_ref) return last_slot;
      std::uint32_t slot = 0;
      if (refs_.size() <= 16) {
        slot = static_cast<std::uint32_t>(std::find(refs_.begin(), refs_.end(), ref) - refs_.begin());
        if (slot == refs_.size()) refs_.push_back(ref);
        if (refs_.size() > 16) {
          for (std::uint32_t k = 0; k < refs_.size(); ++k) slot_of.emplace(refs_[k], k);
        }
      } else {
        auto [where, added] = slot_of.try_emplace(ref, static_cast<std::uint32_t>(refs_.size()));
        if (added) refs_.push_back(ref);
        slot = where->second;
      }
      have_last = true;
      last_ref = ref;
      last_slot = slot;
      return slot;
    };
    bool any_mixed = false;
    for (std::size_t p = 0; p < parts; ++p) {
      const fill_part& part = contents.parts[p];
      if (!part.mixed_materials) {
        slot_for(part.shown_material);
        continue;
      }
      any_mixed = true;
      for_each_stretch(part, [&](std::size_t, std::size_t, std::uint32_t ref) { slot_for(ref); });
    }
    if (!any_mixed || refs_only) return;
    order_.resize(parts);
    // Counting sort of each mixed part's faces by slot, keeping face order,
    // a stretch of one material at a time.
    bounds_.resize(parts);
    for (std::size_t p = 0; p < parts; ++p) {
      const fill_part& part = contents.parts[p];
      if (!part.mixed_materials) continue;
      std::vector<std::size_t>& counts = bounds_[p];
      counts.assign(refs_.size() + 1, 0);
      for_each_stretch(part, [&](std::size_t first, std::size_t last, std::uint32_t ref) {
        counts[slot_for(ref) + 1] += last - first;
      });
      for (std::size_t k = 0; k < refs_.size(); ++k) counts[k + 1] += counts[k];
      std::vector<std::size_t> next(counts.begin(), counts.end() - 1);
      order_[p].resize(part.face_count);
      std::uint32_t* order = order_[p].data();
      for_each_stretch(part, [&](std::size_t first, std::size_t last, std::uint32_t ref) {
        std::size_t& at = next[slot_for(ref)];
        for (std::size_t i = first; i < last; ++i) order[at++] = static_cast<std::uint32_t>(part.face_at(i));
      });
    }
  }

  // Calls visit(first, last, ref) for stretches [first, last) of a part's
  // faces, numbered as face_at numbers them, that show one material, in
  // order: the block's runs, cut to the faces the fill made.
  template <class Visit>
  static void for_each_stretch(const fill_part& part, Visit&& visit) {
    std::size_t i = 0;
    part.block->for_each_shown_stretch([&](std::size_t, std::size_t last, std::uint32_t ref) {
      const std::size_t begin = i;
      if (part.all_kept) {
        i = std::min(last, part.face_count);
      } else {
        while (i < part.face_count && part.kept[i] < last) ++i;
      }
      if (i > begin) visit(begin, i, ref);
    });
  }

  // Material refs (id + 1, 0: none), one per primitive, in order of first use.
  [[nodiscard]] const std::vector<std::uint32_t>& refs() const noexcept { return refs_; }

  // Whether all of part p's faces belong to primitive `slot`.
  [[nodiscard]] bool whole_part(std::size_t slot, std::size_t p) const noexcept {
    const fill_part& part = contents_.parts[p];
    return !part.mixed_materials && part.shown_material == refs_[slot];
  }
  // The number of faces of part p in primitive `slot`.
  [[nodiscard]] std::size_t faces_in(std::size_t slot, std::size_t p) const noexcept {
    const fill_part& part = contents_.parts[p];
    if (!part.mixed_materials) return part.shown_material == refs_[slot] ? part.face_count : 0;
    return bounds_[p][slot + 1] - bounds_[p][slot];
  }
  // Calls visit(face) for each face of part p in primitive `slot`, in order;
  // or only for those from the first-th to before the last-th of them.
  template <class Visit>
  void for_each_face(std::size_t slot, std::size_t p, Visit&& visit, std::size_t first = 0,
                     std::size_t last = SIZE_MAX) const {
    const fill_part& part = contents_.parts[p];
    if (!part.mixed_materials) {
      if (part.shown_material != refs_[slot]) return;
      last = std::min(last, part.face_count);
      if (part.all_kept) {
        for (std::size_t f = first; f < last; ++f) visit(f);
      } else {
        for (std::size_t i = first; i < last; ++i) visit(part.kept[i]);
      }
      return;
    }
    const std::size_t begin = bounds_[p][slot];
    last = std::min(last, bounds_[p][slot + 1] - begin);
    for (std::size_t i = first; i < last; ++i) visit(order_[p][begin + i]);
  }

 private:
  const entities& contents_;
  std::vector<std::uint32_t> refs_;
  std::vector<std::vector<std::uint32_t>> order_;  // mixed parts' faces by slot; empty if none is mixed
  std::vector<std::vector<std::size_t>> bounds_;   // where each slot starts in order_
};

struct primitive_plan {
  std::uint32_t material_ref = 0;
  const texture* image = nullptr;  // with texture coordinates when set
  std::size_t vertex_count = 0;
  std::size_t index_count = 0;
  std::array<float, 3> min{INFINITY, INFINITY, INFINITY};
  std::array<float, 3> max{-INFINITY, -INFINITY, -INFINITY};
  std::size_t vertex_offset = 0;  // in the buffer
  std::size_t index_offset = 0;

  [[nodiscard]] std::size_t stride() const noexcept { return image != nullptr ? 20 : 12; }
  [[nodiscard]] bool short_indices() const noexcept { return vertex_count <= max_short_index_vertices; }
  [[nodiscard]] std::size_t index_size() const noexcept { return short_indices() ? 2 : 4; }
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
//   face(block, loop, numbers) for each face, numbers per corner;
//   whole_part(part)           before the vertices of a part taken whole.
// An untextured primitive that has a part whole takes that part's vertex
// list as it is, numbers following the points; a visitor whose
// `needs_faces_of_whole_parts` is false then hears only of those vertices,
// and the faces are not visited.
class primitive_walker {
 public:
  primitive_walker(std::size_t most_points, save_progress& progress) : numbering_(most_points), progress_(progress) {}

  template <class Visitor>
  void walk(const entities& contents, const material_buckets& buckets, std::size_t slot, const primitive_plan& plan,
            Visitor& visitor) {
    const bool textured = plan.image != nullptr;
    numbering_.start_primitive(textured);
    for (std::size_t p = 0; p < contents.parts.size(); ++p) {
      const face_block& block = *contents.parts[p].block;
      if (!textured && buckets.whole_part(slot, p)) {
        const std::uint32_t base = numbering_.take(block.points.size());
        progress_.faces(contents.parts[p].face_count);
        visitor.whole_part(contents.parts[p]);
        for (const su_point3d_t& point : block.points) visitor.vertex(point, no_uv);
        if (!Visitor::needs_faces_of_whole_parts) continue;
        buckets.for_each_face(slot, p, [&](std::size_t f) {
          const auto loop = block.face(f);
          if (numbers_.size() < loop.size()) numbers_.resize(loop.size());
          for (std::size_t k = 0; k < loop.size(); ++k) numbers_[k] = base + loop[k];
          visitor.face(block, loop, std::span<const std::uint32_t>(numbers_.data(), loop.size()));
        });
        continue;
      }
      numbering_.start_part();
      // A large part in slices, with a report between them.
      const std::size_t faces = buckets.faces_in(slot, p);
      for (std::size_t first = 0; first < faces; first += save_progress::faces_between_reports) {
        const std::size_t last = std::min(faces, first + save_progress::faces_between_reports);
        buckets.for_each_face(slot, p, [&](std::size_t f) { number_face(block, f, plan, visitor); }, first, last);
        progress_.faces(last - first);
      }
    }
  }
  [[nodiscard]] std::size_t vertex_count() const noexcept { return numbering_.count(); }

 private:
  static constexpr gltf_uv no_uv{0, 0};

  template <class Visitor>
  void number_face(const face_block& block, std::size_t f, const primitive_plan& plan, Visitor& visitor) {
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
      place_texture(loop, block.points, given, plan.image->s_scale, plan.image->t_scale, std::span(uv_.data(), n));
      for (std::size_t k = 0; k < n; ++k) {
        // glTF counts v from the top of the image.
        gltf_uv_[k] = {static_cast<float>(uv_[k][0]), static_cast<float>(1.0 - uv_[k][1])};
        // A mapping pushed to extremes by near-coincident corners may leave
        // float range; the file must still hold numbers.
        if (!std::isfinite(gltf_uv_[k][0]) || !std::isfinite(gltf_uv_[k][1])) gltf_uv_[k] = no_uv;
      }
    }
    for (std::size_t k = 0; k < n; ++k) {
      bool made = false;
      numbers_[k] = numbering_.number(loop[k], gltf_uv_[k], made);
      if (made) visitor.vertex(block.points[loop[k]], gltf_uv_[k]);
    }
    visitor.face(block, loop, std::span<const std::uint32_t>(numbers_.data(), n));
  }

  vertex_numbering numbering_;
  std::vector<std::uint32_t> numbers_;
  std::vector<uv_t> uv_;
  std::vector<gltf_uv> gltf_uv_;
  save_progress& progress_;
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
  void face(const face_block&, std::span<const index_t> loop, std::span<const std::uint32_t>) {
    plan.index_count += 3 * (loop.size() - 2);
  }
  void whole_part(const fill_part& part) { plan.index_count += 3 * part.triangle_count; }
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
  void face(const face_block&, std::span<const index_t>, std::span<const std::uint32_t>) {}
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
  void face(const face_block& block, std::span<const index_t> loop, std::span<const std::uint32_t> numbers) {
    if (loop.size() == 3) {
      put(numbers[0], numbers[1], numbers[2]);
      return;
    }
    const auto triangles = loop.size() == 4 ? splitter.split_quad(loop, block.points, normal_of(loop, block.points))
                                            : splitter.split(loop, block.points, frame_of(loop, block.points));
    for (const triangle_t& t : triangles) {
      put(numbers[t[0]], numbers[t[1]], numbers[t[2]]);
    }
  }
};

double linear_from_srgb(unsigned char byte) {
  const double c = byte / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Everything the JSON says, decided before any of the buffer is written.
class gltf_plan {
 public:
  gltf_plan(const save_input& input, save_progress& progress) : input_(input) {
    std::size_t most_points = 0;
    collect_meshes(input.root.contents, nullptr, most_points);
    primitive_walker walker(most_points, progress);
    std::size_t offset = 0;
    for (const mesh_plan& mesh : meshes_) {
      const material_buckets buckets(*mesh.contents);
      for (std::size_t slot = 0; slot < mesh.primitive_count; ++slot) {
        primitive_plan& plan = primitives_[mesh.first_primitive + slot];
        sizing_visitor sizing{plan};
        walker.walk(*mesh.contents, buckets, slot, plan, sizing);
        plan.vertex_count = walker.vertex_count();
        if (plan.vertex_count > std::numeric_limits<std::uint32_t>::max()) throw too_large_for_format("too many vertices");
        plan.vertex_offset = offset;
        offset += plan.vertex_count * plan.stride();
        plan.index_offset = offset;
        offset = padded4(offset + plan.index_count * plan.index_size());
      }
    }
    for (const texture* image : images_) {
      embedded_.push_back(image_to_embed(*image));
      image_offsets_.push_back(offset);
      offset = padded4(offset + embedded_.back().bytes.size());
    }
    buffer_size_ = offset;
    plan_nodes();
  }

  [[nodiscard]] std::size_t buffer_size() const noexcept { return buffer_size_; }

  // The whole JSON document. `write_uri(out)` may add members to the
  // buffer's object, which comes last.
  template <class WriteUri>
  void write_document(json_text& out, WriteUri&& write_uri) const {
    out.raw("{\"asset\":{\"version\":\"2.0\",\"generator\":\"Orvane OBJ importer\"},\"scene\":0,\"scenes\":[{");
    if (!roots_.empty()) {
      out.raw("\"nodes\":").open('[');
      for (const std::size_t root : roots_) out.item().count(root);
      out.close(']');
    }
    out.raw("}]");
    if (!nodes_.empty()) write_nodes(out);
    if (!meshes_.empty()) write_meshes(out);
    if (!used_materials_.empty()) write_materials(out);
    if (buffer_size_ > 0) {
      out.raw(",\"buffers\":[{\"byteLength\":").count(buffer_size_);
      write_uri(out);
      out.raw("}]");
    }
    out.raw("}");
  }

  void write_buffer(byte_sink& sink, save_progress& progress) const {
    bin_writer out(sink);
    std::size_t most_points = 0;
    for (const mesh_plan& mesh : meshes_) {
      for (const fill_part& part : mesh.contents->parts) most_points = std::max(most_points, part.block->points.size());
    }
    primitive_walker walker(most_points, progress);
    triangulator splitter;
    for (const mesh_plan& mesh : meshes_) {
      const material_buckets buckets(*mesh.contents);
      for (std::size_t slot = 0; slot < mesh.primitive_count; ++slot) {
        const primitive_plan& plan = primitives_[mesh.first_primitive + slot];
        out.expect_at(plan.vertex_offset);
        vertex_visitor vertices{out, plan.image != nullptr};
        walker.walk(*mesh.contents, buckets, slot, plan, vertices);
        out.expect_at(plan.index_offset);
        index_visitor indices{out, splitter, plan.short_indices()};
        walker.walk(*mesh.contents, buckets, slot, plan, indices);
        out.pad_to4();
      }
    }
    for (std::size_t i = 0; i < embedded_.size(); ++i) {
      out.expect_at(image_offsets_[i]);
      out.put(embedded_[i].bytes.data(), embedded_[i].bytes.size());
      out.pad_to4();
    }
    out.expect_at(buffer_size_);
    out.flush();
  }

 private:
  void collect_meshes(const entities& contents, const std::string* name, std::size_t& most_points) {
    if (!contents.parts.empty()) {
      mesh_plan mesh;
      mesh.contents = &contents;
      mesh.name = name;
      mesh.first_primitive = primitives_.size();
      const material_buckets buckets(contents, true);
      for (std::uint32_t ref : buckets.refs()) {
        primitive_plan plan;
        plan.material_ref = ref;
        if (ref != 0) {
          const material& m = *input_.materials[ref - 1];
          plan.image = m.image;
          use_material(m);
        }
        primitives_.push_back(plan);
      }
      mesh.primitive_count = buckets.refs().size();
      meshes_.push_back(mesh);
      for (const fill_part& part : contents.parts) most_points = std::max(most_points, part.block->points.size());
    }
    for (const auto& child : contents.groups) collect_meshes(child->contents, &child->name, most_points);
  }

  void use_material(const material& m) {
    if (material_index_.contains(m.id)) return;
    material_index_.emplace(m.id, used_materials_.size());
    used_materials_.push_back(&m);
    if (m.image != nullptr && !image_index_.contains(m.image)) {
      const auto [same, added] = unique_images_.emplace(m.image, images_.size());
      if (added) images_.push_back(m.image);
      image_index_.emplace(m.image, same->second);
    }
  }

  // Nodes in the order written: the model's own faces first, if any, then
  // every group, parents before their children.
  struct node_plan {
    const std::string* name = nullptr;  // null for the model's own faces
    std::size_t mesh = SIZE_MAX;
    std::size_t first_child = 0, child_count = 0;  // in children_
  };

  void plan_nodes() {
    std::size_t mesh_index = 0;
    if (!meshes_.empty() && meshes_.front().name == nullptr) {
      roots_.push_back(nodes_.size());
      nodes_.push_back({nullptr, mesh_index++, 0, 0});
      parents_.push_back(SIZE_MAX);
    }
    for (const auto& child : input_.root.contents.groups) {
      roots_.push_back(nodes_.size());
      plan_node(*child, SIZE_MAX, mesh_index);
    }
    // Children come after their parent, in order: list them parent by parent.
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (parents_[i] != SIZE_MAX) ++nodes_[parents_[i]].child_count;
    }
    std::size_t next = 0;
    for (node_plan& node : nodes_) {
      node.first_child = next;
      next += node.child_count;
      node.child_count = 0;
    }
    children_.resize(next);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (parents_[i] == SIZE_MAX) continue;
      node_plan& parent = nodes_[parents_[i]];
      children_[parent.first_child + parent.child_count++] = i;
    }
  }

  void plan_node(const group& node_group, std::size_t parent, std::size_t& mesh_index) {
    const std::size_t index = nodes_.size();
    nodes_.push_back({&node_group.name, node_group.contents.parts.empty() ? SIZE_MAX : mesh_index++, 0, 0});
    parents_.push_back(parent);
    for (const auto& child : node_group.contents.groups) plan_node(*child, index, mesh_index);
  }

  void write_nodes(json_text& out) const {
    out.raw(",\"nodes\":").open('[');
    for (const node_plan& node : nodes_) {
      out.item().open('{');
      if (node.name != nullptr) out.item().raw("\"name\":").string(*node.name);
      if (node.mesh != SIZE_MAX) out.item().raw("\"mesh\":").count(node.mesh);
      if (node.child_count > 0) {
        out.item().raw("\"children\":").open('[');
        for (std::size_t c = 0; c < node.child_count; ++c) out.item().count(children_[node.first_child + c]);
        out.close(']');
      }
      out.close('}');
    }
    out.close(']');
  }

  static void write_floats(json_text& out, const std::array<float, 3>& values) {
    out.open('[');
    for (const float value : values) out.item().number(value);
    out.close(']');
  }

  // Meshes, then their accessors and buffer views. Each primitive has the
  // views 2p (vertices) and 2p + 1 (indices), then the images' views follow;
  // its accessors are POSITION, TEXCOORD_0 when textured, and the indices.
  void write_meshes(json_text& out) const {
    out.raw(",\"meshes\":").open('[');
    std::size_t accessor = 0;
    for (const mesh_plan& mesh : meshes_) {
      out.item().open('{');
      if (mesh.name != nullptr) out.item().raw("\"name\":").string(*mesh.name);
      out.item().raw("\"primitives\":").open('[');
      for (std::size_t slot = 0; slot < mesh.primitive_count; ++slot) {
        const primitive_plan& plan = primitives_[mesh.first_primitive + slot];
        out.item().open('{').item().raw("\"attributes\":").open('{').item().raw("\"POSITION\":").count(accessor++);
        if (plan.image != nullptr) out.item().raw("\"TEXCOORD_0\":").count(accessor++);
        out.close('}').item().raw("\"indices\":").count(accessor++);
        if (plan.material_ref != 0) out.item().raw("\"material\":").count(material_index_.at(plan.material_ref - 1));
        out.close('}');
      }
      out.close(']').close('}');
    }
    out.close(']').raw(",\"accessors\":").open('[');
    for (std::size_t p = 0; p < primitives_.size(); ++p) {
      const primitive_plan& plan = primitives_[p];
      out.item().raw("{\"bufferView\":").count(2 * p).raw(",\"componentType\":").count(component_float);
      out.raw(",\"count\":").count(plan.vertex_count).raw(",\"type\":\"VEC3\",\"min\":");
      write_floats(out, plan.min);
      out.raw(",\"max\":");
      write_floats(out, plan.max);
      out.raw("}");
      if (plan.image != nullptr) {
        out.item().raw("{\"bufferView\":").count(2 * p).raw(",\"byteOffset\":12,\"componentType\":").count(component_float);
        out.raw(",\"count\":").count(plan.vertex_count).raw(",\"type\":\"VEC2\"}");
      }
      out.item().raw("{\"bufferView\":").count(2 * p + 1).raw(",\"componentType\":");
      out.count(plan.short_indices() ? component_unsigned_short : component_unsigned_int);
      out.raw(",\"count\":").count(plan.index_count).raw(",\"type\":\"SCALAR\"}");
    }
    out.close(']').raw(",\"bufferViews\":").open('[');
    for (const primitive_plan& plan : primitives_) {
      out.item().raw("{\"buffer\":0,\"byteOffset\":").count(plan.vertex_offset);
      out.raw(",\"byteLength\":").count(plan.vertex_count * plan.stride()).raw(",\"byteStride\":").count(plan.stride());
      out.raw(",\"target\":").count(array_buffer).raw("}");
      out.item().raw("{\"buffer\":0,\"byteOffset\":").count(plan.index_offset);
      out.raw(",\"byteLength\":").count(plan.index_count * plan.index_size());
      out.raw(",\"target\":").count(element_array_buffer).raw("}");
    }
    for (std::size_t i = 0; i < embedded_.size(); ++i) {
      out.item().raw("{\"buffer\":0,\"byteOffset\":").count(image_offsets_[i]);
      out.raw(",\"byteLength\":").count(embedded_[i].bytes.size()).raw("}");
    }
    out.close(']');
  }

  void write_materials(json_text& out) const {
    out.raw(",\"materials\":").open('[');
    for (const material* used : used_materials_) {
      const material& m = *used;
      const double alpha = m.use_opacity ? m.opacity : 1.0;
      out.item().raw("{\"name\":").string(m.name).raw(",\"pbrMetallicRoughness\":{\"baseColorFactor\":[");
      if (m.image != nullptr) {
        out.raw("1,1,1,").number(alpha).raw("],\"baseColorTexture\":{\"index\":").count(image_index_.at(m.image));
        out.raw("}");
      } else {
        out.number(linear_from_srgb(m.color.red)).raw(",").number(linear_from_srgb(m.color.green)).raw(",");
        out.number(linear_from_srgb(m.color.blue)).raw(",").number(alpha).raw("]");
      }
      out.raw(",\"metallicFactor\":0,\"roughnessFactor\":1}");
      if (m.use_opacity || (m.image != nullptr && m.image->translucent)) out.raw(",\"alphaMode\":\"BLEND\"");
      out.raw(",\"doubleSided\":true}");
    }
    out.close(']');
    if (images_.empty()) return;
    const std::size_t first_image_view = 2 * primitives_.size();
    out.raw(",\"textures\":").open('[');
    for (std::size_t i = 0; i < images_.size(); ++i) out.item().raw("{\"sampler\":0,\"source\":").count(i).raw("}");
    out.close(']').raw(",\"images\":").open('[');
    for (std::size_t i = 0; i < images_.size(); ++i) {
      out.item().raw("{\"bufferView\":").count(first_image_view + i);
      out.raw(",\"mimeType\":").string(embedded_[i].mime_type).raw("}");
    }
    out.close(']').raw(",\"samplers\":[{\"magFilter\":9729,\"minFilter\":9987,\"wrapS\":10497,\"wrapT\":10497}]");
  }

  const save_input& input_;
  std::vector<mesh_plan> meshes_;
  std::vector<node_plan> nodes_;
  std::vector<std::size_t> parents_;  // per node; SIZE_MAX at the top
  std::vector<std::size_t> children_;
  std::vector<std::size_t> roots_;
  std::vector<primitive_plan> primitives_;
  std::unordered_map<std::uint32_t, std::size_t> material_index_;  // material id -> glTF material
  std::vector<const material*> used_materials_;
  std::unordered_map<const texture*, std::size_t> image_index_;  // texture -> glTF image and texture
  std::unordered_map<const texture*, std::size_t, same_image_hash, same_image> unique_images_;
  std::vector<const texture*> images_;
  std::vector<embedded_image> embedded_;
  std::vector<std::size_t> image_offsets_;
  std::size_t buffer_size_ = 0;
};

void put_u32(byte_sink& out, std::uint32_t value) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  out.write(bytes, 4);
}

}  // namespace

void write_gltf(const save_input& input, byte_sink& out, bool binary, save_progress& progress) {
  const gltf_plan plan(input, progress);
  if (!binary) {
    // The buffer goes inside the text, as a data URI streamed through base64.
    progress.start_writing(static_cast<std::uint64_t>(plan.buffer_size()) / 3 * 4);
    json_text text(out);
    plan.write_document(text, [&](json_text& in_buffer) {
      in_buffer.raw(",\"uri\":\"data:application/octet-stream;base64,");
      in_buffer.flush();
      base64_sink encoded(out);
      plan.write_buffer(encoded, progress);
      encoded.finish();
      in_buffer.raw("\"");
    });
    text.flush();
    return;
  }
  const auto no_uri = [](json_text&) {};
  counting_sink counter;
  {
    json_text text(counter);
    plan.write_document(text, no_uri);
    text.flush();
  }
  const std::size_t json_size = padded4(counter.bytes());
  const std::size_t bin_chunk = plan.buffer_size() > 0 ? 8 + plan.buffer_size() : 0;
  const std::size_t total = 12 + 8 + json_size + bin_chunk;
  if (total > std::numeric_limits<std::uint32_t>::max()) throw too_large_for_format("GLB files end at 4 GiB");
  progress.start_writing(total);
  put_u32(out, 0x46546C67);  // "glTF"
  put_u32(out, 2);
  put_u32(out, static_cast<std::uint32_t>(total));
  put_u32(out, static_cast<std::uint32_t>(json_size));
  put_u32(out, 0x4E4F534A);  // "JSON"
  json_text text(out);
  plan.write_document(text, no_uri);
  text.raw(std::string_view("   ", json_size - counter.bytes()));
  text.flush();
  if (bin_chunk > 0) {
    put_u32(out, static_cast<std::uint32_t>(plan.buffer_size()));
    put_u32(out, 0x004E4942);  // "BIN\0"
    plan.write_buffer(out, progress);
  }
}

}  // namespace sumodel

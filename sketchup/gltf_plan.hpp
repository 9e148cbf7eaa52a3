#pragma once
// The glTF saver's plan: everything the JSON document says, decided before
// any of the buffer is written, and the document itself.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sketchup/edges.hpp"
#include "sketchup/gltf_walk.hpp"
#include "sketchup/image.hpp"
#include "sketchup/json_text.hpp"
#include "sketchup/savers.hpp"
#include "support/bulk_vector.hpp"

namespace sketchup::gltf {

inline double linear_from_srgb(unsigned char byte) {
  const double c = byte / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Everything the JSON says, decided before any of the buffer is written.
// A model of a million small groups has a million meshes: what is kept of
// each is a few words, and what follows from their order (offsets in the
// buffer, node numbers) is worked out again as each list is written.
class gltf_plan {
 public:
  gltf_plan(const save_input& input, save_progress& progress) : input_(input) {
    {
      // The edges' analysis needs far more than what it gives the save: it
      // is made once per mesh, here, and its working arrays go before the
      // buffer is sized.
      edge_graph graph;
      own_node_ = add_mesh(input.root.contents, graph, progress);
      if (own_node_) node_text_estimate_ += 32;
      for (const auto& child : input.root.contents.groups) collect(*child, graph, progress);
    }
    primitive_walker walker(most_points_, progress);
    material_buckets buckets;
    std::size_t region_size[region_count] = {};
    for_each_mesh([&](const entities& contents, const mesh_place& at, std::size_t primitive_count) {
      buckets.sort(contents);
      for (std::size_t slot = 0; slot < primitive_count; ++slot) {
        primitive_record& record = primitives_[at.primitive + slot];
        primitive_plan plan = plan_of(record);
        plan.index_count = 0;
        sizing_visitor sizing{plan};
        if (plan.lines) {
          walker.walk_lines(contents, lines_of(at, record), sizing);
        } else {
          walker.walk(contents, buckets, slot, plan, normals_of(at), sizing);
        }
        constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max();
        if (walker.vertex_count() > limit) throw too_large_for_format("too many vertices");
        if (plan.index_count > limit) throw too_large_for_format("too many triangles in one mesh");
        plan.vertex_count = walker.vertex_count();
        record.vertex_count = static_cast<std::uint32_t>(plan.vertex_count);
        record.index_count = static_cast<std::uint32_t>(plan.index_count);
        record.min = plan.min;
        record.max = plan.max;
        // Each region follows the one before it; within one, the primitives
        // in order.
        region_size[vertex_region(plan)] += plan.vertex_bytes();
        region_size[index_region] += plan.index_bytes();
      }
    });
    std::size_t offset = 0;
    for (std::size_t r = 0; r < region_count; ++r) {
      region_start_[r] = offset;
      region_length_[r] = region_size[r];
      if (region_size[r] > 0) region_view_[r] = view_count_++;
      offset += region_size[r];  // a multiple of 4: strides and padded lists are
    }
    for (const texture* image : used_.images) {
      embedded_.push_back(image_to_embed(*image));
      image_offsets_.push_back(offset);
      offset = padded4(offset + embedded_.back().bytes.size());
    }
    buffer_size_ = offset;
  }

  // About the length of the document, for the progress of a save: its
  // parts' usual lengths, names as they are.
  [[nodiscard]] std::size_t document_size_estimate() const noexcept {
    const std::size_t bytes = 1024 + 300 * used_.materials.size() + 120 * used_.images.size() + node_text_estimate_;
    return bytes + 60 * mesh_count_ + 330 * primitives_.size();
  }

  [[nodiscard]] std::size_t buffer_size() const noexcept { return buffer_size_; }

  // The whole JSON document. `write_uri(out)` may add members to the
  // buffer's object, which comes last.
  template <class WriteUri>
  void write_document(json_text& out, WriteUri&& write_uri) const {
    out.raw("{\"asset\":{\"version\":\"2.0\",\"generator\":\"Orvane OBJ importer\"},\"scene\":0,\"scenes\":[{");
    const entities& top = input_.root.contents;
    if (own_node() || !top.groups.empty()) {
      out.raw("\"nodes\":").open('[');
      if (own_node()) out.item().count(0);
      write_child_numbers(out, top, first_group_node());
      out.close(']');
    }
    out.raw("}]");
    if (own_node() || !top.groups.empty()) write_nodes(out);
    if (mesh_count_ > 0) write_meshes(out);
    if (!used_.materials.empty() || has_lines_) write_materials(out);
    if (buffer_size_ > 0) {
      out.raw(",\"buffers\":[{\"byteLength\":").count(buffer_size_);
      write_uri(out);
      out.raw("}]");
    }
    out.raw("}");
  }

  void write_buffer(byte_sink& sink, save_progress& progress) const {
    bin_writer out(sink);
    primitive_walker walker(most_points_, progress);
    triangulator splitter;
    // A region at a time, each walking the meshes that have some of it.
    material_buckets buckets;
    for (std::size_t r = 0; r < region_count; ++r) {
      if (region_length_[r] == 0) continue;
      std::size_t at = region_start_[r];
      out.expect_at(at);
      for_each_mesh([&](const entities& contents, const mesh_place& place, std::size_t primitive_count) {
        const primitive_record* first = &primitives_[place.primitive];
        const auto in_region = [&](const primitive_record& record) {
          return r == index_region ? record.index_count > 0 : vertex_region(record) == r && record.vertex_count > 0;
        };
        if (std::none_of(first, first + primitive_count, in_region)) return;
        buckets.sort(contents);
        for (std::size_t slot = 0; slot < primitive_count; ++slot) {
          if (!in_region(first[slot])) continue;
          const primitive_plan plan = plan_of(first[slot]);
          out.expect_at(at);
          const auto walk = [&](auto& visitor) {
            if (plan.lines) {
              walker.walk_lines(contents, lines_of(place, first[slot]), visitor);
            } else {
              walker.walk(contents, buckets, slot, plan, normals_of(place), visitor);
            }
          };
          if (r == index_region) {
            index_visitor indices{out, splitter, plan.short_indices()};
            walk(indices);
            out.pad_to4();
            at += plan.index_bytes();
          } else {
            vertex_visitor vertices{out, plan};
            walk(vertices);
            at += plan.vertex_bytes();
          }
        }
      });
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
  // The material_ref of a mesh's lines, which come after its faces.
  static constexpr std::uint32_t lines_ref = UINT32_MAX;

  // What is kept of a primitive, in the order written: a mesh's follow the
  // previous mesh's.
  struct primitive_record {
    std::uint32_t material_ref = 0;  // or lines_ref
    std::uint32_t mesh_primitives = 0;  // in the mesh's first: how many it has
    std::uint32_t vertex_count = 0;
    std::uint32_t index_count = 0;  // for lines, twice their count from the start
    // As a primitive_plan starts them, for the sizing walk to widen.
    std::array<float, 3> min{INFINITY, INFINITY, INFINITY};
    std::array<float, 3> max{-INFINITY, -INFINITY, -INFINITY};
  };

  // Where a mesh's records start: its first primitive, its parts' first
  // entry in normals_, its first line in lines_.
  struct mesh_place {
    std::size_t primitive = 0, part = 0, line = 0;
  };

  // Calls visit(contents, place, count) for every mesh, in order: each
  // entities with faces or lines, the model's own first, then the groups',
  // depth first. Its primitives are primitives_[place.primitive] to before
  // place.primitive + count.
  template <class Visit>
  void for_each_mesh(Visit&& visit) const {
    mesh_place place;
    std::size_t entities_number = 0;
    const auto mesh = [&](const entities& contents) {
      if (!has_mesh(contents, entities_number)) return;
      const std::size_t count = primitives_[place.primitive].mesh_primitives;
      visit(contents, place, count);
      const primitive_record& last = primitives_[place.primitive + count - 1];
      if (last.material_ref == lines_ref) place.line += last.index_count / 2;
      place.primitive += count;
      place.part += contents.parts.size();
    };
    mesh(input_.root.contents);
    for (const auto& child : input_.root.contents.groups) for_each_mesh_in(*child, mesh);
  }
  template <class Mesh>
  static void for_each_mesh_in(const group& node_group, const Mesh& mesh) {
    mesh(node_group.contents);
    for (const auto& child : node_group.contents.groups) for_each_mesh_in(*child, mesh);
  }
  // Whether the entities, which is the `number`-th with parts in the order
  // of for_each_mesh, has a mesh; counts it.
  [[nodiscard]] bool has_mesh(const entities& contents, std::size_t& number) const noexcept {
    return !contents.parts.empty() && has_mesh_[number++] != 0;
  }

  [[nodiscard]] mesh_normals normals_of(const mesh_place& place) const noexcept { return {normals_, place.part}; }
  [[nodiscard]] std::span<const loose_line> lines_of(const mesh_place& place,
                                                     const primitive_record& record) const noexcept {
    return {lines_.data() + place.line, record.index_count / std::size_t{2}};
  }

  [[nodiscard]] const texture* image_of(std::uint32_t material_ref) const noexcept {
    return material_ref == 0 || material_ref == lines_ref ? nullptr : input_.materials[material_ref - 1]->image;
  }
  [[nodiscard]] primitive_plan plan_of(const primitive_record& record) const noexcept {
    primitive_plan plan;
    plan.material_ref = record.material_ref;
    plan.image = image_of(record.material_ref);
    plan.lines = record.material_ref == lines_ref;
    plan.vertex_count = record.vertex_count;
    plan.index_count = record.index_count;
    plan.min = record.min;
    plan.max = record.max;
    return plan;
  }

  // The mesh of an entities: a primitive per material that its faces show,
  // and one for its lines; false, and nothing kept, when it has neither.
  bool add_mesh(const entities& contents, edge_graph& graph, save_progress& progress) {
    if (contents.parts.empty()) return false;
    std::span<const loose_line> lines;
    const edge_graph* normals_from = analyse_for_saving(contents, graph, lines);
    material_buckets& buckets = collecting_buckets_;
    buckets.sort(contents, true);
    const bool made = !buckets.refs().empty() || !lines.empty();
    has_mesh_.push_back(made ? 1 : 0);
    if (!made) return false;
    if (lines.size() > std::numeric_limits<std::uint32_t>::max() / 2)
      throw too_large_for_format("too many lines in one mesh");
    normals_.add(
        contents, normals_from,
        [&](std::size_t p) {
          const fill_part& part = contents.parts[p];
          return !part.mixed_materials && image_of(part.shown_material) == nullptr;
        },
        progress);
    const std::size_t first = primitives_.size();
    primitives_.make_room(buckets.refs().size() + 1);
    for (std::uint32_t ref : buckets.refs()) {
      primitive_record record;
      record.material_ref = ref;
      if (ref != 0) used_.use(*input_.materials[ref - 1]);
      primitives_.push_back(record);
    }
    if (!lines.empty()) {
      primitive_record record;
      record.material_ref = lines_ref;
      record.index_count = static_cast<std::uint32_t>(2 * lines.size());
      primitives_.push_back(record);
      lines_.append(lines.data(), lines.size());
      has_lines_ = true;
    }
    primitives_[first].mesh_primitives = static_cast<std::uint32_t>(primitives_.size() - first);
    ++mesh_count_;
    for (const fill_part& part : contents.parts) most_points_ = std::max<std::size_t>(most_points_, part.point_count);
    return true;
  }

  // Nodes in the order written: the model's own faces first, if any, then
  // every group, parents before their children (depth first). A group's
  // node count, itself and all inside it, is kept for numbering children.
  void collect(const group& node_group, edge_graph& graph, save_progress& progress) {
    const std::size_t at = subtree_.size();
    subtree_.push_back(0);
    node_text_estimate_ += 32 + 2 * node_group.name.size();
    add_mesh(node_group.contents, graph, progress);
    for (const auto& child : node_group.contents.groups) {
      node_text_estimate_ += 8;
      collect(*child, graph, progress);
    }
    subtree_[at] = static_cast<std::uint32_t>(subtree_.size() - at);
  }

  [[nodiscard]] bool own_node() const noexcept { return own_node_; }
  [[nodiscard]] std::size_t first_group_node() const noexcept { return own_node() ? 1 : 0; }

  // The node numbers of the groups in `contents`, whose first is `first`.
  void write_child_numbers(json_text& out, const entities& contents, std::size_t first) const {
    for ([[maybe_unused]] const auto& child : contents.groups) {
      out.item().count(first);
      first += subtree_[first - first_group_node()];
    }
  }

  void write_nodes(json_text& out) const {
    out.raw(",\"nodes\":").open('[');
    std::size_t mesh = 0, entities_number = 0;
    if (has_mesh(input_.root.contents, entities_number)) out.item().raw("{\"mesh\":").count(mesh++).raw("}");
    std::size_t node = first_group_node();
    for (const auto& child : input_.root.contents.groups) write_node(out, *child, node, mesh, entities_number);
    out.close(']');
  }

  void write_node(json_text& out, const group& node_group, std::size_t& node, std::size_t& mesh,
                  std::size_t& entities_number) const {
    const std::size_t index = node++;
    out.item().open('{').item().raw("\"name\":").string(node_group.name);
    if (has_mesh(node_group.contents, entities_number)) out.item().raw("\"mesh\":").count(mesh++);
    if (!node_group.contents.groups.empty()) {
      out.item().raw("\"children\":").open('[');
      write_child_numbers(out, node_group.contents, index + 1);
      out.close(']');
    }
    out.close('}');
    for (const auto& child : node_group.contents.groups) write_node(out, *child, node, mesh, entities_number);
  }

  static void write_floats(json_text& out, const std::array<float, 3>& values) {
    out.open('[');
    for (const float value : values) out.item().shortest_float(value);
    out.close(']');
  }

  // Meshes, then their accessors and buffer views. A primitive's accessors
  // are POSITION, NORMAL, TEXCOORD_0 when textured (a line's: POSITION),
  // and the indices, each at its offset in its region's view; the images'
  // views follow the regions'.
  void write_meshes(json_text& out) const {
    out.raw(",\"meshes\":").open('[');
    std::size_t accessor = 0;
    for_each_mesh([&](const entities& contents, const mesh_place& place, std::size_t primitive_count) {
      out.item().open('{');
      if (contents.owner_group != nullptr) out.item().raw("\"name\":").string(contents.owner_group->name);
      out.item().raw("\"primitives\":").open('[');
      for (std::size_t slot = 0; slot < primitive_count; ++slot) {
        const primitive_record& record = primitives_[place.primitive + slot];
        out.item().open('{').item().raw("\"attributes\":").open('{').item().raw("\"POSITION\":").count(accessor++);
        if (record.material_ref == lines_ref) {
          out.close('}').item().raw("\"indices\":").count(accessor++);
          out.item().raw("\"mode\":1,\"material\":").count(edges_material());
          out.close('}');
          continue;
        }
        out.item().raw("\"NORMAL\":").count(accessor++);
        if (image_of(record.material_ref) != nullptr) out.item().raw("\"TEXCOORD_0\":").count(accessor++);
        out.close('}').item().raw("\"indices\":").count(accessor++);
        if (record.material_ref != 0) out.item().raw("\"material\":").count(used_.index.at(record.material_ref - 1));
        out.close('}');
      }
      out.close(']').close('}');
    });
    out.close(']').raw(",\"accessors\":").open('[');
    // Offsets within each region's view, as the buffer's walks will reach them.
    std::size_t at[region_count] = {};
    const auto view_and_offset = [&](std::size_t region, std::size_t offset) -> json_text& {
      out.raw("{\"bufferView\":").count(region_view_[region]);
      if (offset != 0) out.raw(",\"byteOffset\":").count(offset);
      return out;
    };
    for (const primitive_record& record : primitives_) {
      const primitive_plan plan = plan_of(record);
      const std::size_t vertices = vertex_region(plan);
      out.item();
      view_and_offset(vertices, at[vertices]).raw(",\"componentType\":").count(component_float);
      out.raw(",\"count\":").count(plan.vertex_count).raw(",\"type\":\"VEC3\",\"min\":");
      write_floats(out, plan.min);
      out.raw(",\"max\":");
      write_floats(out, plan.max);
      out.raw("}");
      if (!plan.lines) {
        out.item();
        view_and_offset(vertices, at[vertices] + 12).raw(",\"componentType\":").count(component_float);
        out.raw(",\"count\":").count(plan.vertex_count).raw(",\"type\":\"VEC3\"}");
      }
      if (plan.image != nullptr) {
        out.item();
        view_and_offset(vertices, at[vertices] + 24).raw(",\"componentType\":").count(component_float);
        out.raw(",\"count\":").count(plan.vertex_count).raw(",\"type\":\"VEC2\"}");
      }
      out.item();
      view_and_offset(index_region, at[index_region]).raw(",\"componentType\":");
      out.count(plan.short_indices() ? component_unsigned_short : component_unsigned_int);
      out.raw(",\"count\":").count(plan.index_count).raw(",\"type\":\"SCALAR\"}");
      at[vertices] += plan.vertex_bytes();
      at[index_region] += plan.index_bytes();
    }
    out.close(']').raw(",\"bufferViews\":").open('[');
    for (std::size_t r = 0; r < region_count; ++r) {
      if (region_length_[r] == 0) continue;
      out.item().raw("{\"buffer\":0,\"byteOffset\":").count(region_start_[r]);
      out.raw(",\"byteLength\":").count(region_length_[r]);
      if (r != index_region) out.raw(",\"byteStride\":").count(region_stride(r));
      out.raw(",\"target\":").count(r == index_region ? element_array_buffer : array_buffer).raw("}");
    }
    for (std::size_t i = 0; i < embedded_.size(); ++i) {
      out.item().raw("{\"buffer\":0,\"byteOffset\":").count(image_offsets_[i]);
      out.raw(",\"byteLength\":").count(embedded_[i].bytes.size()).raw("}");
    }
    out.close(']');
  }

  // The lines' material, shared by every mesh that has lines: after the
  // faces' materials.
  [[nodiscard]] std::size_t edges_material() const noexcept { return used_.materials.size(); }

  void write_materials(json_text& out) const {
    out.raw(",\"materials\":").open('[');
    for (const material* used : used_.materials) {
      const material& m = *used;
      const double alpha = m.use_opacity ? m.opacity : 1.0;
      out.item().raw("{\"name\":").string(m.name).raw(",\"pbrMetallicRoughness\":{\"baseColorFactor\":[");
      if (m.image != nullptr) {
        out.raw("1,1,1,").number(alpha).raw("],\"baseColorTexture\":{\"index\":").count(used_.image_index.at(m.image));
        out.raw("}");
      } else {
        out.number(linear_from_srgb(m.color.red)).raw(",").number(linear_from_srgb(m.color.green)).raw(",");
        out.number(linear_from_srgb(m.color.blue)).raw(",").number(alpha).raw("]");
      }
      out.raw(",\"metallicFactor\":0,\"roughnessFactor\":1}");
      if (m.use_opacity || (m.image != nullptr && m.image->translucent)) out.raw(",\"alphaMode\":\"BLEND\"");
      out.raw(",\"doubleSided\":true}");
    }
    // Edges are drawn black, as the modelling application draws them.
    if (has_lines_)
      out.item().raw("{\"name\":\"edges\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[0,0,0,1],"
                     "\"metallicFactor\":0,\"roughnessFactor\":1}}");
    out.close(']');
    if (used_.images.empty()) return;
    const std::size_t first_image_view = view_count_;
    out.raw(",\"textures\":").open('[');
    for (std::size_t i = 0; i < used_.images.size(); ++i) out.item().raw("{\"sampler\":0,\"source\":").count(i).raw("}");
    out.close(']').raw(",\"images\":").open('[');
    for (std::size_t i = 0; i < used_.images.size(); ++i) {
      out.item().raw("{\"bufferView\":").count(first_image_view + i);
      out.raw(",\"mimeType\":").string(embedded_[i].mime_type).raw("}");
    }
    out.close(']').raw(",\"samplers\":[{\"magFilter\":9729,\"minFilter\":9987,\"wrapS\":10497,\"wrapT\":10497}]");
  }

  // The buffer holds the vertices of untextured primitives (position and
  // normal, 24 bytes each), those of textured ones (and texture
  // coordinates, 32), those of lines (position, 12), then every primitive's
  // indices (each list padded to 4 bytes), then the images. Each of the
  // first four is one buffer view that the primitives' accessors share at
  // their offsets: a view per primitive would be two records of JSON for
  // every group.
  enum region_t : std::size_t { plain_vertices, textured_vertices, line_vertices, index_region, region_count };
  static std::size_t vertex_region(const primitive_plan& plan) noexcept {
    return plan.lines ? line_vertices : plan.image != nullptr ? textured_vertices : plain_vertices;
  }
  [[nodiscard]] std::size_t vertex_region(const primitive_record& record) const noexcept {
    return vertex_region(plan_of(record));
  }
  static std::size_t region_stride(std::size_t region) noexcept {
    return region == textured_vertices ? 32 : region == plain_vertices ? 24 : 12;
  }

  const save_input& input_;
  material_buckets collecting_buckets_;
  std::size_t region_start_[region_count] = {};
  std::size_t region_length_[region_count] = {};
  std::size_t region_view_[region_count] = {};
  std::size_t view_count_ = 0;  // the regions' views; the images' follow
  // Grown without copies: a million meshes make long lists.
  support::bulk_vector<primitive_record> primitives_;
  std::size_t mesh_count_ = 0;
  bool own_node_ = false;  // the model's own entities has a mesh
  // Per entities with parts, in the order of for_each_mesh: whether it has
  // a mesh (faces or lines to write).
  support::bulk_vector<std::uint8_t> has_mesh_;
  // Every mesh's normals and lines, worked out once for the walks.
  normal_table normals_;
  support::bulk_vector<loose_line> lines_;
  bool has_lines_ = false;
  std::size_t most_points_ = 0;  // in a part
  support::bulk_vector<std::uint32_t> subtree_;  // per group node, in node order
  std::size_t node_text_estimate_ = 0;
  materials_in_use used_;  // their places: glTF materials, images and textures
  std::vector<embedded_image> embedded_;
  std::vector<std::size_t> image_offsets_;
  std::size_t buffer_size_ = 0;
};

}  // namespace sketchup::gltf

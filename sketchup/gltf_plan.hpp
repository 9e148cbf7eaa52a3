#pragma once
// The glTF saver's plan: everything the JSON document says, decided before
// any of the buffer is written, and the document itself.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sketchup/gltf_walk.hpp"
#include "sketchup/image.hpp"
#include "sketchup/json_text.hpp"
#include "sketchup/savers.hpp"

namespace sketchup::gltf {

inline double linear_from_srgb(unsigned char byte) {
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
    material_buckets buckets;
    for (const mesh_plan& mesh : meshes_) {
      buckets.sort(*mesh.contents);
      for (std::size_t slot = 0; slot < mesh.primitive_count; ++slot) {
        primitive_plan& plan = primitives_[mesh.first_primitive + slot];
        sizing_visitor sizing{plan};
        walker.walk(*mesh.contents, buckets, slot, plan, sizing);
        plan.vertex_count = walker.vertex_count();
        if (plan.vertex_count > std::numeric_limits<std::uint32_t>::max()) throw too_large_for_format("too many vertices");
      }
    }
    // Each region follows the one before it; within one, the primitives in
    // order.
    std::size_t region_size[region_count] = {};
    for (primitive_plan& plan : primitives_) {
      std::size_t& vertices = region_size[vertex_region(plan)];
      plan.vertex_offset = vertices;
      vertices += plan.vertex_count * plan.stride();
      plan.index_offset = region_size[index_region];
      region_size[index_region] += padded4(plan.index_count * plan.index_size());
    }
    std::size_t offset = 0;
    for (std::size_t r = 0; r < region_count; ++r) {
      region_start_[r] = offset;
      region_length_[r] = region_size[r];
      if (region_size[r] > 0) region_view_[r] = view_count_++;
      offset += region_size[r];  // a multiple of 4: strides and padded lists are
    }
    for (primitive_plan& plan : primitives_) {
      plan.vertex_offset += region_start_[vertex_region(plan)];
      plan.index_offset += region_start_[index_region];
    }
    for (const texture* image : used_.images) {
      embedded_.push_back(image_to_embed(*image));
      image_offsets_.push_back(offset);
      offset = padded4(offset + embedded_.back().bytes.size());
    }
    buffer_size_ = offset;
    plan_nodes();
  }

  // About the length of the document, for the progress of a save: its
  // parts' usual lengths, names as they are.
  [[nodiscard]] std::size_t document_size_estimate() const noexcept {
    std::size_t bytes = 1024 + 300 * used_.materials.size() + 120 * used_.images.size();
    for (const node_plan& node : nodes_) bytes += 32 + 8 * node.child_count + (node.name != nullptr ? 2 * node.name->size() : 0);
    return bytes + 60 * meshes_.size() + 260 * primitives_.size();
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
    if (!used_.materials.empty()) write_materials(out);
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
      for (const fill_part& part : mesh.contents->parts) most_points = std::max<std::size_t>(most_points, part.point_count);
    }
    primitive_walker walker(most_points, progress);
    triangulator splitter;
    // A region at a time, each walking the meshes that have some of it.
    material_buckets buckets;
    for (std::size_t r = 0; r < region_count; ++r) {
      if (region_length_[r] == 0) continue;
      out.expect_at(region_start_[r]);
      for (const mesh_plan& mesh : meshes_) {
        const auto in_region = [&](const primitive_plan& plan) {
          return r == index_region ? plan.index_count > 0 : vertex_region(plan) == r && plan.vertex_count > 0;
        };
        const primitive_plan* first = &primitives_[mesh.first_primitive];
        if (std::none_of(first, first + mesh.primitive_count, in_region)) continue;
        buckets.sort(*mesh.contents);
        for (std::size_t slot = 0; slot < mesh.primitive_count; ++slot) {
          const primitive_plan& plan = first[slot];
          if (!in_region(plan)) continue;
          if (r == index_region) {
            out.expect_at(plan.index_offset);
            index_visitor indices{out, splitter, plan.short_indices()};
            walker.walk(*mesh.contents, buckets, slot, plan, indices);
            out.pad_to4();
          } else {
            out.expect_at(plan.vertex_offset);
            vertex_visitor vertices{out, plan.image != nullptr};
            walker.walk(*mesh.contents, buckets, slot, plan, vertices);
          }
        }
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
      material_buckets& buckets = collecting_buckets_;
      mesh_plan mesh;
      mesh.contents = &contents;
      mesh.name = name;
      mesh.first_primitive = primitives_.size();
      buckets.sort(contents, true);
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
      for (const fill_part& part : contents.parts) most_points = std::max<std::size_t>(most_points, part.point_count);
    }
    for (const auto& child : contents.groups) collect_meshes(child->contents, &child->name, most_points);
  }

  void use_material(const material& m) { used_.use(m); }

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
    for (const float value : values) out.item().shortest_float(value);
    out.close(']');
  }

  // Meshes, then their accessors and buffer views. A primitive's accessors
  // are POSITION, TEXCOORD_0 when textured, and the indices, each at its
  // offset in its region's view; the images' views follow the regions'.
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
        if (plan.material_ref != 0) out.item().raw("\"material\":").count(used_.index.at(plan.material_ref - 1));
        out.close('}');
      }
      out.close(']').close('}');
    }
    out.close(']').raw(",\"accessors\":").open('[');
    const auto view_and_offset = [&](std::size_t region, std::size_t offset) -> json_text& {
      out.raw("{\"bufferView\":").count(region_view_[region]);
      if (offset != region_start_[region]) out.raw(",\"byteOffset\":").count(offset - region_start_[region]);
      return out;
    };
    for (const primitive_plan& plan : primitives_) {
      const std::size_t vertices = vertex_region(plan);
      out.item();
      view_and_offset(vertices, plan.vertex_offset).raw(",\"componentType\":").count(component_float);
      out.raw(",\"count\":").count(plan.vertex_count).raw(",\"type\":\"VEC3\",\"min\":");
      write_floats(out, plan.min);
      out.raw(",\"max\":");
      write_floats(out, plan.max);
      out.raw("}");
      if (plan.image != nullptr) {
        out.item();
        view_and_offset(vertices, plan.vertex_offset + 12).raw(",\"componentType\":").count(component_float);
        out.raw(",\"count\":").count(plan.vertex_count).raw(",\"type\":\"VEC2\"}");
      }
      out.item();
      view_and_offset(index_region, plan.index_offset).raw(",\"componentType\":");
      out.count(plan.short_indices() ? component_unsigned_short : component_unsigned_int);
      out.raw(",\"count\":").count(plan.index_count).raw(",\"type\":\"SCALAR\"}");
    }
    out.close(']').raw(",\"bufferViews\":").open('[');
    for (std::size_t r = 0; r < region_count; ++r) {
      if (region_length_[r] == 0) continue;
      out.item().raw("{\"buffer\":0,\"byteOffset\":").count(region_start_[r]);
      out.raw(",\"byteLength\":").count(region_length_[r]);
      if (r != index_region) out.raw(",\"byteStride\":").count(r == textured_vertices ? 20 : 12);
      out.raw(",\"target\":").count(r == index_region ? element_array_buffer : array_buffer).raw("}");
    }
    for (std::size_t i = 0; i < embedded_.size(); ++i) {
      out.item().raw("{\"buffer\":0,\"byteOffset\":").count(image_offsets_[i]);
      out.raw(",\"byteLength\":").count(embedded_[i].bytes.size()).raw("}");
    }
    out.close(']');
  }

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

  // The buffer holds the vertices of untextured primitives (12 bytes each),
  // those of textured ones (20), then every primitive's indices (each list
  // padded to 4 bytes), then the images. Each of the first three is one
  // buffer view that the primitives' accessors share at their offsets:
  // a view per primitive would be two records of JSON for every group.
  enum region_t : std::size_t { plain_vertices, textured_vertices, index_region, region_count };
  static std::size_t vertex_region(const primitive_plan& plan) noexcept {
    return plan.image != nullptr ? textured_vertices : plain_vertices;
  }

  const save_input& input_;
  material_buckets collecting_buckets_;
  std::size_t region_start_[region_count] = {};
  std::size_t region_length_[region_count] = {};
  std::size_t region_view_[region_count] = {};
  std::size_t view_count_ = 0;  // the regions' views; the images' follow
  std::vector<mesh_plan> meshes_;
  std::vector<node_plan> nodes_;
  std::vector<std::size_t> parents_;  // per node; SIZE_MAX at the top
  std::vector<std::size_t> children_;
  std::vector<std::size_t> roots_;
  std::vector<primitive_plan> primitives_;
  materials_in_use used_;  // their places: glTF materials, images and textures
  std::vector<embedded_image> embedded_;
  std::vector<std::size_t> image_offsets_;
  std::size_t buffer_size_ = 0;
};

}  // namespace sketchup::gltf

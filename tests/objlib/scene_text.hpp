#pragma once
// Test helpers: read OBJ text into a scene, and describe a scene's tree in a
// terse text that a table row can spell out.

#include <sstream>
#include <string>
#include <string_view>

#include "objlib/obj_reader.hpp"
#include "objlib/scene.hpp"

namespace objlib::test_support {

// The reader's block sizes that the table tests run at: the usual one (0),
// and tiny ones that put every line across a block's edge.
inline constexpr std::size_t block_sizes[] = {0, 1, 2, 3, 7, 64};

// `read`, when given, receives what read_obj returns.
inline scene_t read_text(std::string_view text, progress_t* progress = nullptr,
                         const obj_source_t& source = {}, obj_read_t* read = nullptr) {
  scene_t scene;
  std::istringstream in{std::string(text)};
  const obj_read_t result = read_obj(in, scene, progress, source);
  if (read != nullptr) *read = result;
  return scene;
}

inline void append_list(std::string& out, std::span<const std::int32_t> list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != 0) out += ' ';
    out += std::to_string(list[i]);
  }
}

// "O(name) G(name) C(material,sg) F(v...|vt...|vn...) L(v...)" for each
// element in tree order, separated by single spaces; a chunk's lines follow
// its faces.
inline std::string describe(const object_list_t& objects) {
  std::string out;
  const auto add = [&out](const std::string& item) {
    if (!out.empty()) out += ' ';
    out += item;
  };
  for (const object_t& object : objects) {
    add("O(" + std::string(object.name) + ")");
    for (const group_t& group : object.groups) {
      add("G(" + std::string(group.name) + ")");
      for (const chunk_t& chunk : group.chunks) {
        add("C(" + std::string(chunk.material) + "," + std::to_string(chunk.smoothing_group) + ")");
        for (const face_t face : chunk.faces) {
          std::string text = "F(";
          append_list(text, face.vertex_indices);
          text += '|';
          append_list(text, face.texcoord_indices);
          text += '|';
          append_list(text, face.normal_indices);
          text += ')';
          add(text);
        }
        for (const std::span<const std::int32_t> line : chunk.lines) {
          std::string text = "L(";
          append_list(text, line);
          add(text + ')');
        }
      }
    }
  }
  return out;
}

}  // namespace objlib::test_support

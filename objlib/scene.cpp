#include "objlib/scene.hpp"

#include <stdexcept>

namespace objlib {

void face_list_t::throw_too_many_corners() {
  throw std::length_error("too many face corners in one material run");
}

void clear_scene(vec3_list_t& vertices, vec3_list_t& normals, vec2_list_t& texcoords,
                 object_list_t& objects) {
  vertices.clear();
  normals.clear();
  texcoords.clear();
  objects.clear();
}

chunk_t& insertion_point(object_list_t& objects, const std::string& material, std::int32_t smoothing_group) {
  if (objects.empty()) objects.push_back(object_t{"default_object", {}});
  object_t& object = objects.back();
  if (object.groups.empty()) object.groups.push_back(group_t{"default_group", {}});
  group_t& group = object.groups.back();
  if (group.chunks.empty()) group.chunks.push_back(chunk_t{material, smoothing_group, {}});
  return group.chunks.back();
}

}  // namespace objlib

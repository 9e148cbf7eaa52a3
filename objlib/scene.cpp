#include "objlib/scene.hpp"

#include <stdexcept>

namespace objlib {

void face_list_t::throw_too_many_corners() {
  throw std::length_error("too many face corners in one material run");
}

void clear_scene(scene_t& scene) {
  scene.vertices.clear();
  scene.normals.clear();
  scene.texcoords.clear();
  scene.objects.clear();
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

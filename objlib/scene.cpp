#include "objlib/scene.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace objlib {

std::string_view object_list_t::name_store_t::keep(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > block_size / 4) {  // a long name gets a block of its own
    blocks_.push_back(std::make_unique<char[]>(text.size()));
    std::memcpy(blocks_.back().get(), text.data(), text.size());
    return {blocks_.back().get(), text.size()};
  }
  if (text.size() > left_) {
    blocks_.push_back(std::make_unique<char[]>(block_size));
    next_ = blocks_.back().get();
    left_ = block_size;
  }
  std::memcpy(next_, text.data(), text.size());
  const std::string_view kept(next_, text.size());
  next_ += text.size();
  left_ -= text.size();
  return kept;
}

void object_list_t::name_store_t::clear() noexcept {
  blocks_.clear();
  next_ = nullptr;
  left_ = 0;
}

void object_list_t::throw_too_many_corners() {
  throw std::length_error("too many face corners in one material run");
}

object_list_t::object_list_t() : storage_(std::make_unique<storage_t>()) {}
object_list_t::~object_list_t() = default;
object_list_t::object_list_t(object_list_t&& other) noexcept
    : storage_(std::exchange(other.storage_, nullptr)) {}
object_list_t& object_list_t::operator=(object_list_t&& other) noexcept {
  storage_ = std::exchange(other.storage_, nullptr);
  return *this;
}

// A moved-from list has no storage and reads as empty.
std::size_t object_list_t::size() const noexcept { return storage_ != nullptr ? storage_->objects.size() : 0; }
const object_t* object_list_t::begin() const noexcept {
  return storage_ != nullptr ? storage_->objects.data() : nullptr;
}
std::size_t object_list_t::face_count() const noexcept {
  return storage_ != nullptr ? storage_->faces.ends.size() : 0;
}

void object_list_t::add_object(std::string_view name) {
  if (storage_ == nullptr) storage_ = std::make_unique<storage_t>();
  object_t object;
  object.name = name == "default_object" ? std::string_view("default_object") : storage_->names.keep(name);
  object.groups.store_ = &storage_->groups;
  object.groups.first_ = storage_->groups.size();
  storage_->objects.push_back(object);
}

void object_list_t::add_group(std::string_view name) {
  if (empty()) add_object("default_object");
  group_t group;
  group.name = name == "default_group" ? std::string_view("default_group") : storage_->names.keep(name);
  group.chunks.store_ = &storage_->chunks;
  group.chunks.first_ = storage_->chunks.size();
  storage_->groups.make_room(1);  // the count below must not be left ahead of the list
  ++storage_->objects.back().groups.count_;
  storage_->groups.push_back(group);
}

void object_list_t::add_chunk(std::string_view material, std::int32_t smoothing_group) {
  storage_t& s = *storage_;
  chunk_t chunk;
  chunk.material = material;
  chunk.smoothing_group = smoothing_group;
  chunk.faces.store_ = &s.faces;
  chunk.faces.first_face_ = s.faces.ends.size();
  chunk.faces.vertex_base_ = s.faces.vertex_pool.size();
  chunk.faces.normal_base_ = s.faces.normal_pool.size();
  chunk.faces.texcoord_base_ = s.faces.texcoord_pool.size();
  s.chunks.make_room(1);
  ++s.groups.back().chunks.count_;
  s.chunks.push_back(chunk);
}

void object_list_t::ensure_chunk(std::string_view material, std::int32_t smoothing_group) {
  if (empty()) add_object("default_object");
  if (storage_->objects.back().groups.empty()) add_group("default_group");
  if (storage_->groups.back().chunks.empty()) add_chunk(material, smoothing_group);
}

bool object_list_t::last_chunk_has_faces() const noexcept { return !storage_->chunks.back().faces.empty(); }

void object_list_t::set_last_chunk_material(std::string_view material) noexcept {
  storage_->chunks.back().material = material;
}

void object_list_t::set_last_chunk_smoothing_group(std::int32_t smoothing_group) noexcept {
  storage_->chunks.back().smoothing_group = smoothing_group;
}

std::string_view object_list_t::keep_material_name(std::string_view name) {
  if (name == "null_material") return "null_material";
  if (storage_ == nullptr) storage_ = std::make_unique<storage_t>();
  if (const auto found = storage_->material_names.find(name); found != storage_->material_names.end()) return *found;
  const std::string_view kept = storage_->names.keep(name);
  storage_->material_names.insert(kept);
  return kept;
}

void object_list_t::push_face(const face_t& face) {
  const std::size_t most =
      std::max({face.vertex_indices.size(), face.normal_indices.size(), face.texcoord_indices.size()});
  append_window_t window = open_face(most);
  const auto copy = [](std::span<const std::int32_t> from, std::int32_t*& to) {
    for (const std::int32_t index : from) *to++ = index;
  };
  copy(face.vertex_indices, window.vertex);
  copy(face.normal_indices, window.normal);
  copy(face.texcoord_indices, window.texcoord);
  close_face(window);
}

void object_list_t::clear() noexcept {
  if (storage_ == nullptr) return;
  storage_t& s = *storage_;
  s.objects.clear();
  s.groups.clear();
  s.chunks.clear();
  s.faces.vertex_pool.clear();
  s.faces.normal_pool.clear();
  s.faces.texcoord_pool.clear();
  s.faces.ends.clear();
  s.material_names.clear();
  s.names.clear();
}

void object_list_t::shrink_to_fit() {
  if (storage_ == nullptr) return;
  storage_t& s = *storage_;
  s.objects.shrink_to_fit();
  s.groups.shrink_to_fit();
  s.chunks.shrink_to_fit();
  s.faces.vertex_pool.shrink_to_fit();
  s.faces.normal_pool.shrink_to_fit();
  s.faces.texcoord_pool.shrink_to_fit();
  s.faces.ends.shrink_to_fit();
}

void clear_scene(scene_t& scene) {
  scene.vertices.clear();
  scene.normals.clear();
  scene.texcoords.clear();
  scene.objects.clear();
}

}  // namespace objlib

#pragma once
// The scene model: what the OBJ reader makes of one file. It stays close to the
// file: coordinates as written, 1-based indices as written (relative ones
// resolved), materials referred to by name.

#include <cstdint>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "objlib/material.hpp"
#include "support/bulk_vector.hpp"

namespace objlib {

struct vec3_t {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const vec3_t&, const vec3_t&) = default;
};

struct vec2_t {
  float u = 0, v = 0;  // a third coordinate in the file is not kept
  friend bool operator==(const vec2_t&, const vec2_t&) = default;
};

// One face, as a view into its chunk's storage. Indices are 1-based as in the
// file; nothing checks them against the lists, so a consumer treats any index
// outside 1..n as invalid. `vertex_indices` has one entry per corner; the other
// two lists get an entry only for the corners that give one, so when they are
// shorter their entries cannot be matched to corners.
struct face_t {
  std::span<const std::int32_t> vertex_indices;
  std::span<const std::int32_t> normal_indices;
  std::span<const std::int32_t> texcoord_indices;
};

// The faces of one chunk, stored contiguously: three flat index lists and the
// end offsets of each face in them. A face costs no allocation of its own.
// Offsets are 32-bit, so a chunk holds at most 2^32 - 1 entries in each list;
// appending past that throws std::length_error.
class face_list_t {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = face_t;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = face_t;
    iterator() = default;
    iterator(const face_list_t* list, std::size_t index) : list_(list), index_(index) {}
    face_t operator*() const { return (*list_)[index_]; }
    face_t operator[](difference_type n) const { return (*list_)[index_ + n]; }
    iterator& operator++() { ++index_; return *this; }
    iterator operator++(int) { iterator old = *this; ++index_; return old; }
    iterator& operator--() { --index_; return *this; }
    iterator operator--(int) { iterator old = *this; --index_; return old; }
    iterator& operator+=(difference_type n) { index_ += n; return *this; }
    iterator& operator-=(difference_type n) { index_ -= n; return *this; }
    friend iterator operator+(iterator it, difference_type n) { return it += n; }
    friend iterator operator+(difference_type n, iterator it) { return it += n; }
    friend iterator operator-(iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const iterator& a, const iterator& b) { return a.index_ <=> b.index_; }

   private:
    const face_list_t* list_ = nullptr;
    std::size_t index_ = 0;
  };

  [[nodiscard]] std::size_t size() const noexcept { return ends_.size(); }
  [[nodiscard]] bool empty() const noexcept { return ends_.empty(); }
  face_t operator[](std::size_t i) const noexcept {
    const ends_t start = i == 0 ? ends_t{} : ends_[i - 1];
    const ends_t& end = ends_[i];
    return face_t{{vertex_pool_.data() + start.vertex, end.vertex - start.vertex},
                  {normal_pool_.data() + start.normal, end.normal - start.normal},
                  {texcoord_pool_.data() + start.texcoord, end.texcoord - start.texcoord}};
  }
  face_t front() const noexcept { return (*this)[0]; }
  face_t back() const noexcept { return (*this)[size() - 1]; }
  iterator begin() const noexcept { return {this, 0}; }
  iterator end() const noexcept { return {this, size()}; }

  // Appends a copy of `face`.
  void push_back(const face_t& face) {
    vertex_pool_.append(face.vertex_indices.data(), face.vertex_indices.size());
    normal_pool_.append(face.normal_indices.data(), face.normal_indices.size());
    texcoord_pool_.append(face.texcoord_indices.data(), face.texcoord_indices.size());
    close_face();
  }

  // Building a face in place, as the reader does: write at most `max_entries`
  // entries of each kind through the window, then close it.
  struct append_window_t {
    std::int32_t* vertex;
    std::int32_t* normal;
    std::int32_t* texcoord;
  };
  append_window_t open_face(std::size_t max_entries) {
    vertex_pool_.make_room(max_entries);
    normal_pool_.make_room(max_entries);
    texcoord_pool_.make_room(max_entries);
    return {vertex_pool_.spare(), normal_pool_.spare(), texcoord_pool_.spare()};
  }
  void close_face(const append_window_t& end) {
    vertex_pool_.commit_size(static_cast<std::size_t>(end.vertex - vertex_pool_.data()));
    normal_pool_.commit_size(static_cast<std::size_t>(end.normal - normal_pool_.data()));
    texcoord_pool_.commit_size(static_cast<std::size_t>(end.texcoord - texcoord_pool_.data()));
    close_face();
  }

  // All faces' vertex indices, face after face.
  std::span<const std::int32_t> all_vertex_indices() const noexcept { return vertex_pool_; }

  // Empties the list, keeping its capacity.
  void clear() noexcept {
    ends_.clear();
    vertex_pool_.clear();
    normal_pool_.clear();
    texcoord_pool_.clear();
  }
  // Bytes held by the entries and offsets.
  [[nodiscard]] std::size_t byte_size() const noexcept {
    return ends_.size() * sizeof(ends_t) +
           (vertex_pool_.size() + normal_pool_.size() + texcoord_pool_.size()) * sizeof(std::int32_t);
  }
  // Gives back spare capacity once the list is complete.
  void shrink_to_fit() {
    ends_.shrink_to_fit();
    vertex_pool_.shrink_to_fit();
    normal_pool_.shrink_to_fit();
    texcoord_pool_.shrink_to_fit();
  }

 private:
  // Records the end of the face whose entries were just added.
  void close_face() {
    constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max();
    if (vertex_pool_.size() > limit || normal_pool_.size() > limit || texcoord_pool_.size() > limit) [[unlikely]]
      throw_too_many_corners();
    ends_.push_back(ends_t{static_cast<std::uint32_t>(vertex_pool_.size()),
                           static_cast<std::uint32_t>(normal_pool_.size()),
                           static_cast<std::uint32_t>(texcoord_pool_.size())});
  }
  [[noreturn]] static void throw_too_many_corners();

  struct ends_t {
    std::uint32_t vertex = 0, normal = 0, texcoord = 0;
  };
  support::bulk_vector<std::int32_t> vertex_pool_, normal_pool_, texcoord_pool_;
  support::bulk_vector<ends_t> ends_;
};

// A run of consecutive faces of one group that share a material name and a
// smoothing group. A new chunk starts only when "usemtl" or "s" follows faces,
// or with a new group or object, so neighbours may carry equal values and only
// a group's last chunk can be empty.
struct chunk_t {
  std::string material = "null_material";  // "usemtl"
  std::int32_t smoothing_group = -1;       // "s"; -1 (all bits set) means none
  face_list_t faces;
};

struct group_t {
  std::string name;  // "g"
  std::vector<chunk_t> chunks;
};

struct object_t {
  std::string name;  // "o"
  std::vector<group_t> groups;
};

using vec3_list_t = support::bulk_vector<vec3_t>;
using vec2_list_t = support::bulk_vector<vec2_t>;
using object_list_t = std::vector<object_t>;

// One OBJ file as read: the three lists of vertex data, the tree of objects,
// and the records of the material libraries it names.
struct scene_t {
  vec3_list_t vertices;  // "v"
  vec3_list_t normals;   // "vn"
  vec2_list_t texcoords; // "vt"
  object_list_t objects;
  material_list_t materials;  // every "newmtl" of every library, in order
};

// Empties the four containers the OBJ reader fills; the material list is not
// among them.
void clear_scene(scene_t& scene);

// The chunk that receives the next face, "usemtl" or "s" line: the last chunk
// of the last group of the last object, creating "default_object",
// "default_group" and a fresh chunk where one is missing. A fresh chunk takes
// the material and smoothing group in force: OBJ is a state machine, and
// exporters write "usemtl" only when the material changes, so it stays in
// force across "g" and "o" lines.
chunk_t& insertion_point(object_list_t& objects, const std::string& material, std::int32_t smoothing_group);

}  // namespace objlib

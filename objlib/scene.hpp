#pragma once
// The scene model: what the OBJ reader makes of one file. It stays close to the
// file: coordinates as written, 1-based indices as written (relative ones
// resolved), materials referred to by name.
//
// The tree of objects, groups and chunks keeps all of its records, faces and
// names in a few large arrays that the object list owns: a file of a million
// small groups costs a few bytes a group, not a set of allocations each.
// Objects, groups, chunks, faces and lines are views into those arrays.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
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

// One face, as a view into the tree's storage. Indices are 1-based as in the
// file; nothing checks them against the lists, so a consumer treats any index
// outside 1..n as invalid. `vertex_indices` has one entry per corner; the other
// two lists get an entry only for the corners that give one, so when they are
// shorter their entries cannot be matched to corners.
struct face_t {
  std::span<const std::int32_t> vertex_indices;
  std::span<const std::int32_t> normal_indices;
  std::span<const std::int32_t> texcoord_indices;
};

// Every face of a tree, in the order read: three flat index lists and where
// each face ends in them, counted from the start of its chunk. A face costs
// no allocation of its own. The ends are 32-bit, so a chunk holds at most
// 2^32 - 1 entries in each list.
struct face_store_t {
  struct ends_t {
    std::uint32_t vertex = 0, normal = 0, texcoord = 0;
  };
  support::bulk_vector<std::int32_t> vertex_pool, normal_pool, texcoord_pool;
  support::bulk_vector<ends_t> ends;
};

// The faces of one chunk, stored contiguously in the tree's face store.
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

  [[nodiscard]] std::size_t size() const noexcept { return count_; }
  [[nodiscard]] bool empty() const noexcept { return count_ == 0; }
  face_t operator[](std::size_t i) const noexcept {
    const face_store_t::ends_t* ends = store_->ends.data() + first_face_;
    const face_store_t::ends_t start = i == 0 ? face_store_t::ends_t{} : ends[i - 1];
    const face_store_t::ends_t& end = ends[i];
    return face_t{{store_->vertex_pool.data() + vertex_base_ + start.vertex, end.vertex - start.vertex},
                  {store_->normal_pool.data() + normal_base_ + start.normal, end.normal - start.normal},
                  {store_->texcoord_pool.data() + texcoord_base_ + start.texcoord, end.texcoord - start.texcoord}};
  }
  face_t front() const noexcept { return (*this)[0]; }
  face_t back() const noexcept { return (*this)[size() - 1]; }
  iterator begin() const noexcept { return {this, 0}; }
  iterator end() const noexcept { return {this, size()}; }

  // All faces' vertex indices, face after face; and their normal and
  // texture coordinate indices.
  std::span<const std::int32_t> all_vertex_indices() const noexcept {
    if (count_ == 0) return {};
    return {store_->vertex_pool.data() + vertex_base_, store_->ends[first_face_ + count_ - 1].vertex};
  }
  std::span<const std::int32_t> all_normal_indices() const noexcept {
    if (count_ == 0) return {};
    return {store_->normal_pool.data() + normal_base_, store_->ends[first_face_ + count_ - 1].normal};
  }
  std::span<const std::int32_t> all_texcoord_indices() const noexcept {
    if (count_ == 0) return {};
    return {store_->texcoord_pool.data() + texcoord_base_, store_->ends[first_face_ + count_ - 1].texcoord};
  }

 private:
  friend class object_list_t;
  const face_store_t* store_ = nullptr;
  std::size_t first_face_ = 0;
  std::size_t count_ = 0;
  // Where the chunk's entries start in the three lists.
  std::size_t vertex_base_ = 0, normal_base_ = 0, texcoord_base_ = 0;
};

// Every polyline of a tree, in the order read: one flat list of vertex
// indices and where each line starts in it. `bounds` holds one entry more
// than there are lines, the end of the last one, so that line k is
// [bounds[k], bounds[k + 1]) however many lines before it are given back.
// Lines are counted in 32 bits, which keeps a chunk's record small: a tree
// holds at most 2^32 - 1 of them.
struct line_store_t {
  support::bulk_vector<std::int32_t> vertex_pool;
  support::bulk_vector<std::size_t> bounds;  // empty until the first line
  [[nodiscard]] std::size_t line_count() const noexcept { return bounds.empty() ? 0 : bounds.size() - 1; }
};

// The polylines of one chunk, stored contiguously in the tree's line store.
// Each is its vertex indices as written (relative ones resolved, none
// checked), at least two of them.
class line_list_t {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::span<const std::int32_t>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::span<const std::int32_t>;
    iterator() = default;
    iterator(const line_list_t* list, std::size_t index) : list_(list), index_(index) {}
    reference operator*() const { return (*list_)[index_]; }
    reference operator[](difference_type n) const { return (*list_)[index_ + n]; }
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
    const line_list_t* list_ = nullptr;
    std::size_t index_ = 0;
  };

  [[nodiscard]] std::size_t size() const noexcept { return count_; }
  [[nodiscard]] bool empty() const noexcept { return count_ == 0; }
  std::span<const std::int32_t> operator[](std::size_t i) const noexcept {
    const std::size_t* bounds = store_->bounds.data() + first_line_ + i;
    return {store_->vertex_pool.data() + bounds[0], bounds[1] - bounds[0]};
  }
  iterator begin() const noexcept { return {this, 0}; }
  iterator end() const noexcept { return {this, size()}; }

  // All lines' vertex indices, line after line.
  std::span<const std::int32_t> all_vertex_indices() const noexcept {
    if (count_ == 0) return {};
    const std::size_t* bounds = store_->bounds.data() + first_line_;
    return {store_->vertex_pool.data() + bounds[0], bounds[count_] - bounds[0]};
  }

 private:
  friend class object_list_t;
  const line_store_t* store_ = nullptr;
  std::uint32_t first_line_ = 0;
  std::uint32_t count_ = 0;
};

// A run of records in one of the tree's arrays: an object's groups, a
// group's chunks.
template <class T>
class record_range_t {
 public:
  [[nodiscard]] std::size_t size() const noexcept { return count_; }
  [[nodiscard]] bool empty() const noexcept { return count_ == 0; }
  const T* begin() const noexcept { return store_->data() + first_; }
  const T* end() const noexcept { return begin() + count_; }
  const T& operator[](std::size_t i) const noexcept { return begin()[i]; }
  const T& front() const noexcept { return begin()[0]; }
  const T& back() const noexcept { return begin()[count_ - 1]; }

 private:
  friend class object_list_t;
  const support::bulk_vector<T>* store_ = nullptr;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

// A run of consecutive faces and lines of one group that share a material
// name and a smoothing group. A new chunk starts only when "usemtl" or "s"
// follows faces or lines, or with a new group or object, so neighbours may
// carry equal values and only a group's last chunk can be empty.
struct chunk_t {
  std::string_view material = "null_material";  // "usemtl"
  std::int32_t smoothing_group = -1;             // "s"; -1 (all bits set) means none
  face_list_t faces;                             // "f"
  line_list_t lines;                             // "l": each polyline's vertex indices, in file order
};

struct group_t {
  std::string_view name;  // "g"
  record_range_t<chunk_t> chunks;
};

struct object_t {
  std::string_view name;  // "o"
  record_range_t<group_t> groups;
};

using vec3_list_t = support::bulk_vector<vec3_t>;
using vec2_list_t = support::bulk_vector<vec2_t>;

// The tree of objects, groups, chunks, faces and lines, and the storage
// behind it.
// Read like a vector of objects; the reader builds it, always at its end:
// the last chunk of the last group of the last object. Moving it keeps every
// view valid; it is not copied.
class object_list_t {
 public:
  object_list_t();
  ~object_list_t();
  object_list_t(object_list_t&&) noexcept;
  object_list_t& operator=(object_list_t&&) noexcept;
  object_list_t(const object_list_t&) = delete;
  object_list_t& operator=(const object_list_t&) = delete;

  [[nodiscard]] std::size_t size() const noexcept;
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  const object_t* begin() const noexcept;
  const object_t* end() const noexcept { return begin() + size(); }
  const object_t& operator[](std::size_t i) const noexcept { return begin()[i]; }
  const object_t& back() const noexcept { return begin()[size() - 1]; }
  // All faces of the tree.
  [[nodiscard]] std::size_t face_count() const noexcept;

  // Building. Names are copied into the tree's own storage.
  void add_object(std::string_view name);
  // A group of the last object ("default_object" when there is none).
  void add_group(std::string_view name);
  // A chunk of the last group; there must be one.
  void add_chunk(std::string_view material, std::int32_t smoothing_group);
  // The chunk that receives the next face, line, "usemtl" or "s" line: the last
  // chunk of the last group of the last object, creating "default_object",
  // "default_group" and a fresh chunk where one is missing. A fresh chunk
  // takes the material and smoothing group in force: OBJ is a state machine,
  // and exporters write "usemtl" only when the material changes, so it stays
  // in force across "g" and "o" lines.
  void ensure_chunk(std::string_view material, std::int32_t smoothing_group);
  // The last chunk, which ensure_chunk or add_chunk made.
  [[nodiscard]] bool last_chunk_has_faces_or_lines() const noexcept;
  void set_last_chunk_material(std::string_view material) noexcept;
  void set_last_chunk_smoothing_group(std::int32_t smoothing_group) noexcept;
  // A name kept in the tree's storage; the same text gives the same view.
  std::string_view keep_material_name(std::string_view name);

  // A face of the last chunk, written in place: at most `max_entries`
  // entries of each kind through the window, then closed. Closing throws
  // std::length_error when the chunk would pass its 2^32 - 1 entries.
  struct append_window_t {
    std::int32_t* vertex;
    std::int32_t* normal;
    std::int32_t* texcoord;
  };
  // Inline: the reader calls them for every face.
  append_window_t open_face(std::size_t max_entries) {
    face_store_t& faces = storage_->faces;
    faces.vertex_pool.make_room(max_entries);
    faces.normal_pool.make_room(max_entries);
    faces.texcoord_pool.make_room(max_entries);
    faces.ends.make_room(1);
    return {faces.vertex_pool.spare(), faces.normal_pool.spare(), faces.texcoord_pool.spare()};
  }
  void close_face(const append_window_t& end) {
    face_store_t& faces = storage_->faces;
    face_list_t& chunk = storage_->chunks.back().faces;
    const auto vertex = static_cast<std::size_t>(end.vertex - faces.vertex_pool.data());
    const auto normal = static_cast<std::size_t>(end.normal - faces.normal_pool.data());
    const auto texcoord = static_cast<std::size_t>(end.texcoord - faces.texcoord_pool.data());
    constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max();
    if (vertex - chunk.vertex_base_ > limit || normal - chunk.normal_base_ > limit ||
        texcoord - chunk.texcoord_base_ > limit) [[unlikely]]
      throw_too_many_corners();
    faces.vertex_pool.commit_size(vertex);
    faces.normal_pool.commit_size(normal);
    faces.texcoord_pool.commit_size(texcoord);
    faces.ends.push_back({static_cast<std::uint32_t>(vertex - chunk.vertex_base_),
                          static_cast<std::uint32_t>(normal - chunk.normal_base_),
                          static_cast<std::uint32_t>(texcoord - chunk.texcoord_base_)});
    ++chunk.count_;
  }
  // A copy of `face`, as the last chunk's next face.
  void push_face(const face_t& face);

  // A line written in place, as a face is: at most `max_entries` vertex
  // indices from the pointer returned, then closed with the end of what was
  // written, which makes it the last chunk's next line. Nothing is kept of
  // a window that is not closed, and the window may be opened before the
  // last chunk is made. Opening throws std::length_error when the tree
  // holds 2^32 - 1 lines already; closing cannot throw.
  std::int32_t* open_line(std::size_t max_entries) {
    if (storage_ == nullptr) storage_ = std::make_unique<storage_t>();
    line_store_t& lines = storage_->lines;
    if (lines.bounds.size() > std::numeric_limits<std::uint32_t>::max()) [[unlikely]]
      throw_too_many_lines();
    lines.vertex_pool.make_room(max_entries);
    lines.bounds.make_room(2);
    return lines.vertex_pool.spare();
  }
  void close_line(const std::int32_t* end) noexcept {
    line_store_t& lines = storage_->lines;
    const auto size = static_cast<std::size_t>(end - lines.vertex_pool.data());
    lines.vertex_pool.commit_size(size);
    if (lines.bounds.empty()) lines.bounds.push_back(0);
    lines.bounds.push_back(size);
    ++storage_->chunks.back().lines.count_;
  }

  void clear() noexcept;
  // Gives back the spare capacity of the arrays once reading is done.
  void shrink_to_fit();

  // For a consumer that reads the tree once, in order, as the model is
  // built: gives back the memory of every group up to and including
  // `group` of `object` (its record, chunks, faces, lines and name), and of the
  // objects before `object`. What was given back must not be read again
  // (it reads as zeros, or not at all); the records of `object` and later
  // ones, the material names and size() stay. Each call names a group
  // after the last call's.
  void discard_through(const object_t& object, const group_t& group) noexcept;

 private:
  // Names, copied into blocks that never move: views of them stay valid.
  class name_store_t {
   public:
    std::string_view keep(std::string_view text);
    void clear() noexcept;
    // Frees the blocks made before the one that holds `name`, if a block
    // holds it.
    void discard_before(std::string_view name) noexcept;

   private:
    static constexpr std::size_t block_size = 64 * 1024;
    struct block_t {
      std::unique_ptr<char[]> text;
      std::size_t size;
    };
    std::vector<block_t> blocks_;
    std::size_t discarded_ = 0;  // blocks_ before this one are freed
    char* next_ = nullptr;
    std::size_t left_ = 0;
  };
  // How far discard_through has given memory back, in each array.
  struct discarded_t {
    std::size_t objects = 0, groups = 0, chunks = 0, faces = 0, vertex = 0, normal = 0, texcoord = 0;
    std::size_t lines = 0, line_vertex = 0;
  };
  struct storage_t {
    support::bulk_vector<object_t> objects;
    support::bulk_vector<group_t> groups;
    support::bulk_vector<chunk_t> chunks;
    face_store_t faces;
    line_store_t lines;
    name_store_t names;           // of objects and groups
    name_store_t material_names;  // "usemtl" names, kept whole while the tree lasts
    std::unordered_set<std::string_view> material_name_set;  // views into material_names
    discarded_t discarded;
  };
  [[noreturn]] static void throw_too_many_corners();
  [[noreturn]] static void throw_too_many_lines();

  std::unique_ptr<storage_t> storage_;
};

// One OBJ file as read: the three lists of vertex data, the tree of objects,
// and the records of the material libraries it names.
struct scene_t {
  vec3_list_t vertices;  // "v"
  vec3_list_t normals;   // "vn"
  vec2_list_t texcoords; // "vt"
  object_list_t objects;
  material_list_t materials;  // every "newmtl" of every library, in order
};

// Gives a scene's memory back while a consumer reads its groups once, in
// order, as a model is built from them: the records, faces, lines and names
// of the groups done (object_list_t::discard_through), and the vertices,
// normals and texture coordinates that no group still to come names. The
// consumer calls group_done for every group, in order, and reads nothing of
// a group done again, nor any vertex data but what the faces and lines of
// later groups name.
class scene_release_t {
 public:
  // One pass over the faces and lines, noting where each stretch of the
  // vertex lists is used last.
  explicit scene_release_t(scene_t& scene);
  void group_done(const object_t& object, const group_t& group) noexcept;

 private:
  // One vertex list, in spans of span_size entries: a span is given back
  // once the last group naming an entry in it is done. A group is taken to
  // name every entry between its smallest and largest index, which for the
  // usual file, whose groups name vertices written near them, is the same.
  class list_release_t {
   public:
    static constexpr std::size_t span_size = 4096;
    explicit list_release_t(std::size_t entries);
    // Called for the groups from the last to the first.
    void used_by(std::size_t group, std::span<const std::int32_t> indices);
    template <class List>
    void release(List& list, std::size_t groups_done) noexcept {
      while (released_spans_ < last_use_.size() && last_use_[released_spans_] <= groups_done) ++released_spans_;
      const std::size_t end = std::min(released_spans_ * span_size, entries_);
      if (end > released_) released_ = list.discard(released_, end);
    }

   private:
    std::size_t entries_;
    std::vector<std::size_t> last_use_;  // per span: the last group naming it, + 1; 0 for none
    std::vector<std::size_t> next_free_;  // while noting: the first span from here not yet noted
    std::size_t released_spans_ = 0, released_ = 0;
  };

  scene_t& scene_;
  list_release_t vertices_, normals_, texcoords_;
  std::size_t groups_done_ = 0;
};

// Empties the four containers the OBJ reader fills; the material list is not
// among them.
void clear_scene(scene_t& scene);

}  // namespace objlib

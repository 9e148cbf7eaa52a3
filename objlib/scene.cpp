/*
 * Keeps a scene's objects, groups, chunks, faces and lines in flat arrays, in the order they are
 * added, and later gives their memory back group by group. A record names its children by a start
 * and a count in the next array, so children can join the newest record only, and ensure_chunk
 * creates missing levels from the top down. Names are copied into blocks that stay put, and
 * records hold views of them. Once the scene is full, scene_release_t notes the last group to use
 * each span of vertices, normals and texcoords; group_done, called in scene order, then works
 * through those notes.
 */
#include "objlib/scene.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace objlib {

// Copies the text and returns a view of the copy. The characters sit in heap blocks of their own,
// so the view stays valid while `blocks_` grows, until clear or discard_before frees its block.
std::string_view object_list_t::name_store_t::keep(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > block_size / 4) {
    // A long name gets a block of its own, and the next names a new one, so
    // that the blocks hold the names in the order kept (discard_before).
    left_ = 0;
    blocks_.push_back({std::make_unique<char[]>(text.size()), text.size()});
    std::memcpy(blocks_.back().text.get(), text.data(), text.size());
    return {blocks_.back().text.get(), text.size()};
  }
  // Names that get here are at most a quarter of a block long, so the tail given up when one does
  // not fit is shorter than that.
  if (text.size() > left_) {
    blocks_.push_back({std::make_unique<char[]>(block_size), block_size});
    next_ = blocks_.back().text.get();
    left_ = block_size;
  }
  std::memcpy(next_, text.data(), text.size());
  const std::string_view kept(next_, text.size());
  next_ += text.size();
  left_ -= text.size();
  return kept;
}

// Frees the blocks ahead of the one that holds `name`. Their entries stay in `blocks_` without
// text, and `discarded_` marks where the next search starts. This relies on names being finished
// with in the order they were kept.
void object_list_t::name_store_t::discard_before(std::string_view name) noexcept {
  const auto holds = [&](const block_t& block) {
    // Compared as integers, because the order of pointers into different blocks is unspecified.
    const auto at = reinterpret_cast<std::uintptr_t>(name.data());
    const auto start = reinterpret_cast<std::uintptr_t>(block.text.get());
    return at >= start && at - start < block.size;
  };
  if (name.empty()) return;
  std::size_t holder = discarded_;
  while (holder < blocks_.size() && !holds(blocks_[holder])) ++holder;
  if (holder == blocks_.size()) return;  // a name that the store does not hold
  for (; discarded_ < holder; ++discarded_) blocks_[discarded_].text.reset();
}

void object_list_t::name_store_t::clear() noexcept {
  blocks_.clear();
  discarded_ = 0;
  next_ = nullptr;
  left_ = 0;
}

void object_list_t::throw_too_many_corners() {
  throw std::length_error("too many face corners in one material run");
}

void object_list_t::throw_too_many_lines() { throw std::length_error("too many lines in one file"); }

// The storage lives on the heap because records point into it: moving the list hands over the
// storage, and those pointers stay right.
object_list_t::object_list_t() : storage_(std::make_unique<storage_t>()) {}
object_list_t::~object_list_t() = default;
object_list_t::object_list_t(object_list_t&& other) noexcept
    : storage_(std::exchange(other.storage_, nullptr)) {}
// Moving a list onto itself keeps its contents: exchange takes the storage out and the assignment
// puts it back.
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

// Starts an object whose group range is empty and begins at the present end of the group array.
// Groups added before the next object fall into that range. A moved-from list gets new storage
// here.
void object_list_t::add_object(std::string_view name) {
  if (storage_ == nullptr) storage_ = std::make_unique<storage_t>();
  object_t object;
  // The default name is a view of the literal, which outlives the store and takes no room in it.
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

// Needs a group to exist, as ensure_chunk sees to. `material` is stored as a view, so its
// characters must outlive the chunk; keep_material_name gives such a view.
void object_list_t::add_chunk(std::string_view material, std::int32_t smoothing_group) {
  storage_t& s = *storage_;
  chunk_t chunk;
  chunk.material = material;
  chunk.smoothing_group = smoothing_group;
  chunk.faces.store_ = &s.faces;
  chunk.faces.first_face_ = s.faces.ends.size();
  // The three bases are where the chunk's indices start in the pools. The face ends count from
  // these bases, not from the start of the pool.
  chunk.faces.vertex_base_ = s.faces.vertex_pool.size();
  chunk.faces.normal_base_ = s.faces.normal_pool.size();
  chunk.faces.texcoord_base_ = s.faces.texcoord_pool.size();
  chunk.lines.store_ = &s.lines;
  chunk.lines.first_line_ = static_cast<std::uint32_t>(s.lines.line_count());
  s.chunks.make_room(1);
  ++s.groups.back().chunks.count_;
  s.chunks.push_back(chunk);
}

// The arguments matter only when the newest group has no chunk yet; an existing chunk keeps its
// material and smoothing group.
void object_list_t::ensure_chunk(std::string_view material, std::int32_t smoothing_group) {
  if (empty()) add_object("default_object");
  if (storage_->objects.back().groups.empty()) add_group("default_group");
  if (storage_->groups.back().chunks.empty()) add_chunk(material, smoothing_group);
}

// Needs at least one chunk. While this is false, the chunk's material or smoothing group can be
// changed without altering any face or line already added.
bool object_list_t::last_chunk_has_faces_or_lines() const noexcept {
  const chunk_t& chunk = storage_->chunks.back();
  return !chunk.faces.empty() || !chunk.lines.empty();
}

void object_list_t::set_last_chunk_material(std::string_view material) noexcept {
  storage_->chunks.back().material = material;
}

void object_list_t::set_last_chunk_smoothing_group(std::int32_t smoothing_group) noexcept {
  storage_->chunks.back().smoothing_group = smoothing_group;
}

// Equal names share one copy. Material names have a store apart from `names`, which
// discard_through leaves alone, because a later chunk may use a name first kept for an early one.
std::string_view object_list_t::keep_material_name(std::string_view name) {
  if (name == "null_material") return "null_material";
  if (storage_ == nullptr) storage_ = std::make_unique<storage_t>();
  if (const auto found = storage_->material_name_set.find(name); found != storage_->material_name_set.end())
    return *found;
  const std::string_view kept = storage_->material_names.keep(name);
  // The set holds the view of the kept copy, not the caller's text, which may not last.
  storage_->material_name_set.insert(kept);
  return kept;
}

void object_list_t::push_face(const face_t& face) {
  // One size serves the three lists: a face with 4 vertices, 4 texcoords and no normals asks for
  // room for 4.
  const std::size_t most =
      std::max({face.vertex_indices.size(), face.normal_indices.size(), face.texcoord_indices.size()});
  append_window_t window = open_face(most);
  // `to` is a reference, so the window handed to close_face points just past the last index
  // written in each list.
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
  s.lines.vertex_pool.clear();
  s.lines.bounds.clear();
  // The set goes before the store, since its views point at the store's characters.
  s.material_name_set.clear();
  s.material_names.clear();
  s.names.clear();
  // With the old marks left in place, discarding in a refilled list would skip whatever lies
  // before them.
  s.discarded = {};
}

// Records find their children by store and position, not by address, so they still hold if an
// array moves. Name blocks are left as they are because views point into them.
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
  s.lines.vertex_pool.shrink_to_fit();
  s.lines.bounds.shrink_to_fit();
}

// Both references must be elements of this list's own arrays, since their positions come from
// pointer subtraction. Groups must be passed in scene order. On return the record of `group`
// counts as discarded and must not be read.
void object_list_t::discard_through(const object_t& object, const group_t& group) noexcept {
  storage_t& s = *storage_;
  discarded_t& done = s.discarded;
  const auto discard = [](auto& array, std::size_t& from, std::size_t to) {
    // The array's answer, not `to`, becomes the next starting point.
    if (to > from) from = array.discard(from, to);
  };
  // Where the next group's records and entries start.
  const auto objects = static_cast<std::size_t>(&object - s.objects.data());
  // The group itself is included, hence the 1, while the object's record is kept because its later
  // groups still need it.
  const auto groups = static_cast<std::size_t>(&group - s.groups.data()) + 1;
  const std::size_t chunks = group.chunks.first_ + group.chunks.count_;
  std::size_t faces = done.faces, vertex = done.vertex, normal = done.normal, texcoord = done.texcoord;
  std::size_t lines = done.lines, line_vertex = done.line_vertex;
  if (chunks > 0) {
    const face_list_t& last = s.chunks[chunks - 1].faces;
    // A chunk without faces has no entry in `ends`; a zero end leaves its bases as the position
    // where the next chunk's indices start.
    const face_store_t::ends_t end = last.count_ == 0 ? face_store_t::ends_t{} : s.faces.ends[last.first_face_ + last.count_ - 1];
    faces = last.first_face_ + last.count_;
    // With a base of 12 and two triangles, the last end is 6, so the next chunk's vertex indices
    // start at 18.
    vertex = last.vertex_base_ + end.vertex;
    normal = last.normal_base_ + end.normal;
    texcoord = last.texcoord_base_ + end.texcoord;
    // The bound after the group's last line is the next line's start: it
    // lies past what is discarded, so it can still be read.
    const line_list_t& last_lines = s.chunks[chunks - 1].lines;
    lines = std::size_t{last_lines.first_line_} + last_lines.count_;
    if (lines > 0) line_vertex = s.lines.bounds[lines];
  }
  // Discarding starts only after the positions are worked out, since they are read from records
  // that go here.
  discard(s.objects, done.objects, objects);
  discard(s.groups, done.groups, groups);
  discard(s.chunks, done.chunks, chunks);
  discard(s.faces.ends, done.faces, faces);
  discard(s.faces.vertex_pool, done.vertex, vertex);
  discard(s.faces.normal_pool, done.normal, normal);
  discard(s.faces.texcoord_pool, done.texcoord, texcoord);
  discard(s.lines.bounds, done.lines, lines);
  discard(s.lines.vertex_pool, done.line_vertex, line_vertex);
  // The next name to be read: the next group's, or the next object's,
  // which the store holds before that object's groups.
  if (groups < object.groups.first_ + object.groups.count_) {
    s.names.discard_before(s.groups[groups].name);
  } else if (objects + 1 < s.objects.size()) {
    // After the scene's last group neither branch applies, and the remaining name blocks stay
    // until clear.
    s.names.discard_before(s.objects[objects + 1].name);
  }
}

// The span count is rounded up, so a partly filled last span has its own entry. A last use of 0
// means that no group was noted. `next_free_` has one extra slot, which points to itself and stops
// a search that runs past the last span.
scene_release_t::list_release_t::list_release_t(std::size_t entries)
    : entries_(entries),
      last_use_((entries + span_size - 1) / span_size, 0),
      next_free_(last_use_.size() + 1) {
  for (std::size_t k = 0; k < next_free_.size(); ++k) next_free_[k] = k;
}

// Must be called with group numbers that never increase, because the first group noted for a span
// stays.
void scene_release_t::list_release_t::used_by(std::size_t group, std::span<const std::int32_t> indices) {
  if (indices.empty() || entries_ == 0) return;
  // One pass the compiler can vectorise; indices outside the list only
  // widen the stretch, which keeps memory longer but never frees too soon.
  std::int32_t low = indices[0], high = indices[0];
  for (const std::int32_t index : indices) {
    low = index < low ? index : low;
    high = index > high ? index : high;
  }
  if (high < 1 || static_cast<std::size_t>(low) > entries_) return;
  const std::size_t first = low < 1 ? 0 : (static_cast<std::size_t>(low) - 1) / span_size;
  // Indices count from 1, so index `span_size` is still in span 0 and the next one in span 1. The
  // cap at `entries_` keeps `last` inside the table.
  const std::size_t last = (std::min<std::size_t>(static_cast<std::size_t>(high), entries_) - 1) / span_size;
  // Groups come from the last one: a span noted once has its last user.
  // next_free_ skips noted spans (a union-find with path halving), so that
  // every span is noted once however the stretches overlap.
  const auto find = [&](std::size_t k) {
    while (next_free_[k] != k) {
      next_free_[k] = next_free_[next_free_[k]];
      k = next_free_[k];
    }
    return k;
  };
  // If span 2 is already noted and the stretch is 1 to 3, span 1 is noted, the search from 2 lands
  // on 3, and the search from 4 ends the loop.
  for (std::size_t k = find(first); k <= last; k = find(k + 1)) {
    // Stored as a count of finished groups: group 0 gives 1, the value of `groups_done_` once that
    // group is done.
    last_use_[k] = group + 1;
    next_free_[k] = k + 1;
  }
}

// Reads the index lists of the whole tree, so the scene must be complete and nothing discarded
// yet.
scene_release_t::scene_release_t(scene_t& scene)
    : scene_(scene),
      vertices_(scene.vertices.size()),
      normals_(scene.normals.size()),
      texcoords_(scene.texcoords.size()) {
  std::size_t group = 0;
  // Groups are numbered across the whole scene. Objects with 2 and 3 groups make 5, and counting
  // down gives the last group 4 and the first 0.
  for (const object_t& object : scene.objects) group += object.groups.size();
  for (std::size_t o = scene.objects.size(); o-- > 0;) {
    const record_range_t<group_t>& groups = scene.objects[o].groups;
    for (std::size_t g = groups.size(); g-- > 0;) {
      --group;
      for (const chunk_t& chunk : groups[g].chunks) {
        vertices_.used_by(group, chunk.faces.all_vertex_indices());
        // Lines use vertices too; without this, vertices that only lines refer to would have no
        // user noted.
        vertices_.used_by(group, chunk.lines.all_vertex_indices());
        normals_.used_by(group, chunk.faces.all_normal_indices());
        texcoords_.used_by(group, chunk.faces.all_texcoord_indices());
      }
    }
  }
}

// Call it once per group, in scene order: the counter stands for the group's number plus one, and
// a skipped or swapped group would put it out of step with the noted last uses.
void scene_release_t::group_done(const object_t& object, const group_t& group) noexcept {
  ++groups_done_;
  scene_.objects.discard_through(object, group);
  vertices_.release(scene_.vertices, groups_done_);
  normals_.release(scene_.normals, groups_done_);
  texcoords_.release(scene_.texcoords, groups_done_);
}

// Leaves the scene's materials alone.
void clear_scene(scene_t& scene) {
  scene.vertices.clear();
  scene.normals.clear();
  scene.texcoords.clear();
  scene.objects.clear();
}

}  // namespace objlib

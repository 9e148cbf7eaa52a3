#pragma once
// The state between SUInitialize and SUTerminate: every object the API has
// made, and the handles that name them.

#include <bit>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "sketchup/image.hpp"
#include "sketchup/model.hpp"
#include "sketchup/ticket_index.hpp"

namespace sketchup {

// Makes room for one more element, doubling: push_back after it cannot
// throw. (reserve(size() + 1) would reallocate on every call.) It starts
// at one, for lists that are often short.
template <class Vector>
void make_room_for_one(Vector& items) {
  if (items.size() == items.capacity()) items.reserve(items.capacity() == 0 ? 1 : 2 * items.capacity());
}

// What a handle names; stored in the handle itself.
enum class kind : std::uint8_t { model = 1, entities, group, geometry_input, loop_input, material, texture };

// Defined only for the kinds of objects that handles name.
template <class T> struct kind_for;
template <> struct kind_for<model> { static constexpr kind value = kind::model; };
template <> struct kind_for<entities> { static constexpr kind value = kind::entities; };
template <> struct kind_for<group> { static constexpr kind value = kind::group; };
template <> struct kind_for<geometry_input> { static constexpr kind value = kind::geometry_input; };
template <> struct kind_for<loop_input> { static constexpr kind value = kind::loop_input; };
template <> struct kind_for<material> { static constexpr kind value = kind::material; };
template <> struct kind_for<texture> { static constexpr kind value = kind::texture; };
template <class T> inline constexpr kind kind_of = kind_for<T>::value;

// Hands out handles and answers which live object a handle names. A handle
// packs the kind, a slot number and a generation, new for every handle the
// process hands out (it comes round again only after 2^32 handles): a handle
// whose object is gone, from an earlier session, or of another kind names
// nothing, and a look-up is an array access, not a search. Where a pointer
// has only 32 bits, the handle is the generation alone (a ticket), the slot
// keeps the kind, and a small table finds the slot: the same answers, for
// one more probe per look-up.
class registry {
 public:
  // A new handle for `object`; the strong guarantee holds.
  void* add(kind what, void* object);
  // Forgets a handle that add returned. Never throws.
  void remove(void* handle) noexcept;
  // Ends a handle but keeps its slot for renew(): for objects that are
  // reused, such as loops, which would otherwise churn the free list.
  void retire(void* handle) noexcept;
  // A new handle for the object of a retired handle, in the same slot.
  void* renew(void* retired) noexcept;
  // The live object of that kind that the handle names, or null. Inline:
  // every call of the API makes one or more look-ups.
  [[nodiscard]] void* find(const void* handle, kind what) const noexcept {
    if constexpr (!packed_handles) {
      const auto ticket = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
      const std::uint32_t index = tickets_.find(ticket);
      if (index == ticket_index::none) return nullptr;
      const slot& entry = slots_[index];
      return entry.generation == ticket && entry.what == what ? entry.object : nullptr;
    }
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
    if ((bits & ((std::uint64_t{1} << kind_bits) - 1)) != static_cast<std::uint64_t>(what)) return nullptr;
    const std::size_t index = (bits >> kind_bits) & (max_slots - 1);
    if (index >= slots_.size()) return nullptr;
    // Generations are never 0 in a handle and not shared between handles,
    // so a match also means the slot is live and holds the kind the handle
    // says.
    const slot& entry = slots_[index];
    if (entry.generation != static_cast<std::uint32_t>(bits >> 32)) return nullptr;
    return entry.object;
  }

  template <class T>
  [[nodiscard]] T* find(const void* handle) const noexcept {
    return static_cast<T*>(find(handle, kind_of<T>));
  }

 private:
  static constexpr bool packed_handles = sizeof(void*) >= 8;
  // Handle layout: kind in bits 0-2, slot in bits 3-31, generation in bits 32-63.
  static constexpr std::uint64_t kind_bits = 3;
  static constexpr std::uint64_t slot_bits = 29;
  static constexpr std::uint64_t max_slots = std::uint64_t{1} << slot_bits;

  struct slot {
    std::uint32_t generation = 0;  // 0: free or retired
    kind what{};                   // read only where handles are tickets
    void* object = nullptr;
  };
  // Grown without copies (support::bulk_vector): a session of millions of
  // groups holds millions of handles.
  support::bulk_vector<slot> slots_;
  support::bulk_vector<std::uint32_t> free_;  // capacity kept at slots_.size(): remove never allocates
  ticket_index tickets_;                      // used only where handles are tickets
};

// The texture pairs that one call gave one side of a face, kept so that the
// call for the other side, which importers make with the same input, can
// take the checked and stored result instead of doing it all again. One per
// session: the two calls come one after the other. Handles are never reused,
// so a kept handle cannot come to name another input.
struct side_given_t {
  const void* input = nullptr;  // the geometry input's handle; null: nothing kept
  std::size_t face = 0;
  side_t side = front_side;
  std::size_t count = 0;
  double uv[4][2] = {};
  std::size_t vertex_indices[4] = {};

  // Whether `given`, for side `this_side` of face f of that input, repeats
  // what the other side of the same face was given last.
  [[nodiscard]] bool same_pairs(const void* handle, std::size_t f, side_t this_side,
                                const su_material_input_t& given) const noexcept {
    if (input != handle || face != f || side == this_side || count != given.num_uv_coords) return false;
    // Bit for bit, as memcmp would, without a call for a few words.
    for (std::size_t k = 0; k < count; ++k) {
      if (std::bit_cast<std::uint64_t>(uv[k][0]) != std::bit_cast<std::uint64_t>(given.uv_coords[k][0]) ||
          std::bit_cast<std::uint64_t>(uv[k][1]) != std::bit_cast<std::uint64_t>(given.uv_coords[k][1]) ||
          vertex_indices[k] != given.vertex_indices[k]) {
        return false;
      }
    }
    return true;
  }
};

// Makes a session's groups, in blocks of many: a model of a million groups
// costs no allocation per group. A group given back is made new in its place
// and handed out again.
class group_pool {
 public:
  group_pool() = default;
  group_pool(const group_pool&) = delete;
  group_pool& operator=(const group_pool&) = delete;

  // A new group; the strong guarantee holds.
  group* make() {
    if (!spare_.empty()) {
      group* reused = spare_.back();
      spare_.pop_back();
      return reused;
    }
    if (used_in_last_ == block_groups) {
      make_room_for_one(blocks_);
      blocks_.push_back(std::make_unique<group[]>(block_groups));
      used_in_last_ = 0;
    }
    return &blocks_.back()[used_in_last_++];
  }
  // A group that nothing names any more. Never throws: where the spare list
  // cannot grow, the group stays unused until the session ends.
  void give_back(group* done) noexcept {
    std::destroy_at(done);
    std::construct_at(done);
    try {
      spare_.push_back(done);
    } catch (...) {
    }
  }

 private:
  static constexpr std::size_t block_groups = 1024;
  std::vector<std::unique_ptr<group[]>> blocks_;
  std::size_t used_in_last_ = block_groups;
  std::vector<group*> spare_;
};

struct session {
  registry handles;
  side_given_t last_given;
  std::vector<std::unique_ptr<model>> models;
  group_pool groups;  // every group; entities only link them
  // Groups not (yet) in any entities.
  std::vector<group*> loose_groups;
  std::vector<std::unique_ptr<geometry_input>> inputs;
  std::vector<geometry_input*> spare_inputs;  // released, for reuse; capacity kept at inputs.size()
  // The block that small fills are copied into (see fill_part); a new one
  // starts when it is full. Freed once no part and no session holds it.
  std::shared_ptr<face_block> small_parts;
  std::vector<std::unique_ptr<loop_input>> loops;
  std::vector<loop_input*> spare_loops;  // capacity kept at loops.size()
  std::vector<std::unique_ptr<material>> materials;  // creation order
  std::vector<std::unique_ptr<texture>> textures;
  image_cache images;  // the image files read in this session

  session() = default;
  session(const session&) = delete;
  session& operator=(const session&) = delete;

  // Forgets the handles of the entities and of every group inside them, at
  // every depth, and gives those groups back to the pool.
  void release_contents(entities& contents) noexcept;

  // A loop that an input took over goes back to the pool: its handle dies,
  // its storage and its handle's slot are reused.
  void give_back(loop_input& loop) noexcept {
    handles.retire(loop.handle);
    loop.retired_handle = loop.handle;
    loop.handle = nullptr;
    loop.clear();
    spare_loops.push_back(&loop);
  }
};

}  // namespace sketchup

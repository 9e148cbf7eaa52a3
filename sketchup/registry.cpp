// The handle registry of a session: handles that name one live object of one
// kind each, and never name another once that object is gone.

#include <algorithm>
#include <new>

#include "sketchup/session.hpp"

namespace sketchup {

namespace {

// Process-wide, so that no two sessions hand out the same handle.
std::uint32_t next_generation = 0;

// The next generation that is neither 0 nor, where handles are tickets, a
// ticket still live after the count came round.
std::uint32_t new_generation(const ticket_index& live) noexcept {
  do {
    if (++next_generation == 0) ++next_generation;
  } while (sizeof(void*) < 8 && live.find(next_generation) != ticket_index::none);
  return next_generation;
}

}  // namespace

void* registry::add(kind what, void* object) {
  if (free_.empty()) {
    if (slots_.size() >= max_slots) throw std::bad_alloc();
    // free_ must be able to hold every slot, for remove() not to allocate.
    if (free_.capacity() < slots_.size() + 1) free_.make_room(slots_.size() + 1);
    slots_.push_back(slot{});
    free_.push_back(static_cast<std::uint32_t>(slots_.size() - 1));
  }
  if constexpr (!packed_handles) tickets_.make_room();
  const std::uint32_t index = free_.back();
  free_.pop_back();
  new_generation(tickets_);
  slots_[index] = {next_generation, what, object};
  if constexpr (!packed_handles) {
    tickets_.insert(next_generation, index);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(next_generation));
  }
  const std::uint64_t bits = (std::uint64_t{next_generation} << 32) | (std::uint64_t{index} << kind_bits) |
                             static_cast<std::uint64_t>(what);
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(bits));
}

void registry::remove(void* handle) noexcept {
  if constexpr (!packed_handles) {
    const auto ticket = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
    const std::uint32_t index = tickets_.find(ticket);
    tickets_.erase(ticket);
    slots_[index] = slot{};
    free_.push_back(index);
    return;
  }
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
  const auto index = static_cast<std::uint32_t>((bits >> kind_bits) & (max_slots - 1));
  slots_[index] = slot{};
  free_.push_back(index);
}

void registry::retire(void* handle) noexcept {
  if constexpr (!packed_handles) {
    // The ticket stays in the table until renew, for it to find the slot.
    slots_[tickets_.find(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle)))].generation = 0;
    return;
  }
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
  slots_[(bits >> kind_bits) & (max_slots - 1)].generation = 0;
}

void* registry::renew(void* retired) noexcept {
  if constexpr (!packed_handles) {
    const auto ticket = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(retired));
    const std::uint32_t index = tickets_.find(ticket);
    tickets_.erase(ticket);
    new_generation(tickets_);
    slots_[index].generation = next_generation;
    tickets_.insert(next_generation, index);  // in the room the erase left
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(next_generation));
  }
  const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(retired));
  const std::uint64_t index = (bits >> kind_bits) & (max_slots - 1);
  if (++next_generation == 0) ++next_generation;
  slots_[index].generation = next_generation;
  const std::uint64_t renewed = (std::uint64_t{next_generation} << 32) | (bits & 0xffffffffu);
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(renewed));
}

void session::release_contents(entities& contents) noexcept {
  handles.remove(contents.handle);
  for (group_list::iterator it = contents.groups.begin(); it != contents.groups.end();) {
    group* child = *it++;  // before the group is made new, which unlinks it
    handles.remove(child->handle);
    release_contents(child->contents);
    groups.give_back(child);
  }
  contents.groups = group_list{};
}

}  // namespace sketchup

#pragma once
// Where handles cannot hold 64 bits (32-bit builds), a handle is a 32-bit
// ticket, and this table finds the slot that a live ticket stands for.

#include <cstddef>
#include <cstdint>
#include <new>

#include "support/bulk_vector.hpp"

namespace sketchup {

// Tickets (never 0) to slot numbers: open addressing with linear probing, at
// most half full, so a look-up reads one or two entries.
class ticket_index {
 public:
  static constexpr std::uint32_t none = ~std::uint32_t{0};

  // After it, one insert cannot throw.
  void make_room() {
    if ((count_ + 1) * 2 <= table_.size()) return;
    support::bulk_vector<entry> old;
    old.swap(table_);
    try {
      table_.resize(old.empty() ? 64 : old.size() * 2);
    } catch (...) {
      table_.swap(old);
      throw;
    }
    count_ = 0;
    for (const entry& item : old)
      if (item.ticket != 0) insert(item.ticket, item.slot);
  }
  // Needs make_room() first, unless a ticket was erased since.
  void insert(std::uint32_t ticket, std::uint32_t slot) noexcept {
    std::size_t at = home(ticket);
    while (table_[at].ticket != 0) at = (at + 1) & (table_.size() - 1);
    table_[at] = {ticket, slot};
    ++count_;
  }
  [[nodiscard]] std::uint32_t find(std::uint32_t ticket) const noexcept {
    if (ticket == 0 || table_.empty()) return none;
    for (std::size_t at = home(ticket);; at = (at + 1) & (table_.size() - 1)) {
      if (table_[at].ticket == ticket) return table_[at].slot;
      if (table_[at].ticket == 0) return none;
    }
  }
  void erase(std::uint32_t ticket) noexcept {
    if (ticket == 0 || table_.empty()) return;
    std::size_t at = home(ticket);
    while (table_[at].ticket != ticket) {
      if (table_[at].ticket == 0) return;
      at = (at + 1) & (table_.size() - 1);
    }
    // Backward shift: the entries after it that probed past it move up.
    const std::size_t mask = table_.size() - 1;
    for (std::size_t next = (at + 1) & mask; table_[next].ticket != 0; next = (next + 1) & mask) {
      const std::size_t wanted = home(table_[next].ticket);
      if (((next - wanted) & mask) >= ((next - at) & mask)) {
        table_[at] = table_[next];
        at = next;
      }
    }
    table_[at] = {};
    --count_;
  }

 private:
  struct entry {
    std::uint32_t ticket = 0;  // 0: empty
    std::uint32_t slot = 0;
  };
  [[nodiscard]] std::size_t home(std::uint32_t ticket) const noexcept {
    return (ticket * 0x9E3779B1u) & (table_.size() - 1);
  }
  support::bulk_vector<entry> table_;
  std::size_t count_ = 0;
};

}  // namespace sketchup

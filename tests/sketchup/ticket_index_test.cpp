// The table that finds a handle's slot where handles are 32-bit tickets:
// against a plain map, through growth, collisions and erasures in any order.

#include "sketchup/ticket_index.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace sketchup {
namespace {

TEST(TicketIndex, AnswersAsAMapThroughInsertsAndErasesInAnyOrder) {
  const struct {
    const char* name;
    std::uint32_t ticket_range;  // small: many tickets share a home entry
    int steps;
  } cases[] = {
      {"dense tickets, many collisions", 200, 20000},
      {"sparse tickets", 0xffffffffu, 20000},
      {"tickets counted up, as handles are", 0, 20000},
  };
  for (const auto& c : cases) {
    ticket_index index;
    std::map<std::uint32_t, std::uint32_t> expected;
    std::mt19937 random(7);
    std::uint32_t next = 0;
    for (int step = 0; step < c.steps; ++step) {
      const bool add = expected.empty() || random() % 3 != 0;
      if (add) {
        const std::uint32_t ticket = c.ticket_range == 0 ? ++next : 1 + random() % c.ticket_range;
        if (expected.count(ticket) != 0) continue;
        index.make_room();
        const auto slot = static_cast<std::uint32_t>(step);
        index.insert(ticket, slot);
        expected[ticket] = slot;
      } else {
        auto victim = expected.begin();
        std::advance(victim, static_cast<long>(random() % expected.size()));
        index.erase(victim->first);
        expected.erase(victim);
      }
    }
    for (const auto& [ticket, slot] : expected) EXPECT_EQ(index.find(ticket), slot) << c.name << " " << ticket;
    // Tickets that were erased, or never given, are found nowhere.
    for (std::uint32_t ticket = 0; ticket < 400; ++ticket) {
      if (expected.count(ticket) == 0) {
        EXPECT_EQ(index.find(ticket), ticket_index::none) << c.name << " " << ticket;
      }
    }
    index.erase(0);  // 0 is no ticket: nothing happens
    index.erase(0xfffffff0u);
  }
}

}  // namespace
}  // namespace sketchup

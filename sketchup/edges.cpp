// Counting the edges of an entities' faces. The count is asked for rarely
// (statistics, the JSON saver) and never while building, so nothing is kept
// per edge: it is worked out from the faces when needed, in time and memory
// linear in the corners.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "sketchup/model.hpp"

namespace sketchup {

namespace {

std::uint64_t mix(std::uint64_t h) noexcept {
  // The finaliser of MurmurHash3: every input bit reaches every output bit.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdu;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53u;
  h ^= h >> 33;
  return h;
}

std::uint64_t point_hash(const su_point3d_t& p) noexcept {
  // +0.0 turns -0.0 into 0.0, which it equals.
  std::uint64_t h = 0;
  for (double c : {p.x + 0.0, p.y + 0.0, p.z + 0.0}) h = mix(h ^ std::bit_cast<std::uint64_t>(c));
  return h;
}

// For each part, the vertex number of each of its points: equal coordinates,
// equal numbers, across all parts.
std::vector<std::vector<std::uint32_t>> number_vertices(const entities& contents, std::uint32_t& vertex_count) {
  std::size_t total = 0;
  for (const fill_part& part : contents.parts) total += part.point_count;
  // Filled to between a third and two thirds: short probe runs, a table
  // small enough to keep page misses down.
  const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, total + total / 2));
  // A slot holds the vertex number + 1 (0: free) and 32 bits of the hash,
  // which settle most comparisons without reading the point.
  struct slot {
    std::uint32_t number = 0;
    std::uint32_t hash = 0;
  };
  std::vector<slot> table(capacity);
  std::vector<const su_point3d_t*> representative;
  representative.reserve(total);
  std::vector<std::vector<std::uint32_t>> numbers(contents.parts.size());
  for (std::size_t p = 0; p < contents.parts.size(); ++p) {
    const std::span<const su_point3d_t> points = contents.parts[p].points();
    numbers[p].resize(points.size());
    // The table is far bigger than the caches, so each look-up misses;
    // asking for the slot a few points ahead hides most of the wait.
    constexpr std::size_t ahead = 16;
    std::uint64_t hashes[ahead];
    for (std::size_t i = 0; i < std::min(ahead, points.size()); ++i) {
      hashes[i] = point_hash(points[i]);
      __builtin_prefetch(&table[hashes[i] & (capacity - 1)]);
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
      const su_point3d_t& point = points[i];
      const std::uint64_t hash = hashes[i % ahead];
      if (i + ahead < points.size()) {
        hashes[i % ahead] = point_hash(points[i + ahead]);
        __builtin_prefetch(&table[hashes[i % ahead] & (capacity - 1)]);
      }
      const auto tag = static_cast<std::uint32_t>(hash >> 32);
      std::size_t at = hash & (capacity - 1);
      for (;; at = (at + 1) & (capacity - 1)) {
        slot& entry = table[at];
        if (entry.number == 0) {
          representative.push_back(&point);
          entry = {static_cast<std::uint32_t>(representative.size()), tag};
          break;
        }
        if (entry.hash != tag) continue;
        const su_point3d_t& known = *representative[entry.number - 1];
        if (known.x == point.x && known.y == point.y && known.z == point.z) break;
      }
      numbers[p][i] = table[at].number - 1;
    }
  }
  vertex_count = static_cast<std::uint32_t>(representative.size());
  return numbers;
}

template <class Visit>
void for_each_face_edge(const entities& contents, const std::vector<std::vector<std::uint32_t>>& numbers, Visit visit) {
  for (std::size_t p = 0; p < contents.parts.size(); ++p) {
    const fill_part& part = contents.parts[p];
    const std::vector<std::uint32_t>& number = numbers[p];
    for (std::size_t i = 0; i < part.face_count(); ++i) {
      const auto loop = part.block->face(part.face_at(i));
      std::uint32_t previous = number[loop.back()];
      for (index_t corner : loop) {
        const std::uint32_t current = number[corner];
        visit(std::min(previous, current), std::max(previous, current));
        previous = current;
      }
    }
  }
}

}  // namespace

std::size_t count_edges(const entities& contents) {
  if (contents.edge_count != entities::unknown_edge_count) return contents.edge_count;
  std::uint32_t vertex_count = 0;
  const auto numbers = number_vertices(contents, vertex_count);
  // Each edge listed under its lower vertex, then the distinct upper ends
  // counted vertex by vertex.
  std::vector<std::size_t> start(std::size_t{vertex_count} + 1, 0);
  for_each_face_edge(contents, numbers, [&](std::uint32_t low, std::uint32_t) { ++start[low]; });
  for (std::size_t v = 1; v <= vertex_count; ++v) start[v] += start[v - 1];
  // start[v] is now the end of v's list; placing from the back moves it to
  // the list's start.
  std::vector<std::uint32_t> upper(start[vertex_count]);
  for_each_face_edge(contents, numbers, [&](std::uint32_t low, std::uint32_t high) { upper[--start[low]] = high; });
  std::size_t edges = 0;
  for (std::size_t v = 0; v < vertex_count; ++v) {
    const auto begin = upper.begin() + static_cast<std::ptrdiff_t>(start[v]);
    const auto end = upper.begin() + static_cast<std::ptrdiff_t>(start[v + 1]);
    std::sort(begin, end);
    edges += static_cast<std::size_t>(std::unique(begin, end) - begin);
  }
  contents.edge_count = edges;
  return edges;
}

}  // namespace sketchup

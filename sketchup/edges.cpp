// Counting the edges of an entities' faces. The count is asked for rarely
// (statistics, the JSON saver) and never while building, so nothing is kept
// per edge: it is worked out from the faces when needed, in time and memory
// linear in the corners.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "sketchup/model.hpp"

namespace sumodel {

namespace {

std::uint64_t point_hash(const su_point3d_t& p) noexcept {
  // +0.0 turns -0.0 into 0.0, which it equals.
  std::uint64_t h = 0x9e3779b97f4a7c15u;
  for (double c : {p.x + 0.0, p.y + 0.0, p.z + 0.0}) {
    h ^= std::bit_cast<std::uint64_t>(c);
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 32;
  }
  return h;
}

// For each part, the vertex number of each of its points: equal coordinates,
// equal numbers, across all parts.
std::vector<std::vector<std::uint32_t>> number_vertices(const entities& contents, std::uint32_t& vertex_count) {
  std::size_t total = 0;
  for (const fill_part& part : contents.parts) total += part.block->points.size();
  const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, total * 2));
  std::vector<std::uint32_t> table(capacity, 0);  // vertex number + 1; 0: free
  std::vector<const su_point3d_t*> representative;
  representative.reserve(total);
  std::vector<std::vector<std::uint32_t>> numbers(contents.parts.size());
  for (std::size_t p = 0; p < contents.parts.size(); ++p) {
    const auto& points = contents.parts[p].block->points;
    numbers[p].resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      const su_point3d_t& point = points[i];
      std::size_t slot = point_hash(point) & (capacity - 1);
      for (;; slot = (slot + 1) & (capacity - 1)) {
        if (table[slot] == 0) {
          representative.push_back(&point);
          table[slot] = static_cast<std::uint32_t>(representative.size());
          break;
        }
        const su_point3d_t& known = *representative[table[slot] - 1];
        if (known.x == point.x && known.y == point.y && known.z == point.z) break;
      }
      numbers[p][i] = table[slot] - 1;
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
    for (std::size_t i = 0; i < part.face_count; ++i) {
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
  if (contents.edge_count) return *contents.edge_count;
  std::uint32_t vertex_count = 0;
  const auto numbers = number_vertices(contents, vertex_count);
  // Each edge listed under its lower vertex, then the distinct upper ends
  // counted vertex by vertex.
  std::vector<std::size_t> start(std::size_t{vertex_count} + 1, 0);
  for_each_face_edge(contents, numbers, [&](std::uint32_t low, std::uint32_t) { ++start[low + 1]; });
  for (std::size_t v = 0; v < vertex_count; ++v) start[v + 1] += start[v];
  std::vector<std::uint32_t> upper(start[vertex_count]);
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  for_each_face_edge(contents, numbers, [&](std::uint32_t low, std::uint32_t high) { upper[fill[low]++] = high; });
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

}  // namespace sumodel

#include "polygon/repeated_points.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace polygon {

namespace {

// Where a part's points are read from, and which way, so that the same cycle
// reads alike wherever it starts and whichever way it runs: from its point of
// least rank, towards the neighbour of lesser rank. A part repeats no point,
// so both are unique.
struct cycle_reading_t {
  std::size_t start = 0;
  std::size_t step = 1;  // 1 forwards, size - 1 backwards
};

cycle_reading_t reading_of(std::span<const std::uint32_t> corners, std::span<const std::uint32_t> rank) {
  const std::size_t m = corners.size();
  std::size_t start = 0;
  for (std::size_t k = 1; k < m; ++k)
    if (rank[corners[k]] < rank[corners[start]]) start = k;
  const std::uint32_t after = rank[corners[(start + 1) % m]], before = rank[corners[(start + m - 1) % m]];
  return {start, after <= before ? std::size_t{1} : m - 1};
}

}  // namespace

std::uint64_t repeated_point_splitter_t::cyclic_hash(std::uint32_t part) const noexcept {
  const std::span<const std::uint32_t> corners = corners_of(part);
  const std::size_t m = corners.size();
  const cycle_reading_t reading = reading_of(corners, rank_);
  std::uint64_t hash = 0x9e3779b97f4a7c15ull ^ m;
  for (std::size_t k = 0, at = reading.start; k < m; ++k, at = (at + reading.step) % m) {
    hash = (hash ^ rank_[corners[at]]) * 0x100000001b3ull;
    hash ^= hash >> 29;
  }
  return hash;
}

bool repeated_point_splitter_t::same_cycle(std::uint32_t a, std::uint32_t b) const noexcept {
  const std::span<const std::uint32_t> first = corners_of(a), second = corners_of(b);
  const std::size_t m = first.size();
  if (second.size() != m) return false;
  const cycle_reading_t r = reading_of(first, rank_), s = reading_of(second, rank_);
  for (std::size_t k = 0, i = r.start, j = s.start; k < m; ++k, i = (i + r.step) % m, j = (j + s.step) % m)
    if (rank_[first[i]] != rank_[second[j]]) return false;
  return true;
}

void repeated_point_splitter_t::find_repeats(std::span<const std::uint32_t> point_ids) {
  // Sorting (id, corner) pairs puts each point's corners together in their
  // order, whatever the ids: no table the ids could overflow or crowd.
  const std::size_t n = point_ids.size();
  keys_.resize(n);
  for (std::size_t k = 0; k < n; ++k) keys_[k] = std::uint64_t{point_ids[k]} << 32 | k;
  std::sort(keys_.begin(), keys_.end());
  next_.resize(n);
  rank_.resize(n);
  std::uint32_t rank = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const auto corner = static_cast<std::uint32_t>(keys_[k]);
    const bool same_as_next = k + 1 < n && keys_[k + 1] >> 32 == keys_[k] >> 32;
    next_[corner] = same_as_next ? static_cast<std::uint32_t>(keys_[k + 1]) : static_cast<std::uint32_t>(n);
    rank_[corner] = rank;
    if (!same_as_next) ++rank;
  }
  on_outer_.assign(rank, 0);
}

void repeated_point_splitter_t::cut_parts(std::size_t n) {
  // The splits made in place, without recursion: a part being split waits on
  // the stack while its part A is split, then goes on from the end of A with
  // the corners before A kept as a range. No corner before a part's scan
  // repeats a point later in that part, so its next repeat lies at the scan
  // or after it, and each corner is scanned once in all.
  frames_.clear();
  ranges_.clear();
  frames_.push_back({0, 0, 0, static_cast<std::uint32_t>(n)});
  while (!frames_.empty()) {
    frame_t& frame = frames_.back();
    std::uint32_t k = frame.scan;
    while (k < frame.end && next_[k] >= frame.end) ++k;
    if (k < frame.end) {
      const std::uint32_t j = next_[k];
      if (frame.tail_begin < k) ranges_.push_back({frame.tail_begin, k});
      frame.tail_begin = frame.scan = j;
      const auto first_range = static_cast<std::uint32_t>(ranges_.size());
      frames_.push_back({first_range, k, k + 1, j});  // `frame` is not used again
      continue;
    }
    part_t part{static_cast<std::uint32_t>(corners_.size()), 0};
    for (std::size_t r = frame.first_range; r < ranges_.size(); ++r)
      for (std::uint32_t c = ranges_[r].begin; c < ranges_[r].end; ++c) corners_.push_back(c);
    for (std::uint32_t c = frame.tail_begin; c < frame.end; ++c) corners_.push_back(c);
    part.size = static_cast<std::uint32_t>(corners_.size() - part.begin);
    parts_.push_back(part);
    ranges_.resize(frame.first_range);
    frames_.pop_back();
  }
}

void repeated_point_splitter_t::drop_copies() {
  kept_.clear();
  for (std::uint32_t p = 0; p < parts_.size(); ++p)
    if (parts_[p].size >= 3) kept_.push_back(p);
  if (kept_.size() < 2) return;
  // Equal cycles hash alike: only parts of one hash are compared, each with
  // the first of every distinct cycle among them.
  hashes_.clear();
  for (std::uint32_t k = 0; k < kept_.size(); ++k) hashes_.emplace_back(cyclic_hash(kept_[k]), k);
  std::sort(hashes_.begin(), hashes_.end());
  constexpr std::uint32_t dropped = std::numeric_limits<std::uint32_t>::max();
  for (std::size_t begin = 0, end = 0; begin < hashes_.size(); begin = end) {
    group_.clear();
    for (end = begin; end < hashes_.size() && hashes_[end].first == hashes_[begin].first; ++end) {
      const std::uint32_t k = hashes_[end].second;
      const bool copy = std::any_of(group_.begin(), group_.end(),
                                    [&](std::uint32_t first) { return same_cycle(kept_[first], kept_[k]); });
      if (copy) {
        kept_[k] = dropped;
      } else {
        group_.push_back(k);
      }
    }
  }
  kept_.erase(std::remove(kept_.begin(), kept_.end(), dropped), kept_.end());
}

void repeated_point_splitter_t::make_faces(std::span<const point3_t> coords) {
  if (kept_.empty()) return;
  if (kept_.size() == 1) {
    faces_.push_back({kept_[0], 0, 0});
    return;
  }
  std::uint32_t outer = kept_[0];
  point3_t outer_normal;
  double largest = -1;
  for (const std::uint32_t p : kept_) {
    const point3_t normal = newell_vector(coords, corners_of(p));
    const double size = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (size > largest) {
      largest = size;
      outer = p;
      outer_normal = normal;
    }
  }
  const std::span<const std::uint32_t> outer_corners = corners_of(outer);
  const int dropped = dropped_axis(outer_normal);
  for (const std::uint32_t c : outer_corners) on_outer_[rank_[c]] = 1;
  faces_.push_back({outer, 0, 0});
  group_.clear();  // the parts that are faces of their own
  for (const std::uint32_t p : kept_) {
    if (p == outer) continue;
    const std::span<const std::uint32_t> corners = corners_of(p);
    const bool touches = std::any_of(corners.begin(), corners.end(), [&](std::uint32_t c) { return on_outer_[rank_[c]] != 0; });
    if (!touches && inside_even_odd(coords[corners[0]], coords, outer_corners, dropped)) {
      holes_.push_back(p);
    } else {
      group_.push_back(p);
    }
  }
  faces_[0].hole_count = static_cast<std::uint32_t>(holes_.size());
  for (const std::uint32_t p : group_) faces_.push_back({p, 0, 0});
}

std::size_t repeated_point_splitter_t::split(std::span<const std::uint32_t> point_ids,
                                             std::span<const point3_t> coords) {
  assert(point_ids.size() == coords.size());
  parts_.clear();
  corners_.clear();
  faces_.clear();
  holes_.clear();
  const std::size_t n = std::min(point_ids.size(), coords.size());
  // Corner numbers are 32-bit, and n itself stands for "no next corner".
  if (n >= std::numeric_limits<std::uint32_t>::max()) return 0;
  point_ids = point_ids.first(n);
  find_repeats(point_ids);
  cut_parts(n);
  drop_copies();
  make_faces(coords.first(n));
  return faces_.size();
}

}  // namespace polygon

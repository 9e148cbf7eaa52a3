// The edges of an entities and the normals at its corners. Edges are found
// by listing every loop edge and loose edge under its lower vertex and
// sorting each vertex's short list: two passes over the corners, no hash
// table of edges.

#include "sketchup/edges.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include "sketchup/geometry.hpp"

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

// The face's area vector: its outer loop's less its holes'.
vec3 area_vector(const face_block& block, std::span<const su_point3d_t> points, std::size_t f,
                 face_block::hole_range holes) noexcept {
  const std::span<const index_t> loop = block.face(f);
  // Triangles and quads, most faces, by their sides or diagonals.
  if (holes.empty() && loop.size() == 3) {
    const vec3 a = to_vec3(points[loop[0]]);
    return cross(to_vec3(points[loop[1]]) - a, to_vec3(points[loop[2]]) - a);
  }
  if (holes.empty() && loop.size() == 4)
    return cross(to_vec3(points[loop[2]]) - to_vec3(points[loop[0]]), to_vec3(points[loop[3]]) - to_vec3(points[loop[1]]));
  vec3 area = newell_vector(loop, points);
  for (std::size_t h = holes.first; h < holes.last; ++h) {
    const vec3 hole = newell_vector(block.hole(h), points);
    area = dot(hole, area) < 0 ? area + hole : area - hole;
  }
  return area;
}

// A sum of area vectors made unit length; false when it has none (the areas
// cancel out: a figure eight, or faces back to back).
bool normalised(const normal3f& sum, normal3f& out) noexcept {
  const double x = sum[0], y = sum[1], z = sum[2];
  const double size = std::sqrt(x * x + y * y + z * z);
  if (!(size > 0 && std::isfinite(size))) return false;
  out = {static_cast<float>(x / size), static_cast<float>(y / size), static_cast<float>(z / size)};
  return true;
}

normal3f plane_normal(std::span<const index_t> loop, std::span<const su_point3d_t> points) noexcept {
  const vec3 n = normal_of(loop, points);
  return {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)};
}

// Adds an area vector to a sum of them, in floats, as the normals are kept.
void add_area(normal3f& sum, const vec3& area) noexcept {
  sum[0] += static_cast<float>(area.x);
  sum[1] += static_cast<float>(area.y);
  sum[2] += static_cast<float>(area.z);
}

}  // namespace

normal3f flat_normal(const face_block& block, std::span<const su_point3d_t> points, std::size_t f,
                     face_block::hole_range holes) noexcept {
  normal3f sum{0, 0, 0};
  add_area(sum, area_vector(block, points, f, holes));
  normal3f out;
  return normalised(sum, out) ? out : plane_normal(block.face(f), points);
}

void edge_graph::number_points(const entities& contents) {
  std::size_t total = 0;
  part_points_.clear();
  for (const fill_part& part : contents.parts) {
    part_points_.push_back(total);
    total += part.point_count;
  }
  vertex_of_.resize(total);
  // One part's points are all different as a rule (an importer hands each
  // position once), but equal points in one part or across parts are one
  // vertex all the same: a hash table of the points, filled to between a
  // third and two thirds, so that probe runs stay short.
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
  for (std::size_t p = 0; p < contents.parts.size(); ++p) {
    const std::span<const su_point3d_t> points = contents.parts[p].points();
    std::uint32_t* numbers = vertex_of_.data() + part_points_[p];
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
      numbers[i] = table[at].number - 1;
    }
  }
  vertex_count_ = static_cast<std::uint32_t>(representative.size());
}

// Calls visit(a, b, corner_a, corner_b, marks) for every edge of every loop
// of the faces made, corner_a and corner_b being the corners' numbers, and
// visit(a, b, no_corner, order, marks) for every loose edge made, `order`
// counting them across the parts. a and b are vertex numbers.
template <class Visit>
void edge_graph::for_each_use(const entities& contents, Visit&& visit) const {
  std::uint32_t order = 0;
  for (std::size_t p = 0; p < contents.parts.size(); ++p) {
    const fill_part& part = contents.parts[p];
    const face_block& block = *part.block;
    const part_ids& ids = parts_[p];
    const std::uint32_t* vertex = vertex_of_.data() + part_points_[p];
    const auto loop_uses = [&](std::span<const index_t> loop, std::span<const edge_marks_t> marks, std::size_t base) {
      const std::size_t n = loop.size();
      for (std::size_t k = 0; k < n; ++k) {
        const std::size_t next = k + 1 == n ? 0 : k + 1;
        visit(vertex[loop[k]], vertex[loop[next]], static_cast<std::uint32_t>(base + k),
              static_cast<std::uint32_t>(base + next), marks.empty() ? edge_marks_t{0} : marks[k]);
      }
    };
    std::size_t hole = ids.first_hole;
    for (std::size_t i = 0; i < part.face_count(); ++i) {
      const std::size_t f = part.face_at(i);
      loop_uses(block.face(f), block.face_marks(f), ids.outer_base + block.corner_offset(f) - ids.first_corner);
      if (hole == ids.last_hole) continue;
      while (hole < ids.last_hole && block.face_of_hole(hole) < f) ++hole;
      for (; hole < ids.last_hole && block.face_of_hole(hole) == f; ++hole)
        loop_uses(block.hole(hole), block.hole_marks(hole),
                  ids.hole_base + block.hole_corner_offset(hole) - ids.first_hole_corner);
    }
    for (std::size_t e = part.first_edge; e < std::size_t{part.first_edge} + part.edges_given; ++e) {
      if (!part.edge_made(e)) continue;
      const face_block::loose_edge& edge = block.edge(e);
      visit(vertex[edge.ends[0]], vertex[edge.ends[1]], no_corner, order++, edge.marks);
    }
  }
}

std::uint32_t edge_graph::find(std::uint32_t corner) noexcept {
  while (parent_[corner] != corner) {
    parent_[corner] = parent_[parent_[corner]];  // path halving
    corner = parent_[corner];
  }
  return corner;
}

void edge_graph::join(std::uint32_t a, std::uint32_t b) noexcept {
  a = find(a);
  b = find(b);
  // The lower number is the root, so that a class's root is its first corner.
  if (a < b) {
    parent_[b] = a;
  } else if (b < a) {
    parent_[a] = b;
  }
}

void edge_graph::analyse(const entities& contents, bool with_normals) {
  totals_ = {};
  loose_.clear();
  parts_.clear();
  std::size_t corners = 0, points = 0;
  for (const fill_part& part : contents.parts) {
    const face_block& block = *part.block;
    part_ids ids;
    ids.block = &block;
    ids.outer_base = corners;
    ids.first_corner = block.corner_offset(part.first_face);
    corners += block.corner_offset(std::size_t{part.first_face} + part.faces_given) - ids.first_corner;
    ids.first_hole = block.first_hole_from(part.first_face);
    ids.last_hole = block.first_hole_from(std::size_t{part.first_face} + part.faces_given);
    ids.hole_base = corners;
    ids.first_hole_corner = block.hole_corner_offset(ids.first_hole);
    corners += block.hole_corner_offset(ids.last_hole) - ids.first_hole_corner;
    ids.point_base = points;
    points += part.point_count;
    parts_.push_back(ids);
  }
  number_points(contents);

  // The uses of each vertex as the lower end: counted, then placed from the
  // back, which leaves start_[v] at the start of v's list.
  start_.assign(std::size_t{vertex_count_} + 1, 0);
  std::vector<loose_line> all_loose;
  for_each_use(contents, [&](std::uint32_t a, std::uint32_t b, std::uint32_t, std::uint32_t, edge_marks_t) {
    ++start_[std::min(a, b)];
  });
  for (std::size_t v = 1; v <= vertex_count_; ++v) start_[v] += start_[v - 1];
  uses_.resize(start_[vertex_count_]);
  for_each_use(contents, [&](std::uint32_t a, std::uint32_t b, std::uint32_t corner_a, std::uint32_t corner_b,
                             edge_marks_t marks) {
    const bool ascending = a < b;
    use& u = uses_[--start_[ascending ? a : b]];
    u.high = ascending ? b : a;
    if (corner_a == no_corner) {
      u.at_low = no_corner;
      u.at_high = corner_b;
    } else {
      u.at_low = ascending ? corner_a : corner_b;
      u.at_high = ascending ? corner_b : corner_a;
    }
    u.marks = marks;
  });
  if (with_normals) {
    parent_.resize(corners);
    std::iota(parent_.begin(), parent_.end(), std::uint32_t{0});
  }

  std::vector<std::uint32_t> loose_orders;
  for (std::uint32_t v = 0; v < vertex_count_; ++v) {
    use* const begin = uses_.data() + start_[v];
    use* const end = uses_.data() + start_[v + 1];
    if (end - begin > 1) {
      // Mostly a handful: an insertion sort beats std::sort's set-up.
      if (end - begin <= 16) {
        for (use* i = begin + 1; i < end; ++i) {
          const use moved = *i;
          use* j = i;
          for (; j > begin && (j - 1)->high > moved.high; --j) *j = *(j - 1);
          *j = moved;
        }
      } else {
        std::sort(begin, end, [](const use& x, const use& y) { return x.high < y.high; });
      }
    }
    for (use* first = begin; first < end;) {
      use* last = first + 1;
      edge_marks_t marks = first->marks;
      std::size_t faces = first->at_low != no_corner ? 1 : 0;
      std::uint32_t loose_order = first->at_low == no_corner ? first->at_high : no_corner;
      for (; last < end && last->high == first->high; ++last) {
        marks |= last->marks;
        if (last->at_low != no_corner) {
          ++faces;
        } else {
          loose_order = std::min(loose_order, last->at_high);
        }
      }
      ++totals_.edges;
      if (marks & soft_mark) ++totals_.soft;
      if (marks & smooth_mark) ++totals_.smooth;
      if (faces == 0) {
        ++totals_.loose;
        loose_orders.push_back(loose_order);
      } else if (with_normals && faces >= 2 && (marks & smooth_mark)) {
        const use* anchor = nullptr;
        for (const use* u = first; u < last; ++u) {
          if (u->at_low == no_corner) continue;
          if (anchor == nullptr) {
            anchor = u;
            continue;
          }
          join(anchor->at_low, u->at_low);
          join(anchor->at_high, u->at_high);
        }
      }
      first = last;
    }
  }

  if (!loose_orders.empty()) {
    // The lines in the order made: the loose edges' orders, sorted, read
    // back from the parts.
    std::sort(loose_orders.begin(), loose_orders.end());
    std::uint32_t order = 0;
    std::size_t next = 0;
    for (std::size_t p = 0; p < contents.parts.size() && next < loose_orders.size(); ++p) {
      const fill_part& part = contents.parts[p];
      for (std::size_t e = part.first_edge; e < std::size_t{part.first_edge} + part.edges_given; ++e) {
        if (!part.edge_made(e)) continue;
        if (next < loose_orders.size() && loose_orders[next] == order) {
          const face_block::loose_edge& edge = part.block->edge(e);
          loose_.push_back({static_cast<std::uint32_t>(p), {edge.ends[0], edge.ends[1]}, edge.marks});
          ++next;
        }
        ++order;
      }
    }
  }
  if (with_normals) compute_normals(contents);
}

void edge_graph::compute_normals(const entities& contents) {
  const std::size_t corners = parent_.size();
  // Each class's sum of its faces' area vectors, at its root; then every
  // corner's normal from its class.
  std::vector<normal3f> sums(corners, normal3f{0, 0, 0});
  normals_.resize(corners);
  const auto for_each_face = [&](auto&& visit) {
    for (std::size_t p = 0; p < contents.parts.size(); ++p) {
      const fill_part& part = contents.parts[p];
      const face_block& block = *part.block;
      const part_ids& ids = parts_[p];
      const std::span<const su_point3d_t> points = part.points();
      std::size_t hole = ids.first_hole;
      for (std::size_t i = 0; i < part.face_count(); ++i) {
        const std::size_t f = part.face_at(i);
        face_block::hole_range holes;
        if (hole != ids.last_hole) {
          while (hole < ids.last_hole && block.face_of_hole(hole) < f) ++hole;
          holes.first = hole;
          while (hole < ids.last_hole && block.face_of_hole(hole) == f) ++hole;
          holes.last = hole;
        }
        visit(p, block, points, f, holes);
      }
    }
  };
  const auto corner_range = [&](std::size_t p, const face_block& block, std::size_t f) {
    return parts_[p].outer_base + block.corner_offset(f) - parts_[p].first_corner;
  };
  const auto hole_range_start = [&](std::size_t p, const face_block& block, std::size_t h) {
    return parts_[p].hole_base + block.hole_corner_offset(h) - parts_[p].first_hole_corner;
  };
  // Every corner straight to its class's root: a root is its class's lowest
  // number and every other corner's parent is lower than the corner, so one
  // pass upwards finds each parent's root already in place.
  for (std::uint32_t c = 0; c < corners; ++c) parent_[c] = parent_[parent_[c]];
  for_each_face([&](std::size_t p, const face_block& block, std::span<const su_point3d_t> points, std::size_t f,
                    face_block::hole_range holes) {
    const vec3 area = area_vector(block, points, f, holes);
    const auto add = [&](std::size_t first, std::size_t count) {
      for (std::size_t c = first; c < first + count; ++c) add_area(sums[parent_[c]], area);
    };
    add(corner_range(p, block, f), block.face(f).size());
    for (std::size_t h = holes.first; h < holes.last; ++h) add(hole_range_start(p, block, h), block.hole(h).size());
  });
  // Each class's normal once, at its root; `cancelled` where its areas
  // cancel out (a figure eight, or faces back to back).
  std::vector<std::uint8_t> cancelled(corners, 0);
  for (std::uint32_t c = 0; c < corners; ++c)
    if (parent_[c] == c) cancelled[c] = normalised(sums[c], normals_[c]) ? 0 : 1;
  for_each_face([&](std::size_t p, const face_block& block, std::span<const su_point3d_t> points, std::size_t f,
                    face_block::hole_range holes) {
    bool flat_known = false;
    normal3f flat{0, 0, 1};
    const auto set = [&](std::size_t first, std::size_t count) {
      for (std::size_t c = first; c < first + count; ++c) {
        const std::uint32_t root = parent_[c];
        if (!cancelled[root]) {
          if (root != c) normals_[c] = normals_[root];
          continue;
        }
        // The face's own plane.
        if (!flat_known) {
          flat = plane_normal(block.face(f), points);
          flat_known = true;
        }
        normals_[c] = flat;
      }
    };
    set(corner_range(p, block, f), block.face(f).size());
    for (std::size_t h = holes.first; h < holes.last; ++h) set(hole_range_start(p, block, h), block.hole(h).size());
  });

  // Parts whose points can stand as their vertices: every point a corner,
  // one normal each.
  point_normals_.resize(parts_.empty() ? 0 : parts_.back().point_base + contents.parts[parts_.size() - 1].point_count);
  std::vector<std::uint8_t> seen;
  for (std::size_t p = 0; p < contents.parts.size(); ++p) {
    const fill_part& part = contents.parts[p];
    const face_block& block = *part.block;
    part_ids& ids = parts_[p];
    seen.assign(part.point_count, 0);
    normal3f* at_point = point_normals_.data() + ids.point_base;
    bool one = true;
    std::size_t hole = ids.first_hole;
    const auto visit_loop = [&](std::span<const index_t> loop, std::size_t first) {
      for (std::size_t k = 0; k < loop.size() && one; ++k) {
        const normal3f& normal = normals_[first + k];
        if (!seen[loop[k]]) {
          seen[loop[k]] = 1;
          at_point[loop[k]] = normal;
        } else if (at_point[loop[k]] != normal) {
          one = false;
        }
      }
    };
    for (std::size_t i = 0; i < part.face_count() && one; ++i) {
      const std::size_t f = part.face_at(i);
      visit_loop(block.face(f), corner_range(p, block, f));
      if (hole == ids.last_hole) continue;
      while (hole < ids.last_hole && block.face_of_hole(hole) < f) ++hole;
      for (; hole < ids.last_hole && block.face_of_hole(hole) == f; ++hole)
        visit_loop(block.hole(hole), hole_range_start(p, block, hole));
    }
    ids.one_per_point = one && std::all_of(seen.begin(), seen.end(), [](std::uint8_t s) { return s != 0; });
  }
}

const edge_totals& count_edges(const entities& contents) {
  if (contents.edges_counted == nullptr) {
    edge_graph graph;
    graph.analyse(contents, false);
    contents.edges_counted = std::make_unique<const edge_totals>(graph.totals());
  }
  return *contents.edges_counted;
}

}  // namespace sketchup

// Faces whose loop visits a point more than once: a hole joined to the
// outside by a doubled edge, repeated corners, the same loop given many
// times, figure eights, and loops of ids that mean nothing at all.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "polygon/face_triangulation.hpp"
#include "polygon/repeated_points.hpp"
#include "tests/polygon/polygon_test_support.hpp"

namespace polygon_test {
namespace {

using loop_t = std::vector<std::uint32_t>;

struct face_t {
  loop_t outer;
  std::vector<loop_t> holes;
  bool operator==(const face_t&) const = default;
};

std::string describe(const std::vector<face_t>& faces) {
  std::string text;
  for (const face_t& face : faces) {
    text += "[";
    for (const std::uint32_t c : face.outer) text += " " + std::to_string(c);
    for (const loop_t& hole : face.holes) {
      text += " | hole";
      for (const std::uint32_t c : hole) text += " " + std::to_string(c);
    }
    text += " ] ";
  }
  return text.empty() ? "no face" : text;
}

std::vector<face_t> split(polygon::repeated_point_splitter_t& splitter, const loop_t& ids,
                          const std::vector<point3_t>& coords) {
  const std::size_t count = splitter.split(ids, coords);
  EXPECT_EQ(count, splitter.face_count());
  std::vector<face_t> faces;
  for (std::size_t f = 0; f < splitter.face_count(); ++f) {
    face_t face;
    const auto outer = splitter.outer(f);
    face.outer.assign(outer.begin(), outer.end());
    for (std::size_t h = 0; h < splitter.hole_count(f); ++h) {
      const auto hole = splitter.hole(f, h);
      face.holes.emplace_back(hole.begin(), hole.end());
    }
    faces.push_back(face);
  }
  return faces;
}

// Each corner at the position of its point, from a table by id.
std::vector<point3_t> corners_at(const loop_t& ids, const std::vector<point3_t>& point_at) {
  std::vector<point3_t> coords;
  for (const std::uint32_t id : ids) coords.push_back(point_at.at(id));
  return coords;
}

loop_t repeated(const loop_t& loop, std::size_t times) {
  loop_t ids;
  for (std::size_t k = 0; k < times; ++k) ids.insert(ids.end(), loop.begin(), loop.end());
  return ids;
}

TEST(RepeatedPointSplitter, SplitsAFaceIntoItsLoopsAndFindsItsHoles) {
  // Ids 0-3: a square of side 10; 4-7: a square of side 4 in the middle,
  // clockwise as written here (4, 5, 6, 7).
  const std::vector<point3_t> ring = {{0, 0, 0},  {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                      {3, 3, 0},  {3, 7, 0},  {7, 7, 0},   {7, 3, 0}};
  // The same with the small square beside the big one.
  std::vector<point3_t> apart = ring;
  for (std::size_t k = 4; k < 8; ++k) apart[k].x += 10;
  // Ids 0-3: a wide rectangle; 4-6 and 7-9: triangles inside it.
  const std::vector<point3_t> two_holes = {{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0}, {2, 2, 0},
                                           {2, 5, 0}, {5, 2, 0},  {12, 2, 0},  {12, 5, 0}, {15, 2, 0}};
  // A figure eight through id 0, its lobes alike, and with the second twice the size.
  const std::vector<point3_t> eight = {{0, 0, 0}, {2, -1, 0}, {2, 1, 0}, {-2, 1, 0}, {-2, -1, 0}};
  const std::vector<point3_t> eight_uneven = {{0, 0, 0}, {2, -1, 0}, {2, 1, 0}, {-4, 2, 0}, {-4, -2, 0}};
  // Three lobes in a row, pinched at P = 1 and Q = 3: a (0) P b (2) Q c (4)
  // d (5) Q e (6) P f (7). The middle one, a diamond, is the largest.
  const std::vector<point3_t> chain = {{0, -1, 0}, {2, 0, 0}, {4, -2, 0}, {6, 0, 0},
                                       {8, -1, 0}, {8, 1, 0}, {4, 2, 0},  {0, 1, 0}};
  const std::vector<point3_t> triangle(9, point3_t{0, 0, 0});
  std::vector<point3_t> corner_triangle = triangle;
  corner_triangle[5] = {1, 0, 0};
  corner_triangle[8] = {0, 1, 0};
  // A triangle inside the square through its corner 0.
  std::vector<point3_t> through_corner = ring;
  through_corner[4] = {5, 2, 0};
  through_corner[5] = {2, 5, 0};

  const struct {
    const char* what;
    loop_t ids;
    const std::vector<point3_t>* points;
    std::vector<face_t> faces;
  } cases[] = {
      {"ring: a doubled edge from the outer loop to a hole and back", {0, 1, 2, 3, 0, 4, 5, 6, 7, 4}, &ring,
       {{{0, 1, 2, 3}, {{5, 6, 7, 8}}}}},
      {"the same ring wound the other way", {0, 3, 2, 1, 0, 4, 7, 6, 5, 4}, &ring, {{{0, 1, 2, 3}, {{5, 6, 7, 8}}}}},
      {"a ring whose hole turns as its outer loop does", {0, 1, 2, 3, 0, 4, 7, 6, 5, 4}, &ring,
       {{{0, 1, 2, 3}, {{5, 6, 7, 8}}}}},
      // The hole's part comes first; the outer loop is the larger.
      {"a ring bridged from the last corner of its outer loop", {1, 2, 3, 0, 4, 5, 6, 7, 4, 0}, &ring,
       {{{0, 1, 2, 9}, {{4, 5, 6, 7}}}}},
      {"two holes, each bridged from the same corner", {0, 1, 2, 3, 0, 4, 5, 6, 4, 0, 7, 8, 9, 7}, &two_holes,
       {{{0, 1, 2, 3}, {{5, 6, 7}, {10, 11, 12}}}}},
      {"a bridge to a square beside the face: two faces", {0, 1, 2, 3, 0, 4, 5, 6, 7, 4}, &apart,
       {{{0, 1, 2, 3}, {}}, {{5, 6, 7, 8}, {}}}},
      {"a loop inside through a corner of the outer loop is a face of its own", {0, 1, 2, 3, 0, 4, 5},
       &through_corner, {{{0, 1, 2, 3}, {}}, {{4, 5, 6}, {}}}},
      {"a corner repeated next to itself", {5, 8, 8, 1}, &corner_triangle, {{{0, 2, 3}, {}}}},
      {"one quad written 234 times in one loop", repeated({0, 1, 2, 3}, 234), &ring, {{{0, 1, 2, 3}, {}}}},
      {"a quad and then the same quad backwards", {0, 1, 2, 3, 0, 3, 2, 1}, &ring, {{{0, 1, 2, 3}, {}}}},
      {"a quad whose edge 2-3 comes again, doubled: the quad of corners 0, 1, 4, 5", {0, 1, 2, 3, 2, 3, 0, 1}, &ring, {{{0, 1, 4, 5}, {}}}},
      {"a figure eight: the first of two lobes alike is the outer one", {0, 1, 2, 0, 3, 4}, &eight,
       {{{0, 1, 2}, {}}, {{3, 4, 5}, {}}}},
      {"a figure eight whose second lobe is larger", {0, 1, 2, 0, 3, 4}, &eight_uneven,
       {{{3, 4, 5}, {}}, {{0, 1, 2}, {}}}},
      {"a face touching itself at two places", {0, 1, 2, 3, 4, 5, 3, 6, 1, 7}, &chain,
       {{{1, 2, 6, 7}, {}}, {{3, 4, 5}, {}}, {{0, 8, 9}, {}}}},
      {"a face that repeats no point", {3, 1, 2}, &ring, {{{0, 1, 2}, {}}}},
      {"a spike: one edge there and back", {0, 1, 2, 1}, &ring, {}},
      {"one point over and over", {7, 7, 7, 7}, &ring, {}},
      {"two corners", {0, 1}, &ring, {}},
      {"no corner", {}, &ring, {}},
  };
  polygon::repeated_point_splitter_t splitter;
  for (const auto& c : cases) {
    const std::vector<face_t> faces = split(splitter, c.ids, corners_at(c.ids, *c.points));
    EXPECT_EQ(faces, c.faces) << c.what << ": got " << describe(faces) << ", expected " << describe(c.faces);
  }
}

TEST(RepeatedPointSplitter, TheConcavePolygonOfTheCorpusIsARingWithOneHole) {
  // One face of 66 corners: an outer 32-gon from vertex 27 round to 31, a
  // step to 32, the inner 32-gon round to 29, and back by 32 and 31.
  const obj_face_t face = read_first_face(ORVANE_CORPUS_DIR "/assimp/OBJ/concave_polygon.obj");
  ASSERT_EQ(face.vertex_ids.size(), 66u);
  polygon::repeated_point_splitter_t splitter;
  ASSERT_EQ(splitter.split(face.vertex_ids, face.coords), 1u);
  ASSERT_EQ(splitter.hole_count(0), 1u);
  const auto outer = splitter.outer(0), hole = splitter.hole(0, 0);
  ASSERT_EQ(outer.size(), 32u);
  ASSERT_EQ(hole.size(), 32u);
  EXPECT_EQ(face.vertex_ids[outer[0]], 27u);
  EXPECT_EQ(face.vertex_ids[outer[31]], 31u);
  EXPECT_EQ(face.vertex_ids[hole[0]], 32u);
  EXPECT_EQ(face.vertex_ids[hole[31]], 29u);
  // The face lies in x = -1.146. The shoelace sums of the file's (y, z)
  // pairs, worked out apart from this code: the outer 32-gon has area
  // 1.7208717520, the inner one 1.4753750648, the ring 0.2454966872.
  const double outer_area = twice_area(face.coords, outer, 0) / 2, hole_area = twice_area(face.coords, hole, 0) / 2;
  EXPECT_NEAR(outer_area, 1.7208717520, 1e-9);
  EXPECT_NEAR(hole_area, -1.4753750648, 1e-9);
  EXPECT_NEAR(outer_area + hole_area, 0.2454966872, 1e-9);
}

TEST(RepeatedPointSplitter, LongLoopsSplitInOnePass) {
  polygon::repeated_point_splitter_t splitter;
  // 100,000 corners that come back to the first at the end.
  loop_t ids;
  std::vector<point3_t> coords;
  for (std::uint32_t k = 0; k < 99999; ++k) {
    ids.push_back(k);
    coords.push_back({std::cos(k * 6.283185307179586 / 99999), std::sin(k * 6.283185307179586 / 99999), 0});
  }
  ids.push_back(0);
  coords.push_back(coords[0]);
  ASSERT_EQ(splitter.split(ids, coords), 1u);
  EXPECT_EQ(splitter.hole_count(0), 0u);
  ASSERT_EQ(splitter.outer(0).size(), 99999u);
  EXPECT_EQ(splitter.outer(0)[99998], 99998u);

  // A ring of two 50,000-gons, the inner one the other way round, bridged.
  ids.clear();
  coords.clear();
  const auto circle = [&](std::uint32_t first, double radius, double turn) {
    for (std::uint32_t k = 0; k < 49999; ++k) {
      ids.push_back(first + k);
      const double angle = turn * k * 6.283185307179586 / 49999;
      coords.push_back({radius * std::cos(angle), radius * std::sin(angle), 0});
    }
    ids.push_back(first);
    coords.push_back({radius, 0, 0});
  };
  circle(0, 2, 1);
  circle(100000, 1, -1);
  ASSERT_EQ(ids.size(), 100000u);
  ASSERT_EQ(splitter.split(ids, coords), 1u);
  ASSERT_EQ(splitter.hole_count(0), 1u);
  EXPECT_EQ(splitter.outer(0).size(), 49999u);
  EXPECT_EQ(splitter.hole(0, 0).size(), 49999u);
  EXPECT_EQ(splitter.hole(0, 0)[0], 50000u);

  // Nested repeats 50,000 deep: 0 1 2 ... 49999 49999 ... 2 1 0 is all
  // doubled edges, and no face.
  ids.clear();
  for (std::uint32_t k = 0; k < 50000; ++k) ids.push_back(k);
  for (std::uint32_t k = 50000; k-- > 0;) ids.push_back(k);
  coords.assign(ids.size(), point3_t{});
  EXPECT_EQ(splitter.split(ids, coords), 0u);
}

// The rule as it reads, one part at a time, with copies of everything.
std::vector<face_t> reference_split(const loop_t& ids, const std::vector<point3_t>& coords) {
  std::vector<loop_t> parts;
  const auto cut = [&](const auto& self, const loop_t& part) -> void {
    for (std::size_t i = 0; i < part.size(); ++i)
      for (std::size_t j = i + 1; j < part.size(); ++j)
        if (ids[part[j]] == ids[part[i]]) {
          self(self, loop_t(part.begin() + i, part.begin() + j));
          loop_t rest(part.begin(), part.begin() + i);
          rest.insert(rest.end(), part.begin() + j, part.end());
          self(self, rest);
          return;
        }
    parts.push_back(part);
  };
  loop_t all;
  for (std::uint32_t k = 0; k < ids.size(); ++k) all.push_back(k);
  cut(cut, all);

  const auto same_cycle = [&](const loop_t& a, const loop_t& b) {
    if (a.size() != b.size()) return false;
    const std::size_t m = a.size();
    for (std::size_t shift = 0; shift < m; ++shift)
      for (const bool backwards : {false, true}) {
        bool same = true;
        for (std::size_t k = 0; k < m && same; ++k)
          same = ids[a[k]] == ids[b[backwards ? (shift + m - k) % m : (shift + k) % m]];
        if (same) return true;
      }
    return false;
  };
  std::vector<loop_t> kept;
  for (const loop_t& part : parts)
    if (part.size() >= 3 && std::none_of(kept.begin(), kept.end(), [&](const loop_t& k) { return same_cycle(k, part); }))
      kept.push_back(part);
  if (kept.size() <= 1) return kept.empty() ? std::vector<face_t>{} : std::vector<face_t>{{kept[0], {}}};

  std::size_t outer = 0;
  double largest = -1;
  for (std::size_t p = 0; p < kept.size(); ++p) {
    const point3_t n = polygon::newell_vector(coords, kept[p]);
    if (std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) > largest) {
      largest = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      outer = p;
    }
  }
  const int dropped = polygon::dropped_axis(polygon::newell_vector(coords, kept[outer]));
  std::vector<face_t> faces = {{kept[outer], {}}};
  for (std::size_t p = 0; p < kept.size(); ++p) {
    if (p == outer) continue;
    const bool touches = std::any_of(kept[p].begin(), kept[p].end(), [&](std::uint32_t c) {
      return std::any_of(kept[outer].begin(), kept[outer].end(), [&](std::uint32_t o) { return ids[o] == ids[c]; });
    });
    if (!touches && polygon::inside_even_odd(coords[kept[p][0]], coords, kept[outer], dropped)) {
      faces[0].holes.push_back(kept[p]);
    } else {
      faces.push_back({kept[p], {}});
    }
  }
  return faces;
}

TEST(RepeatedPointSplitter, ArbitraryIdsSplitAsTheRuleReadsIntoFacesThatTriangulate) {
  std::mt19937 random(20240611);
  // Few distinct ids make many repeats; they are spread over the whole
  // 32-bit range, its ends included.
  const std::uint32_t id_values[] = {0, 1, 2, 7, 1000, 65535, 65536, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff};
  polygon::repeated_point_splitter_t splitter;
  polygon::face_triangulator_t triangulator;
  std::size_t with_holes = 0, with_several_faces = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 40)(random);
    const std::size_t distinct = std::uniform_int_distribution<std::size_t>(1, std::size(id_values))(random);
    // Points on a small grid, often at one spot or in one line: ties of
    // every kind. Either each id has one position, or each corner its own.
    const bool by_id = round % 2 == 0;
    std::uniform_int_distribution<int> grid(-3, 3);
    std::vector<point3_t> position_of(std::size(id_values));
    for (point3_t& p : position_of) p = {double(grid(random)), double(grid(random)), round % 3 == 0 ? 0.0 : grid(random)};
    loop_t ids;
    std::vector<point3_t> coords;
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t which = std::uniform_int_distribution<std::size_t>(0, distinct - 1)(random);
      ids.push_back(id_values[which]);
      coords.push_back(by_id ? position_of[which] : point3_t{double(grid(random)), double(grid(random)), 0});
    }
    const std::vector<face_t> expected = reference_split(ids, coords);
    const std::vector<face_t> faces = split(splitter, ids, coords);
    ASSERT_EQ(faces, expected) << "round " << round << ": got " << describe(faces) << ", expected "
                               << describe(expected);
    // Whatever the faces, triangulating them stays within their corners.
    for (const face_t& face : faces) {
      const std::vector<std::span<const std::uint32_t>> holes(face.holes.begin(), face.holes.end());
      std::vector<bool> in_face(n, false);
      std::size_t corners = face.outer.size();
      for (const std::uint32_t c : face.outer) in_face[c] = true;
      for (const loop_t& hole : face.holes) {
        corners += hole.size() + 2;
        for (const std::uint32_t c : hole) in_face[c] = true;
      }
      const auto triangles = triangulator.split(coords, face.outer, holes);
      ASSERT_EQ(triangles.size(), corners - 2) << "round " << round;
      for (const auto& t : triangles)
        for (const std::uint32_t c : t) ASSERT_TRUE(c < n && in_face[c]) << "round " << round;
    }
    with_holes += !faces.empty() && !faces[0].holes.empty();
    with_several_faces += faces.size() > 1;
  }
  // The rounds reached every branch of the rule.
  EXPECT_GT(with_holes, 100u);
  EXPECT_GT(with_several_faces, 100u);
}

}  // namespace
}  // namespace polygon_test

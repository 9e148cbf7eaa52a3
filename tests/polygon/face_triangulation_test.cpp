// The triangles of a face, with and without holes: a face without holes is
// split as it always was, a face with holes is covered exactly by triangles
// that turn its way, and each triangle says which of its edges are the
// face's own.

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "polygon/face_triangulation.hpp"
#include "polygon/repeated_points.hpp"
#include "tests/polygon/polygon_test_support.hpp"

namespace polygon_test {
namespace {

using polygon::triangle_t;
using loop_t = std::vector<std::uint32_t>;
using plane_t = std::vector<std::pair<double, double>>;

// A loop given in (a, b), put into the plane that `plane` names: "xy" is
// z = 0, "yz" is x = 1 (its projection drops x), "zx" is y = 2.
point3_t in_plane(double a, double b, const std::string& plane) {
  return plane == "xy" ? point3_t{a, b, 0} : plane == "yz" ? point3_t{1, a, b} : point3_t{b, 2, a};
}

// A face in space with its loops as indices into its coords, which hold
// the corners of all loops backwards: the loops' own order is all that counts.
struct face_t {
  std::vector<point3_t> coords;
  loop_t outer;
  std::vector<loop_t> holes;

  face_t(const plane_t& outer_corners, const std::vector<plane_t>& hole_corners = {},
         const std::string& plane = "xy") {
    std::size_t total = outer_corners.size();
    for (const plane_t& hole : hole_corners) total += hole.size();
    coords.resize(total);
    std::uint32_t next = static_cast<std::uint32_t>(total);
    const auto add = [&](const plane_t& corners, loop_t& loop) {
      for (const auto& [a, b] : corners) {
        coords[--next] = in_plane(a, b, plane);
        loop.push_back(next);
      }
    };
    add(outer_corners, outer);
    holes.resize(hole_corners.size());
    for (std::size_t h = 0; h < hole_corners.size(); ++h) add(hole_corners[h], holes[h]);
  }

  [[nodiscard]] std::vector<std::span<const std::uint32_t>> hole_spans() const {
    return {holes.begin(), holes.end()};
  }
};

plane_t backwards(plane_t corners) {
  std::reverse(corners.begin(), corners.end());
  return corners;
}

plane_t square(double left, double bottom, double side) {
  return {{left, bottom}, {left + side, bottom}, {left + side, bottom + side}, {left, bottom + side}};
}

std::string text(const triangle_t& t) {
  return "(" + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + ")";
}

// Whether the interiors of two triangles meet: no side of either separates them.
bool interiors_meet(const std::array<point2_t, 3>& s, const std::array<point2_t, 3>& t, double tolerance) {
  for (const auto* triangle : {&s, &t}) {
    for (int k = 0; k < 3; ++k) {
      const point2_t& a = (*triangle)[k];
      const point2_t& b = (*triangle)[(k + 1) % 3];
      const double nu = b.v - a.v, nv = a.u - b.u;
      double s_min = INFINITY, s_max = -INFINITY, t_min = INFINITY, t_max = -INFINITY;
      for (const point2_t& p : s) s_min = std::min(s_min, nu * p.u + nv * p.v), s_max = std::max(s_max, nu * p.u + nv * p.v);
      for (const point2_t& p : t) t_min = std::min(t_min, nu * p.u + nv * p.v), t_max = std::max(t_max, nu * p.u + nv * p.v);
      const double scale = std::hypot(nu, nv) * tolerance;
      if (s_max <= t_min + scale || t_max <= s_min + scale) return false;
    }
  }
  return true;
}

// The checks of a face with holes split right: as many triangles as a
// polygon with holes has, none of area 0, each turning as the outer loop
// and lying in the face (off the holes), no two overlapping, together as
// large as the face; and the loop edges marked are the loops' own edges,
// each in one triangle.
void expect_exact_cover(std::span<const point3_t> coords, std::span<const std::uint32_t> outer,
                        std::span<const std::span<const std::uint32_t>> holes, std::span<const triangle_t> triangles,
                        std::span<const std::uint8_t> loop_edges, const std::string& what) {
  const int dropped = polygon::dropped_axis(polygon::newell_vector(coords, outer));
  const double outer_area = twice_area(coords, outer, dropped);
  double face_area = std::fabs(outer_area);
  std::size_t corners = outer.size();
  std::set<std::pair<std::uint32_t, std::uint32_t>> edges;
  const auto add_edges = [&](std::span<const std::uint32_t> loop) {
    for (std::size_t k = 0; k < loop.size(); ++k)
      edges.insert(std::minmax(loop[k], loop[(k + 1) % loop.size()]));
  };
  add_edges(outer);
  for (const auto hole : holes) {
    face_area -= std::fabs(twice_area(coords, hole, dropped));
    corners += hole.size();
    add_edges(hole);
  }
  ASSERT_EQ(triangles.size(), corners + 2 * holes.size() - 2) << what;
  ASSERT_EQ(loop_edges.size(), triangles.size()) << what;

  std::vector<std::array<point2_t, 3>> planar;
  double covered = 0, extent = 0;
  std::set<std::pair<std::uint32_t, std::uint32_t>> marked;
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const triangle_t& t = triangles[i];
    const std::vector<point3_t> at = {coords[t[0]], coords[t[1]], coords[t[2]]};
    const double area = twice_area(at, std::vector<std::uint32_t>{0, 1, 2}, dropped);
    EXPECT_GT(area * outer_area, 1e-12 * face_area * std::fabs(outer_area)) << what << ": triangle " << text(t);
    covered += area;
    const point3_t centre = {(at[0].x + at[1].x + at[2].x) / 3, (at[0].y + at[1].y + at[2].y) / 3,
                             (at[0].z + at[1].z + at[2].z) / 3};
    EXPECT_TRUE(polygon::inside_even_odd(centre, coords, outer, dropped)) << what << ": triangle " << text(t);
    for (const auto hole : holes)
      EXPECT_FALSE(polygon::inside_even_odd(centre, coords, hole, dropped)) << what << ": triangle " << text(t);
    planar.push_back({polygon::project(at[0], dropped), polygon::project(at[1], dropped),
                      polygon::project(at[2], dropped)});
    for (const point2_t& p : planar.back()) extent = std::max({extent, std::fabs(p.u), std::fabs(p.v)});
    for (int k = 0; k < 3; ++k) {
      const auto edge = std::minmax(t[k], t[(k + 1) % 3]);
      const bool own = edges.count(edge) != 0;
      EXPECT_EQ((loop_edges[i] >> k & 1) != 0, own) << what << ": edge " << k << " of triangle " << text(t);
      if (own) {
        EXPECT_TRUE(marked.insert(edge).second) << what << ": a loop edge in two triangles";
      }
    }
  }
  EXPECT_NEAR(std::fabs(covered), face_area, 1e-9 * face_area) << what;
  EXPECT_EQ(marked.size(), edges.size()) << what << ": loop edges in no triangle";
  for (std::size_t i = 0; i < planar.size(); ++i)
    for (std::size_t j = i + 1; j < planar.size(); ++j)
      EXPECT_FALSE(interiors_meet(planar[i], planar[j], 1e-12 * extent))
          << what << ": triangles " << text(triangles[i]) << " and " << text(triangles[j]) << " overlap";
}

TEST(FaceTriangulator, AFaceWithoutHolesIsSplitInTheProjectionOfItsNewellNormalAsTheEarCutterSplitsIt) {
  const plane_t l_shape = {{2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}, {2, 0}};
  // The ear cutter's split of the L from corner 1, its reflex one, and the
  // face's own edges among those of each triangle.
  const std::vector<triangle_t> l_split = {{1, 2, 3}, {1, 3, 4}, {0, 1, 4}, {0, 4, 5}};
  const std::vector<std::uint8_t> l_edges = {0b011, 0b010, 0b001, 0b110};
  const std::vector<triangle_t> pentagon_fan = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
  const std::vector<std::uint8_t> fan_edges = {0b011, 0b010, 0b110};
  const struct {
    const char* what;
    face_t face;
    // As corner numbers of the outer loop.
    std::vector<triangle_t> triangles;
    std::vector<std::uint8_t> loop_edges;
  } cases[] = {
      {"triangle", face_t({{0, 0}, {1, 0}, {0, 1}}), {{0, 1, 2}}, {0b111}},
      {"triangle on a line", face_t({{0, 0}, {1, 1}, {2, 2}}), {{0, 1, 2}}, {0b111}},
      {"L", face_t(l_shape), l_split, l_edges},
      {"L in the y-z plane: x is dropped", face_t(l_shape, {}, "yz"), l_split, l_edges},
      {"L in the z-x plane: y is dropped", face_t(l_shape, {}, "zx"), l_split, l_edges},
      {"convex pentagon: the fan", face_t({{0, 0}, {2, 0}, {3, 1}, {1, 3}, {-1, 1}}), pentagon_fan, fan_edges},
      {"bow tie whose halves cancel: the fan", face_t({{0, 0}, {2, 2}, {2, 0}, {0, 2}}), {{0, 1, 2}, {0, 2, 3}},
       {0b011, 0b110}},
      {"corners on a line: the fan", face_t({{0, 0}, {1, 1}, {2, 2}, {3, 3}}), {{0, 1, 2}, {0, 2, 3}}, {0b011, 0b110}},
      {"holes of fewer than three corners are none", face_t(l_shape, {{{0.5, 0.5}}, {{0.5, 1.5}, {0.5, 0.4}}}),
       l_split, l_edges},
  };
  polygon::face_triangulator_t triangulator;
  for (const auto& c : cases) {
    const auto holes = c.face.hole_spans();
    const auto triangles = triangulator.split(c.face.coords, c.face.outer, holes);
    std::vector<triangle_t> expected;
    for (const triangle_t& t : c.triangles) expected.push_back({c.face.outer[t[0]], c.face.outer[t[1]], c.face.outer[t[2]]});
    EXPECT_EQ(std::vector<triangle_t>(triangles.begin(), triangles.end()), expected) << c.what;
    const auto edges = triangulator.loop_edges();
    EXPECT_EQ(std::vector<std::uint8_t>(edges.begin(), edges.end()), c.loop_edges) << c.what;
  }
  // A quad out of its plane, concave seen along z: the ear at corner 2,
  // then the rest.
  const std::vector<point3_t> bent = {{0, 0, 0}, {3, 1, 0.2}, {0, 3, 0}, {1, 1, -0.3}};
  const loop_t loop = {0, 1, 2, 3};
  const auto triangles = triangulator.split(bent, loop);
  EXPECT_EQ(std::vector<triangle_t>(triangles.begin(), triangles.end()), (std::vector<triangle_t>{{1, 2, 3}, {0, 1, 3}}));
  EXPECT_EQ(std::vector<std::uint8_t>(triangulator.loop_edges().begin(), triangulator.loop_edges().end()),
            (std::vector<std::uint8_t>{0b011, 0b101}));
  // Fewer than three corners: nothing, holes or not.
  const std::vector<loop_t> hole = {{0, 1, 2}};
  const std::vector<std::span<const std::uint32_t>> spans(hole.begin(), hole.end());
  EXPECT_TRUE(triangulator.split(bent, std::vector<std::uint32_t>{0, 1}, spans).empty());
  EXPECT_TRUE(triangulator.loop_edges().empty());
}

plane_t l_outline(double size) {
  return {{0, 0}, {2 * size, 0}, {2 * size, size}, {size, size}, {size, 2 * size}, {0, 2 * size}};
}

TEST(FaceTriangulator, AFaceWithHolesIsCoveredExactly) {
  plane_t notched_hole = {{4, 4}, {16, 4}, {16, 16}, {12, 16}, {12, 8}, {8, 8}, {8, 16}, {4, 16}};
  std::vector<plane_t> grid;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) grid.push_back(backwards(square(1 + 3 * column, 1 + 3 * row, 2)));
  // A plate of 4 by 6 octagons in rows and columns, given in no order.
  std::vector<plane_t> plate;
  for (int k = 0; k < 24; ++k) {
    const int row = (k * 5) % 24 / 6, column = (k * 5) % 6;
    plane_t octagon;
    for (const auto& [a, b] : plane_t{{2, 0}, {4, 0}, {6, 2}, {6, 4}, {4, 6}, {2, 6}, {0, 4}, {0, 2}})
      octagon.push_back({10.0 * column + 2 + a, 10.0 * row + 2 + b});
    plate.push_back(k % 3 == 0 ? octagon : backwards(octagon));
  }
  // Where the closest pair's joining edge would leave the face. Squares on
  // the diagonal: the edge from each to the outer corner runs through the
  // next one along, which is joined later.
  const std::vector<plane_t> on_diagonal = {backwards(square(11, 11, 6)), backwards(square(3, 3, 4)),
                                            backwards(square(51, 2, 5)), backwards(square(1, 52, 5)),
                                            square(42, 42, 5)};
  // The second hole's closest corner is where the first hole was joined,
  // and of its two copies only the second faces it.
  const std::vector<plane_t> at_a_joined_corner = {square(43, 43, 6), backwards(square(32, 12, 6))};
  // The second hole has a corner on the first hole's joining edge.
  const std::vector<plane_t> on_a_joining_edge = {backwards(square(81, 51, 5)), backwards(square(93, 73, 5))};
  // A hole in a pinwheel of four bars, given first: every edge from it to
  // an outer corner runs through a bar, which is joined after it.
  const std::vector<plane_t> in_a_pinwheel = {
      backwards(square(45, 45, 10)), backwards(plane_t{{25, 25}, {69, 25}, {69, 30}, {25, 30}}),
      backwards(plane_t{{70, 25}, {75, 25}, {75, 69}, {70, 69}}), backwards(plane_t{{31, 70}, {75, 70}, {75, 75}, {31, 75}}),
      backwards(plane_t{{25, 31}, {30, 31}, {30, 75}, {25, 75}})};
  // An outer loop with a narrow notch, its left wall with a corner right
  // across from a hole in the right arm.
  const plane_t notched = {{0, 0}, {100, 0}, {100, 100}, {52, 100}, {52, 10}, {48, 10}, {48, 53}, {48, 100}, {0, 100}};
  const struct {
    const char* what;
    face_t face;
  } cases[] = {
      {"square with a square hole the other way round", face_t(square(0, 0, 10), {backwards(square(3, 3, 4))})},
      {"square with a square hole the same way round", face_t(square(0, 0, 10), {square(3, 3, 4)})},
      {"clockwise square with a hole", face_t(backwards(square(0, 0, 10)), {square(3, 3, 4)})},
      {"square with a hole off the middle", face_t(square(0, 0, 10), {backwards(square(6, 1, 2))})},
      {"triangle with a triangle hole", face_t({{0, 0}, {12, 0}, {0, 12}}, {{{1, 1}, {1, 5}, {5, 1}}})},
      {"L with a hole in each arm", face_t(l_outline(10), {backwards(square(13, 3, 4)), square(3, 13, 4)})},
      {"L with two holes in the y-z plane", face_t(l_outline(10), {backwards(square(13, 3, 4)), square(3, 13, 4)}, "yz")},
      {"L with two holes in the z-x plane", face_t(l_outline(10), {square(13, 3, 4), square(3, 13, 4)}, "zx")},
      {"square with a hole shaped like a U", face_t(square(0, 0, 20), {notched_hole})},
      {"square with nine holes in rows", face_t(square(0, 0, 10), grid)},
      {"plate with 24 octagonal holes in rows", face_t({{0, 0}, {60, 0}, {60, 40}, {0, 40}}, plate)},
      {"square holes on a diagonal", face_t(square(0, 0, 100), on_diagonal)},
      {"a hole closest to where another was joined", face_t(square(0, 0, 100), at_a_joined_corner)},
      {"a hole with a corner on another's joining edge", face_t(square(0, 0, 100), on_a_joining_edge)},
      {"a hole that sees the outer loop only past holes joined after it", face_t(square(0, 0, 100), in_a_pinwheel)},
      {"a hole closest to a corner across a notch", face_t(notched, {backwards(square(53.5, 50, 6))})},
  };
  polygon::face_triangulator_t triangulator;
  for (const auto& c : cases) {
    const auto holes = c.face.hole_spans();
    const auto triangles = triangulator.split(c.face.coords, c.face.outer, holes);
    expect_exact_cover(c.face.coords, c.face.outer, holes, triangles, triangulator.loop_edges(), c.what);
  }
}

TEST(FaceTriangulator, TheConcavePolygonOfTheCorpusIsCoveredByTheRingItsLoopsMake) {
  const obj_face_t face = read_first_face(ORVANE_CORPUS_DIR "/assimp/OBJ/concave_polygon.obj");
  polygon::repeated_point_splitter_t splitter;
  ASSERT_EQ(splitter.split(face.vertex_ids, face.coords), 1u);
  ASSERT_EQ(splitter.hole_count(0), 1u);
  const std::span<const std::uint32_t> holes[] = {splitter.hole(0, 0)};
  polygon::face_triangulator_t triangulator;
  const auto triangles = triangulator.split(face.coords, splitter.outer(0), holes);
  expect_exact_cover(face.coords, splitter.outer(0), holes, triangles, triangulator.loop_edges(), "concave_polygon.obj");
  // The ring's area, from the shoelace sums of the file's 32-gons.
  double area = 0;
  for (const triangle_t& t : triangles)
    area += twice_area(face.coords, std::vector<std::uint32_t>{t[0], t[1], t[2]}, 0) / 2;
  EXPECT_NEAR(area, 0.2454966872, 1e-9);
}

TEST(FaceTriangulator, EachHoleJoinsTheLoopBuiltSoFarAtTheFirstOfItsClosestPairs) {
  // Past the ear cutter's limit the joined loop is split as its fan, which
  // shows the loop corner by corner.
  plane_t outer;
  for (int k = 0; k < 4000; ++k) outer.push_back({4.0 * k, 0});  // 0, 4, .., 15996
  outer.insert(outer.end(), {{16000, 0}, {16000, 1000}, {0, 1000}});
  // Hole 0 turns as the outer loop does, and is walked backwards. Outer
  // corner 250, at (1000, 0), is as close to its corners 0 and 59, at
  // (1001, 100) and (999, 100), as any pair: corner 0 comes first.
  plane_t first = {{1001, 100}, {1200, 300}};
  for (int k = 0; k < 56; ++k) first.push_back({1200 - k * 400.0 / 55, 400});
  first.insert(first.end(), {{800, 300}, {999, 100}});
  // Hole 1 turns the other way and is walked as written. Its corner 0, at
  // (8002, 100), is as close to outer corners 2000 and 2001, at (8000, 0)
  // and (8004, 0): corner 2000 comes first.
  plane_t second = {{8002, 100}, {7800, 300}};
  for (int k = 0; k < 27; ++k) second.push_back({7800 + k * 400.0 / 26, 400});
  second.push_back({8200, 300});
  const face_t face(outer, {first, second});
  ASSERT_EQ(face.holes[0].size(), 60u);
  ASSERT_EQ(face.holes[1].size(), 30u);

  loop_t expected(face.outer.begin(), face.outer.begin() + 251);
  expected.push_back(face.holes[0][0]);
  for (std::size_t k = 59; k >= 1; --k) expected.push_back(face.holes[0][k]);
  expected.push_back(face.holes[0][0]);
  expected.push_back(face.outer[250]);
  expected.insert(expected.end(), face.outer.begin() + 251, face.outer.begin() + 2001);
  for (std::size_t k = 0; k < 30; ++k) expected.push_back(face.holes[1][k]);
  expected.push_back(face.holes[1][0]);
  expected.push_back(face.outer[2000]);
  expected.insert(expected.end(), face.outer.begin() + 2001, face.outer.end());
  ASSERT_GT(expected.size(), polygon::ear_cutter_t::max_cut_corners);

  polygon::face_triangulator_t triangulator;
  const auto holes = face.hole_spans();
  const auto triangles = triangulator.split(face.coords, face.outer, holes);
  ASSERT_EQ(triangles.size(), expected.size() - 2);
  loop_t joined = {triangles[0][0]};
  for (const triangle_t& t : triangles) {
    ASSERT_EQ(t[0], expected[0]);
    joined.push_back(t[1]);
  }
  joined.push_back(triangles.back()[2]);
  EXPECT_EQ(joined, expected);
  // The joining edges run inside the face; the hole's edges, walked either
  // way, are its own.
  const auto edges = triangulator.loop_edges();
  const std::size_t at_first_join = 250;  // the triangle (outer 0, outer 250, hole 0 corner 0)
  EXPECT_EQ(triangles[at_first_join - 1][2], face.holes[0][0]);
  EXPECT_EQ(edges[at_first_join - 1] & 0b010, 0);
  EXPECT_EQ(edges[at_first_join] & 0b010, 0b010);  // hole 0 corners 0 to 59
}

}  // namespace
}  // namespace polygon_test

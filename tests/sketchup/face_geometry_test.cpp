// Texture placement and triangulation of single faces.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "sketchup/geometry.hpp"
#include "sketchup/texture_placement.hpp"
#include "sketchup/triangulate.hpp"

namespace {

using namespace sketchup;

// The corners of a test face are its points in the order given, so a position in the loop and an
// index into the points are the same number; loop_of(4) gives 0, 1, 2, 3. The helpers below rely
// on this when they index results by corner.
std::vector<index_t> loop_of(std::size_t n) {
  std::vector<index_t> loop(n);
  std::iota(loop.begin(), loop.end(), 0);
  return loop;
}

// Each entry of corners is a position in the loop, and uv[k] belongs to corners[k], not to corner
// k. The list of uv must be at least as long as that of corners, because only the latter sets the
// number of steps.
uv_pairs_t pairs_at(const std::vector<index_t>& corners, const std::vector<uv_t>& uv) {
  uv_pairs_t pairs;
  pairs.count = static_cast<std::uint32_t>(corners.size());
  for (std::size_t k = 0; k < corners.size(); ++k) {
    pairs.corners[k] = corners[k];
    pairs.uv[k] = uv[k];
  }
  return pairs;
}

// Runs place_texture over a whole face, with one slot per corner made ready before the call. The
// scales default to 1, so the tests that leave them out work in plain units.
std::vector<uv_t> place(const std::vector<su_point3d_t>& points, const uv_pairs_t& given, double s = 1, double t = 1) {
  const auto loop = loop_of(points.size());
  std::vector<uv_t> uv(points.size());
  place_texture(loop, points, given, s, t, uv);
  return uv;
}

void expect_uv(const std::vector<uv_t>& got, const std::vector<uv_t>& want, const std::string& what) {
  // A failed size check leaves only this helper, before the loop could read past the shorter list;
  // the calling test goes on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_NEAR(got[k][0], want[k][0], 1e-9) << what << ", corner " << k << " u";
    EXPECT_NEAR(got[k][1], want[k][1], 1e-9) << what << ", corner " << k << " v";
  }
}

// A convex hexagon in the plane z = 2, and a pentagon, turning counter-
// clockwise seen from above.
const std::vector<su_point3d_t> hexagon = {{0, 0, 2}, {4, -1, 2}, {7, 2, 2}, {6, 6, 2}, {2, 7, 2}, {-1, 4, 2}};
const std::vector<su_point3d_t> pentagon = {{0, 0, 0}, {5, 0, 0}, {6, 4, 0}, {2, 6, 0}, {-1, 3, 0}};

// The expected uv of each corner, from a formula in x and y alone. Dropping z is right only for
// faces of constant z, such as the hexagon and the pentagon.
std::vector<uv_t> mapped(const std::vector<su_point3d_t>& points, const std::function<uv_t(double, double)>& map) {
  std::vector<uv_t> uv;
  for (const su_point3d_t& p : points) uv.push_back(map(p.x, p.y));
  return uv;
}

TEST(TexturePlacement, CornersWithPairsKeepThemExactly) {
  const std::vector<su_point3d_t> triangle = {{0, 0, 0}, {3, 0, 0}, {0, 5, 0}};
  // The corners are named out of order, so a placement that matched pairs by their position in the
  // list would fail here.
  const auto given = pairs_at({2, 0, 1}, {{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}});
  const auto uv = place(triangle, given);
  // Compared for equality, without a tolerance: a given pair has to come back as it was, not
  // recomputed through a fitted mapping.
  EXPECT_EQ(uv[2], (uv_t{0.1, 0.2}));
  EXPECT_EQ(uv[0], (uv_t{0.3, 0.4}));
  EXPECT_EQ(uv[1], (uv_t{0.5, 0.6}));
}

TEST(TexturePlacement, WithoutPairsAPlanarProjectionOfOneRepeatPerScale) {
  struct projection_case {
    const char* what;
    std::vector<su_point3d_t> points;
    double s, t;
    std::vector<uv_t> expected;
  };
  // The order of the points decides which way a face looks: the third case has the first one's
  // points with the last two swapped, which turns its normal down. In the second case the corner
  // (4, 6) becomes (4 / 2, 6 / 4) = (2, 1.5).
  const std::vector<projection_case> cases = {
      {"flat, facing up: u along x, v along y",
       {{1, 2, 3}, {4, 2, 3}, {4, 6, 3}},
       1,
       1,
       {{1, 2}, {4, 2}, {4, 6}}},
      {"the scales are inches per repeat", {{1, 2, 3}, {4, 2, 3}, {4, 6, 3}}, 2, 4, {{0.5, 0.5}, {2, 0.5}, {2, 1.5}}},
      {"flat, facing down: mirrored in v so that it reads from below",
       {{1, 2, 3}, {4, 6, 3}, {4, 2, 3}},
       1,
       1,
       {{1, -2}, {4, -6}, {4, -2}}},
      {"upright, facing -y: v goes up", {{0, 5, 0}, {10, 5, 0}, {10, 5, 8}}, 1, 1, {{0, 0}, {10, 0}, {10, 8}}},
      {"upright, facing +x: u along y", {{5, 0, 0}, {5, 10, 0}, {5, 10, 8}}, 1, 1, {{0, 0}, {10, 0}, {10, 8}}},
  };
  for (const projection_case& c : cases) expect_uv(place(c.points, uv_pairs_t{}, c.s, c.t), c.expected, c.what);
}

TEST(TexturePlacement, OnePairShiftsThePlanarProjection) {
  // Corner 2 is the point (6, 4), so it is the one place where the offsets vanish. Corner 0, at
  // (0, 0), then gets (0.25 - 3, 0.75 - 2) = (-2.75, -1.25).
  const auto uv = place(pentagon, pairs_at({2}, {{0.25, 0.75}}), 2, 2);
  expect_uv(uv, mapped(pentagon, [](double x, double y) { return uv_t{0.25 + (x - 6) / 2, 0.75 + (y - 4) / 2}; }),
            "one pair");
}

TEST(TexturePlacement, TwoPairsGiveASimilarity) {
  // Corner 0 -> (0, 0), corner 1 -> (0, 1): the x direction turns into v, a
  // quarter turn, at 1/5 the size; the rest follows.
  const auto uv = place(pentagon, pairs_at({0, 1}, {{0, 0}, {0, 1}}));
  // The minus sign makes it a turn and not a mirror image: corner 2, at (6, 4), goes to (-0.8,
  // 1.2).
  expect_uv(uv, mapped(pentagon, [](double x, double y) { return uv_t{-y / 5, x / 5}; }), "two pairs");
}

TEST(TexturePlacement, ThreePairsGiveTheAffineMapping) {
  const auto affine = [](double x, double y) { return uv_t{0.1 * x + 0.05 * y + 0.3, -0.02 * x + 0.2 * y + 0.1}; };
  const auto expected = mapped(pentagon, affine);
  // Corners 1 and 4 have no pair, so they are what tests the mapping; corner 1, at (5, 0), must
  // come out as (0.8, 0).
  const auto uv = place(pentagon, pairs_at({0, 2, 3}, {expected[0], expected[2], expected[3]}));
  expect_uv(uv, expected, "three pairs");
}

TEST(TexturePlacement, FourPairsGiveTheProjectiveMapping) {
  const auto projective = [](double x, double y) {
    // The divisor runs from 1 at corner 0 to 1.3 at corner 3, so it stays well away from zero over
    // the whole hexagon.
    const double w = 1 + 0.03 * x + 0.02 * y;
    return uv_t{(0.2 * x - 0.1 * y + 1) / w, (0.05 * x + 0.3 * y - 0.5) / w};
  };
  const auto expected = mapped(hexagon, projective);
  // Corners 2 and 5 are left to be worked out. A mapping that ignored the divisor would miss them.
  const auto uv = place(hexagon, pairs_at({0, 1, 3, 4}, {expected[0], expected[1], expected[3], expected[4]}));
  expect_uv(uv, expected, "four pairs, projective");
  // An affine mapping is a projective one too.
  const auto affine = [](double x, double y) { return uv_t{0.5 * x + 0.1, 0.25 * y - 0.1 * x}; };
  const auto flat = mapped(hexagon, affine);
  expect_uv(place(hexagon, pairs_at({5, 2, 0, 3}, {flat[5], flat[2], flat[0], flat[3]})), flat, "four pairs, affine");
}

TEST(TexturePlacement, PairsOnOneLineFallBackToFewerPairs) {
  // Corners 0, 1 and 2 of this pentagon lie on the x axis: no affine
  // mapping through three pairs there, so the first two decide.
  const std::vector<su_point3d_t> points = {{0, 0, 0}, {2, 0, 0}, {5, 0, 0}, {4, 4, 0}, {0, 3, 0}};
  // The third pair contradicts the first two, which would send corner 2 to (0, 2.5). This shows
  // which pairs decided the mapping.
  const auto uv = place(points, pairs_at({0, 1, 2}, {{0, 0}, {0, 1}, {7, 7}}));
  auto expected = mapped(points, [](double x, double y) { return uv_t{-y / 2, x / 2}; });
  // Corner 2 still keeps its own pair, even though that pair had no say in where the others go.
  expected[2] = {7, 7};
  expect_uv(uv, expected, "collinear pairs");
  // With three of four pairs on one line no particular mapping is expected, only that no division
  // by zero reaches the result.
  for (const uv_t& p : place(points, pairs_at({0, 1, 2, 3}, {{0, 0}, {0, 1}, {7, 7}, {1, 1}}))) {
    EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
  }
}

// Twice the signed area of a triangle of the face, seen along its normal.
double signed_area2(const std::vector<su_point3d_t>& points, const triangle_t& t, const vec3& normal) {
  // Positive when the triangle turns counter-clockwise seen from the tip of the normal: (0,0),
  // (1,0), (0,1) with the normal (0,0,1) gives 1, and swapping two corners gives -1.
  const vec3 a = to_vec3(points[t[0]]), b = to_vec3(points[t[1]]), c = to_vec3(points[t[2]]);
  return dot(cross(b - a, c - a), normal);
}

struct polygon_case {
  const char* what;
  std::vector<su_point3d_t> points;  // in loop order
};

std::vector<su_point3d_t> flat(std::vector<std::array<double, 2>> xy) {
  std::vector<su_point3d_t> points;
  for (const auto& p : xy) points.push_back({p[0], p[1], 0});
  return points;
}

std::vector<polygon_case> polygon_cases() {
  // The darts are one shape started at each of its corners. Only the diagonal through the reflex
  // corner stays inside it, so a split that favoured a fixed corner would fail for some of the
  // starts.
  std::vector<polygon_case> cases = {
      {"triangle", flat({{0, 0}, {1, 0}, {0, 1}})},
      {"convex quad", flat({{0, 0}, {4, 0}, {5, 3}, {1, 4}})},
      {"dart, reflex corner 0", flat({{1, 1}, {0, 3}, {-3, -2}, {3, 0}})},
      {"dart, reflex corner 1", flat({{3, 0}, {1, 1}, {0, 3}, {-3, -2}})},
      {"dart, reflex corner 2", flat({{-3, -2}, {3, 0}, {1, 1}, {0, 3}})},
      {"dart, reflex corner 3", flat({{0, 3}, {-3, -2}, {3, 0}, {1, 1}})},
      {"L", flat({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}})},
      {"U", flat({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}})},
      {"corner on a side", flat({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}})},
      {"turning clockwise", flat({{0, 0}, {0, 2}, {1, 1}, {2, 2}, {2, 0}})},
  };
  std::vector<std::array<double, 2>> star, comb;
  for (int k = 0; k < 10; ++k) {
    // Ten corners 36 degrees apart, in turn at radius 10 and 3, so every odd corner is reflex.
    const double a = 3.141592653589793 * k / 5, r = k % 2 == 0 ? 10 : 3;
    star.push_back({r * std::cos(a), r * std::sin(a)});
  }
  cases.push_back({"star", flat(star)});
  // A comb: teeth up from a base, the kind of loop that defeats a fan.
  comb.push_back({0, 0});
  comb.push_back({20, 0});
  for (int tooth = 9; tooth >= 0; --tooth) {
    comb.push_back({2.0 * tooth + 2, 5});
    comb.push_back({2.0 * tooth + 1, 1});
  }
  // Takes off the last valley, (1, 1), so that the leftmost tooth has a flat top from (2, 5) to
  // (0, 5). That leaves 22 corners.
  comb.pop_back();
  comb.push_back({0, 5});
  cases.push_back({"comb", flat(comb)});
  // The L again, tilted out of every axis plane.
  std::vector<su_point3d_t> tilted;
  for (const su_point3d_t& p : flat({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}})) {
    // The x and y axes go to (0.6, 0.8, 0) and (-0.48, 0.36, 0.8), which have length 1 and are at
    // right angles, so the L keeps its shape and its area of 3. The shift also moves it off the
    // origin.
    tilted.push_back({p.x * 0.6 - p.y * 0.48 + 5, p.x * 0.8 + p.y * 0.36 - 2, p.y * 0.8 + 1});
  }
  cases.push_back({"L, tilted", tilted});
  // Circles at and past the corner count from which faces are split as fans.
  for (const std::size_t corners : {triangulator::max_clipped_corners, triangulator::max_clipped_corners + 1000}) {
    std::vector<std::array<double, 2>> circle;
    for (std::size_t k = 0; k < corners; ++k) {
      const double a = 2 * 3.141592653589793 * static_cast<double>(k) / static_cast<double>(corners);
      circle.push_back({100 * std::cos(a), 100 * std::sin(a)});
    }
    cases.push_back({corners > triangulator::max_clipped_corners ? "circle, as a fan" : "circle, clipped",
                     flat(circle)});
  }
  return cases;
}

TEST(Triangulation, EarClippingCoversTheFaceExactlyTurningAsItsLoop) {
  // One splitter takes all the cases in turn, so anything it kept from one face must not disturb
  // the next.
  triangulator splitter;
  for (const polygon_case& c : polygon_cases()) {
    const auto loop = loop_of(c.points.size());
    const face_frame frame = frame_of(loop, c.points);
    const auto triangles = splitter.split(loop, c.points, frame);
    ASSERT_EQ(triangles.size(), c.points.size() - 2) << c.what;
    // Twice the polygon's area from the shoelace sum, along the normal.
    vec3 twice_area;
    for (std::size_t k = 0; k < c.points.size(); ++k) {
      // The modulo closes the loop. Over a closed loop the choice of origin cancels out, so this
      // holds for the shifted L as well.
      twice_area = twice_area + cross(to_vec3(c.points[k]), to_vec3(c.points[(k + 1) % c.points.size()]));
    }
    double covered = 0;
    for (const triangle_t& t : triangles) {
      // Checked apart from the area, since a triangle that names a corner twice has area zero and
      // would pass below.
      EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) << c.what;
      // Zero is allowed because of corners on a side: (0,0), (1,0), (2,0) of "corner on a side"
      // may form a flat triangle.
      const double area2 = signed_area2(c.points, t, frame.normal);
      // Positive: no triangle is flipped, so none overlaps another and the
      // sum equals the area only if they tile the face.
      EXPECT_GE(area2, 0) << c.what << ": triangle " << t[0] << " " << t[1] << " " << t[2];
      covered += area2;
    }
    // For "turning clockwise" the sum is (0, 0, -6); the normal follows the loop and points down,
    // so the expected value is 6.
    const double expected = dot(twice_area, frame.normal);
    // The tolerance grows with the face: 1e-9 for the small shapes, about 6e-8 for the circles,
    // whose doubled area is near 62800.
    EXPECT_NEAR(covered, expected, 1e-12 * std::max(1000.0, std::fabs(expected))) << c.what;
  }
}

TEST(Triangulation, ALoopThatCrossesItselfStillGetsItsTriangles) {
  triangulator splitter;
  // In both loops the parts turn opposite ways and the signed area sums to zero, so neither a
  // normal nor a covered area could be checked. Only the count is: 2 triangles for four corners, 4
  // for six.
  const auto bow_tie = flat({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
  const auto figure_eight = flat({{0, 0}, {2, 2}, {4, 0}, {4, 2}, {2, 0}, {0, 2}});
  for (const auto& points : {bow_tie, figure_eight}) {
    const auto loop = loop_of(points.size());
    EXPECT_EQ(splitter.split(loop, points, frame_of(loop, points)).size(), points.size() - 2);
  }
}

}  // namespace

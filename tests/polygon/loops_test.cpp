// A loop's area vector, the axis its projection drops, and which points lie
// inside it, on its edges and at its corners.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "polygon/loops.hpp"

namespace polygon_test {
namespace {

using polygon::point3_t;

std::vector<std::uint32_t> in_order(std::size_t n) {
  std::vector<std::uint32_t> loop;
  for (std::uint32_t k = 0; k < n; ++k) loop.push_back(k);
  return loop;
}

TEST(Loops, TheNewellVectorIsTwiceTheAreaAlongTheNormalTurningCounterClockwise) {
  const struct {
    const char* what;
    std::vector<point3_t> coords;
    std::vector<std::uint32_t> loop;
    point3_t expected;
  } cases[] = {
      {"unit square in z = 0, counter-clockwise", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3}, {0, 0, 2}},
      {"the same, clockwise", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {3, 2, 1, 0}, {0, 0, -2}},
      // The loop names coords in any order: only its own order counts.
      {"L of area 3 in z = 5, corners shuffled in coords",
       {{1, 1, 5}, {0, 0, 5}, {0, 2, 5}, {2, 0, 5}, {1, 2, 5}, {2, 1, 5}},
       {1, 3, 5, 0, 4, 2},
       {0, 0, 6}},
      {"square in x = 7, in the (y, z) plane", {{7, 0, 0}, {7, 2, 0}, {7, 2, 2}, {7, 0, 2}}, {0, 1, 2, 3}, {8, 0, 0}},
      {"square in y = -1, in the (z, x) plane", {{0, -1, 0}, {0, -1, 3}, {3, -1, 3}, {3, -1, 0}}, {0, 1, 2, 3}, {0, 18, 0}},
      {"triangle in the plane x + y + z = 1", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2}, {1, 1, 1}},
      {"fewer than three corners", {{1, 2, 3}, {4, 5, 6}}, {0, 1}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const point3_t normal = polygon::newell_vector(c.coords, c.loop);
    EXPECT_EQ(normal.x, c.expected.x) << c.what;
    EXPECT_EQ(normal.y, c.expected.y) << c.what;
    EXPECT_EQ(normal.z, c.expected.z) << c.what;
  }
}

TEST(Loops, TheDroppedAxisIsTheLargestComponentXBeforeYBeforeZAndTheRestIsTheProjection) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    point3_t normal;
    int dropped;
  } cases[] = {
      {{0, 0, 1}, 2},  {{0, 0, -1}, 2}, {{-3, 2, 1}, 0}, {{0.5, -4, 4}, 1}, {{1, 1, 1}, 0},
      {{-2, 2, 0}, 0}, {{0, 0, 0}, 0},  {{nan, 1, 2}, 2}, {{1, nan, 1}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(polygon::dropped_axis(c.normal), c.dropped)
        << c.normal.x << " " << c.normal.y << " " << c.normal.z;
  }
  // Each projection keeps the turning seen from the dropped axis's positive end.
  const point3_t p{1, 2, 3};
  EXPECT_EQ(polygon::project(p, 0).u, 2);
  EXPECT_EQ(polygon::project(p, 0).v, 3);
  EXPECT_EQ(polygon::project(p, 1).u, 3);
  EXPECT_EQ(polygon::project(p, 1).v, 1);
  EXPECT_EQ(polygon::project(p, 2).u, 1);
  EXPECT_EQ(polygon::project(p, 2).v, 2);
}

TEST(Loops, EvenOddInsideHoldsTheLeftAndBottomEdgesAndCountsACornerOnTheRayOnceWhereTheLoopPassesThrough) {
  // Given in (u, v); put in z = 0, so that the projection drops z.
  const auto in_plane = [](const std::vector<std::pair<double, double>>& uv) {
    std::vector<point3_t> coords;
    for (const auto& [u, v] : uv) coords.push_back({u, v, 0});
    return coords;
  };
  const std::vector<point3_t> square = in_plane({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  // A notch in the top edge down to (2, 2), and a spike of the bottom edge
  // up to (6, 1) to the right: rays at v = 2 and v = 1 run through corners.
  const std::vector<point3_t> notched =
      in_plane({{0, 0}, {5, 0}, {6, 1}, {7, 0}, {8, 0}, {8, 4}, {3, 4}, {2, 2}, {1, 4}, {0, 4}});
  const std::vector<point3_t> diamond = in_plane({{0, -2}, {2, 0}, {0, 2}, {-2, 0}});
  const struct {
    const char* what;
    const std::vector<point3_t>* loop;
    double u, v;
    bool inside;
  } cases[] = {
      {"inside", &square, 1, 1, true},
      {"outside, left", &square, -1, 1, false},
      {"outside, right", &square, 5, 1, false},
      {"outside, above", &square, 1, 5, false},
      {"on the left edge", &square, 0, 2, true},
      {"on the bottom edge", &square, 2, 0, true},
      {"on the right edge", &square, 4, 2, false},
      {"on the top edge", &square, 2, 4, false},
      {"bottom-left corner", &square, 0, 0, true},
      {"bottom-right corner", &square, 4, 0, false},
      {"top-left corner", &square, 0, 4, false},
      {"ray through the notch's corner, which it only touches", &notched, 1, 2, true},
      {"ray through the spike's tip, which it only touches", &notched, 4, 1, true},
      {"in the notch", &notched, 2, 3, false},
      {"in the spike", &notched, 6, 0.5, false},
      {"ray through two corners the loop passes through, from outside", &diamond, -3, 0, false},
      {"ray through one corner the loop passes through, from inside", &diamond, 0, 0, true},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint32_t> loop = in_order(c.loop->size());
    EXPECT_EQ(polygon::inside_even_odd({c.u, c.v, 0}, *c.loop, loop, 2), c.inside)
        << c.what << " (" << c.u << ", " << c.v << ")";
    // Walked the other way round, the loop holds the same points.
    const std::vector<std::uint32_t> backwards(loop.rbegin(), loop.rend());
    EXPECT_EQ(polygon::inside_even_odd({c.u, c.v, 0}, *c.loop, backwards, 2), c.inside) << c.what << ", backwards";
  }
}

TEST(Loops, EvenOddInsideWorksInEachProjectionAndForLoopsThatCrossThemselves) {
  // The square 0 <= a, b <= 2 in the plane x = 1, tested along x.
  const std::vector<point3_t> wall = {{1, 0, 0}, {1, 2, 0}, {1, 2, 2}, {1, 0, 2}};
  const std::vector<std::uint32_t> square = {0, 1, 2, 3};
  EXPECT_TRUE(polygon::inside_even_odd({9, 1, 1}, wall, square, 0));  // x plays no part
  EXPECT_FALSE(polygon::inside_even_odd({1, 3, 1}, wall, square, 0));
  // Seen along z the square is a line and holds nothing.
  EXPECT_FALSE(polygon::inside_even_odd({1, 1, 1}, wall, square, 2));
  // In y = 0, where u is z and v is x.
  const std::vector<point3_t> floor = {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}};
  EXPECT_TRUE(polygon::inside_even_odd({0.5, 0, 1.5}, floor, square, 1));
  EXPECT_FALSE(polygon::inside_even_odd({2.5, 0, 1.5}, floor, square, 1));
  // A pentagram's points are inside, its centre, wound twice, is not.
  std::vector<point3_t> star;
  for (int k = 0; k < 5; ++k) {
    const double angle = 3.141592653589793 / 2 + k * 4 * 3.141592653589793 / 5;
    star.push_back({10 * std::cos(angle), 10 * std::sin(angle), 0});
  }
  EXPECT_FALSE(polygon::inside_even_odd({0, 0, 0}, star, in_order(5), 2));
  EXPECT_TRUE(polygon::inside_even_odd({0, 7, 0}, star, in_order(5), 2));
  // Fewer than three corners hold nothing, not even their own segment.
  EXPECT_FALSE(polygon::inside_even_odd({0.5, 0, 0}, floor, std::vector<std::uint32_t>{0, 3}, 2));
}

}  // namespace
}  // namespace polygon_test

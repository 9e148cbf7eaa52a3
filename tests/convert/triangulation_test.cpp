// "Triangulate Faces": every face split into triangles that cover it exactly,
// concave faces among them, and strictly convex faces split as the fan.

#include <array>
#include <cmath>
#include <fstream>
#include <set>

#include "convert/geometry.hpp"
#include "tests/convert/convert_support.hpp"
#include "tests/corpus_files.hpp"

namespace convert_test {
namespace {

using polygon::point2_t;
using polygon::triangle_t;

struct face_t {
  std::vector<objlib::vec3_t> corners;
  // The OBJ vertices and 1-based indices of the face.
  objlib::vec3_list_t vertices() const {
    objlib::vec3_list_t list;
    for (const auto& corner : corners) list.push_back(corner);
    return list;
  }
  std::vector<std::int32_t> indices() const {
    std::vector<std::int32_t> list;
    for (std::size_t k = 0; k < corners.size(); ++k) list.push_back(static_cast<std::int32_t>(k + 1));
    return list;
  }
};

// A polygon given in (a, b), put into the plane that `plane` names: "xy" is
// z = 0, "yz" is x = 1 (its projection must drop x), "zx" is y = 2.
face_t in_plane(const std::vector<std::array<double, 2>>& ab, const std::string& plane = "xy") {
  face_t face;
  for (const auto& p : ab) {
    const auto a = static_cast<float>(p[0]), b = static_cast<float>(p[1]);
    face.corners.push_back(plane == "xy" ? objlib::vec3_t{a, b, 0} : plane == "yz" ? objlib::vec3_t{1, a, b}
                                                                                    : objlib::vec3_t{b, 2, a});
  }
  return face;
}

// Twice the signed area of (p, q, r) in the plane that the splitter uses.
struct projection_t {
  int dropped = 2;
  point2_t of(const objlib::vec3_t& p) const {
    return dropped == 0 ? point2_t{p.y, p.z} : dropped == 1 ? point2_t{p.z, p.x} : point2_t{p.x, p.y};
  }
};

std::array<double, 3> newell_normal(const std::vector<objlib::vec3_t>& corners) {
  std::array<double, 3> n = {0, 0, 0};
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const auto& p = corners[k];
    const auto& q = corners[(k + 1) % corners.size()];
    n[0] += (double{p.y} - q.y) * (double{p.z} + q.z);
    n[1] += (double{p.z} - q.z) * (double{p.x} + q.x);
    n[2] += (double{p.x} - q.x) * (double{p.y} + q.y);
  }
  return n;
}

projection_t projection_of(const std::vector<objlib::vec3_t>& corners) {
  const std::array<double, 3> n = newell_normal(corners);
  const double ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  return {ax >= ay && ax >= az ? 0 : ay >= az ? 1 : 2};
}

double twice_area(const std::vector<point2_t>& p) {
  double sum = 0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const auto& a = p[k];
    const auto& b = p[(k + 1) % p.size()];
    sum += a.u * b.v - b.u * a.v;
  }
  return sum;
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

// The checks of one split: n - 2 triangles of distinct corners, each turning
// as the face does, whose areas add up to the face's (so, turning alike,
// they cannot overlap), and, for faces of a few hundred corners at most, no
// two whose interiors meet.
void expect_exact_cover(const std::vector<objlib::vec3_t>& corners, std::span<const triangle_t> triangles,
                        const std::string& what) {
  ASSERT_EQ(triangles.size(), corners.size() - 2) << what;
  const projection_t projection = projection_of(corners);
  std::vector<point2_t> points;
  double extent = 0;
  for (const auto& corner : corners) {
    points.push_back(projection.of(corner));
    extent = std::max({extent, std::fabs(points.back().u), std::fabs(points.back().v)});
  }
  const double face = twice_area(points);
  double covered = 0;
  std::size_t flipped = 0;
  for (const triangle_t& t : triangles) {
    ASSERT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) << what;
    const double area = twice_area({points[t[0]], points[t[1]], points[t[2]]});
    flipped += area * face < 0;
    covered += std::fabs(area);
  }
  EXPECT_EQ(flipped, 0u) << what << ": triangles turning against the face";
  EXPECT_NEAR(covered, std::fabs(face), 1e-9 * std::fabs(face)) << what;
  if (triangles.size() > 400) return;
  std::size_t overlaps = 0;
  std::string first;
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    for (std::size_t j = i + 1; j < triangles.size(); ++j) {
      const auto& s = triangles[i];
      const auto& t = triangles[j];
      if (interiors_meet({points[s[0]], points[s[1]], points[s[2]]}, {points[t[0]], points[t[1]], points[t[2]]},
                         1e-12 * extent) &&
          overlaps++ == 0)
        first = std::to_string(i) + " and " + std::to_string(j);
    }
  }
  EXPECT_EQ(overlaps, 0u) << what << ": triangles overlap, the first " << first;
}

bool is_fan(std::span<const triangle_t> triangles) {
  for (std::size_t k = 0; k < triangles.size(); ++k)
    if (triangles[k] != triangle_t{0, static_cast<std::uint32_t>(k + 1), static_cast<std::uint32_t>(k + 2)}) return false;
  return true;
}

std::vector<std::array<double, 2>> star(int points, double outer, double inner) {
  std::vector<std::array<double, 2>> corners;
  for (int k = 0; k < 2 * points; ++k) {
    const double a = 3.141592653589793 * k / points, r = k % 2 == 0 ? outer : inner;
    corners.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return corners;
}

std::vector<std::array<double, 2>> comb(int teeth) {
  // A base with teeth pointing up, walked counter-clockwise.
  std::vector<std::array<double, 2>> corners = {{0, 0}, {2.0 * teeth, 0}};
  for (int tooth = teeth - 1; tooth >= 0; --tooth) {
    corners.push_back({2.0 * tooth + 2, 5});
    if (tooth != 0) corners.push_back({2.0 * tooth + 1, 1});
  }
  corners.push_back({0, 5});
  return corners;
}

TEST(FaceSplitter, CoversEachFaceExactlyAndSplitsConvexFacesAsTheFan) {
  const struct {
    const char* what;
    face_t face;
    bool convex;
  } cases[] = {
      {"convex quad", in_plane({{0, 0}, {4, 0}, {5, 3}, {1, 4}}), true},
      {"convex hexagon, clockwise", in_plane({{0, 0}, {0, 2}, {1, 3}, {2, 2}, {2, 0}, {1, -1}}), true},
      {"L", in_plane({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}), false},
      {"U with the notch at corner 1", in_plane({{2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}, {3, 0}, {3, 3}}), false},
      // A real wall: 11 corners, three of them on the top edge, and a door
      // opening from the bottom (area 90, where the fan gives 110).
      {"wall with a door", in_plane({{0, 0}, {3, 0}, {3, 5}, {7, 5}, {7, 0}, {11, 0}, {11, 10}, {8, 10}, {5, 10},
                                     {2, 10}, {0, 10}}),
       false},
      {"star", in_plane(star(5, 10, 3)), false},
      {"comb with 40 teeth", in_plane(comb(40)), false},
      {"L in the y-z plane: x is dropped", in_plane({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, "yz"), false},
      {"L in the z-x plane: y is dropped", in_plane({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, "zx"), false},
      {"concave quad, not planar", face_t{{{0, 0, 0}, {3, 1, 0.2f}, {0, 3, 0}, {1, 1, -0.3f}}}, false},
      {"circle of 4,096 corners", in_plane([] {
         std::vector<std::array<double, 2>> circle;
         for (int k = 0; k < 4096; ++k) circle.push_back({100 * std::cos(k * 6.283185307179586 / 4096),
                                                          100 * std::sin(k * 6.283185307179586 / 4096)});
         return circle;
       }()),
       true},
  };
  FaceSplitter splitter;
  for (const auto& c : cases) {
    const auto vertices = c.face.vertices();
    const auto indices = c.face.indices();
    const auto triangles = splitter.Split(indices, vertices);
    expect_exact_cover(c.face.corners, triangles, c.what);
    if (c.convex) {
      EXPECT_TRUE(is_fan(triangles)) << c.what;
    }
  }
}

TEST(FaceSplitter, AFaceWithoutAreaOrWithoutEarsIsSplitAsAFan) {
  FaceSplitter splitter;
  // A bow tie whose two halves cancel: its projected area is 0.
  const face_t bow_tie = in_plane({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
  EXPECT_TRUE(is_fan(splitter.Split(bow_tie.indices(), bow_tie.vertices())));
  // All corners on one line.
  const face_t line = in_plane({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
  EXPECT_TRUE(is_fan(splitter.Split(line.indices(), line.vertices())));
}

TEST(EarCutter, CutsTheFirstEarFromCorner1AndFansWhenNoneIsLeft) {
  polygon::ear_cutter_t cutter;
  // An L whose corner 1 is the reflex one, where the fan would fill the
  // notch: corner 2 is the first ear, then corner 3, then corner 1; each
  // round starts over at the second remaining corner.
  const std::vector<point2_t> l_shape = {{2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}, {2, 0}};
  const auto triangles = cutter.split(l_shape, 1);
  EXPECT_EQ(std::vector<triangle_t>(triangles.begin(), triangles.end()),
            (std::vector<triangle_t>{{1, 2, 3}, {1, 3, 4}, {0, 1, 4}, {0, 4, 5}}));
  // A square taken the wrong way round has no ear: the fan.
  const std::vector<point2_t> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-0.5, 0.5}};
  EXPECT_TRUE(is_fan(cutter.split(square, -1)));
  // Past 4,096 corners, the fan whatever the shape.
  std::vector<point2_t> zigzag;
  for (int k = 0; k < 5000; ++k) zigzag.push_back({static_cast<double>(k), k % 2 == 0 ? 0.0 : 1.0});
  zigzag.push_back({0, -10});
  EXPECT_TRUE(is_fan(cutter.split(zigzag, 1)));
}

// Whether the loop's sides meet anywhere but where neighbours join.
bool crosses_itself(const std::vector<point2_t>& p) {
  const std::size_t n = p.size();
  const auto side = [](const point2_t& a, const point2_t& b, const point2_t& q) { return polygon::cross(a, b, q); };
  const auto on_segment = [](const point2_t& a, const point2_t& b, const point2_t& q) {
    return std::min(a.u, b.u) <= q.u && q.u <= std::max(a.u, b.u) && std::min(a.v, b.v) <= q.v &&
           q.v <= std::max(a.v, b.v);
  };
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (j == i + 1 || (i == 0 && j == n - 1)) continue;
      const point2_t &a = p[i], &b = p[(i + 1) % n], &c = p[j], &d = p[(j + 1) % n];
      const double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
      if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
      if ((d1 == 0 && on_segment(c, d, a)) || (d2 == 0 && on_segment(c, d, b)) || (d3 == 0 && on_segment(a, b, c)) ||
          (d4 == 0 && on_segment(a, b, d)))
        return true;
    }
  }
  return false;
}

TEST(FaceSplitter, EveryPlanarFaceOfTheCorpusThatDoesNotCrossItselfIsCoveredExactly) {
  FaceSplitter splitter;
  std::size_t checked = 0;
  for (const fs::path& model : orvane::test_support::corpus_obj_files()) {
    const scene_t scene = read_scene(model);
    const objlib::vec3_list_t& vertices = scene.vertices;
    for (const auto& object : scene.objects)
      for (const auto& group : object.groups)
        for (const auto& chunk : group.chunks)
          for (const objlib::face_t face : chunk.faces) {
            const auto& indices = face.vertex_indices;
            if (indices.size() < 4) continue;
            std::vector<objlib::vec3_t> corners;
            std::set<std::int32_t> distinct;
            for (const std::int32_t index : indices) {
              if (index < 1 || static_cast<std::size_t>(index) > vertices.size()) break;
              corners.push_back(vertices[static_cast<std::size_t>(index) - 1]);
              distinct.insert(index);
            }
            if (corners.size() != indices.size() || distinct.size() != indices.size()) continue;
            // Planar: every corner within 1e-4 of the face's extent of the
            // plane through the first corner along the Newell normal.
            const std::array<double, 3> n = newell_normal(corners);
            double extent = 0;
            for (const auto& p : corners)
              extent = std::max(extent, std::hypot(double{p.x} - corners[0].x, double{p.y} - corners[0].y,
                                                   double{p.z} - corners[0].z));
            const double length = std::hypot(n[0], n[1], n[2]);
            if (length == 0) continue;
            bool planar = true;
            for (const auto& p : corners) {
              const double distance = ((double{p.x} - corners[0].x) * n[0] + (double{p.y} - corners[0].y) * n[1] +
                                       (double{p.z} - corners[0].z) * n[2]) / length;
              planar = planar && std::fabs(distance) <= 1e-4 * extent;
            }
            const projection_t projection = projection_of(corners);
            std::vector<point2_t> points;
            for (const auto& p : corners) points.push_back(projection.of(p));
            if (!planar || crosses_itself(points)) continue;
            const auto triangles = splitter.Split(indices, vertices);
            expect_exact_cover(corners, triangles, model.filename().string());
            ++checked;
          }
  }
  EXPECT_GT(checked, 400u);
}

TEST_F(ConvertTest, TriangulatedConcaveFacesKeepEachCornersTexturePair) {
  FixedImportOptions options = inches();
  options.triangulate = "Yes";
  // The L whose reflex corner is corner 2 of the face line.
  const auto result = convert(
      "v 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nv 0 0 0\nv 2 0 0\n"
      "vt 1 0.5\nvt 0.5 0.5\nvt 0.5 1\nvt 0 1\nvt 0 0\nvt 1 0\nf 1/1 2/2 3/3 4/4 5/5 6/6\n",
      options);
  ASSERT_TRUE(result.ok) << result.report.message;
  const json& faces = default_faces(result.model);
  ASSERT_EQ(faces.size(), 4u);
  EXPECT_EQ(faces[0].at("vertices"), json::parse("[[1,1,0],[1,2,0],[0,2,0]]"));
  EXPECT_EQ(faces[0].at("front").at("uv"), json::parse("[[0.5,0.5],[0.5,1],[0,1]]"));
  EXPECT_EQ(faces[2].at("vertices"), json::parse("[[2,1,0],[1,1,0],[0,0,0]]"));
}

}  // namespace
}  // namespace convert_test

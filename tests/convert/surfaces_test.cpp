// Surfaces as the file has them: faces that touch themselves taken apart
// into faces with holes, bent faces split instead of lost, soft and smooth
// edges where the file's normals or smoothing groups join faces, and "l"
// lines as loose edges.

#include <cmath>

#include "tests/convert/convert_support.hpp"
#include "tests/convert/model_area.hpp"

namespace convert_test {
namespace {

// A square ring: the outer square 0..10 (1-4) and an inner square 3..7
// (5-8), in z = 0, both counter-clockwise; then points outside it (9-11)
// and a copy of point 1 at another index (12).
const std::string ring_points =
    "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\n"
    "v 3 3 0\nv 7 3 0\nv 7 7 0\nv 3 7 0\n"
    "v 20 0 0\nv 30 0 0\nv 20 10 0\n"
    "v 0 0 0\n";

// Writes one long face line that walks the same square again and again: 234 times gives 936
// corners on only four points.
std::string repeated_quad(int times) {
  std::string face = "f";
  for (int k = 0; k < times; ++k) face += " 1 2 3 4";
  return face + "\n";
}

// Wherever a face comes back to a point it has already visited, the loop in between is cut off. In
// "f 1 2 3 4 1 5 6 7 8 5" the return to 1 closes the outer square and the return to 5 closes the
// inner one, which lies inside and so becomes a hole: 100 - 16 = 84. A loop that lies elsewhere
// becomes a face of its own. Points count as the same by position, so index 12 closes a loop begun
// at index 1.
TEST_F(ConvertTest, AFaceThatTouchesItselfIsTakenApartIntoFacesAndHoles) {
  const struct {
    const char* what;
    std::string face;
    const char* faces;  // the model's faces: [outer, [holes...]], in inches
    double area;
  } cases[] = {
      {"a ring whose hole is joined to the outside by a doubled edge", "f 1 2 3 4 1 5 6 7 8 5\n",
       R"([[[[0,0,0],[10,0,0],[10,10,0],[0,10,0]], [[[3,3,0],[7,3,0],[7,7,0],[3,7,0]]]]])", 84},
      {"the same, its hole walked the other way", "f 1 2 3 4 1 5 8 7 6 5\n",
       R"([[[[0,0,0],[10,0,0],[10,10,0],[0,10,0]], [[[3,3,0],[3,7,0],[7,7,0],[7,3,0]]]]])", 84},
      {"a doubled corner", "f 1 3 3 4\n", R"([[[[0,0,0],[10,10,0],[0,10,0]], []]])", 50},
      {"a quad written 234 times", repeated_quad(234), R"([[[[0,0,0],[10,0,0],[10,10,0],[0,10,0]], []]])", 100},
      // The larger loop first, the other after it.
      {"a bow tie through one point", "f 1 2 3 1 9 11\n",
       R"([[[[0,0,0],[20,0,0],[20,10,0]], []], [[[0,0,0],[10,0,0],[10,10,0]], []]])", 100 + 50},
      {"a point named at two indices", "f 1 2 3 12 9 11\n",
       R"([[[[0,0,0],[20,0,0],[20,10,0]], []], [[[0,0,0],[10,0,0],[10,10,0]], []]])", 100 + 50},
      {"touching itself at two places", "f 2 3 1 5 6 1 9 10 11 9\n",
       R"([[[[20,0,0],[30,0,0],[20,10,0]], []], [[[0,0,0],[3,3,0],[7,3,0]], []],
           [[[10,0,0],[10,10,0],[0,0,0],[20,0,0]], []]])",
       50 + 6 + 50 + 0},
      {"a loop beside the face, not inside it", "f 1 2 3 4 1 9 10 11 9\n",
       R"([[[[0,0,0],[10,0,0],[10,10,0],[0,10,0]], []], [[[20,0,0],[30,0,0],[20,10,0]], []]])", 100 + 50},
  };
  for (const auto& c : cases) {
    const auto result = convert(ring_points + c.face);
    ASSERT_TRUE(result.ok) << c.what << ": " << result.report.message;
    json made = json::array();
    // A face without holes may lack the "holes" key, so an empty array stands in for it and every
    // row can be written as a pair of outline and holes.
    for (const json& face : default_faces(result.model))
      made.push_back(json::array({face.at("vertices"), face.value("holes", json::array())}));
    // JSON arrays compare in order, so this also fixes the order of the faces, the corner each
    // loop starts at and the direction it is walked in.
    EXPECT_EQ(made, json::parse(c.faces)) << c.what;
    EXPECT_NEAR(model_area(result.model), c.area, 1e-9) << c.what;
    // Coming back to a point is no reason to skip a face as long as a loop with some extent is
    // left. The next test has the faces that are counted here.
    EXPECT_EQ(result.report.stats.skipped.repeated_vertex, 0u) << c.what;
    // Split into triangles instead: the same area.
    FixedImportOptions triangulated = inches();
    triangulated.triangulate = "Yes";
    const auto split = convert(ring_points + c.face, triangulated);
    ASSERT_TRUE(split.ok) << c.what;
    EXPECT_NEAR(model_area(split.model), c.area, 1e-9) << c.what << ", triangulated";
    for (const json& face : default_faces(split.model)) EXPECT_EQ(face.at("vertices").size(), 3u) << c.what;
  }
}

// These faces only walk to and fro between two positions. The conversion still succeeds, without
// the face, and counts it once under the repeated point and not under too few vertices, although
// only two distinct points remain.
TEST_F(ConvertTest, AFaceWithNothingLeftOfItIsCountedForItsRepeatedPoint) {
  // Three corners, two of them at one point: what is left is no face.
  for (const char* face : {"f 1 2 1\n", "f 1 2 1 2\n", "f 1 12 2\n"}) {
    const auto result = convert(ring_points + face);
    ASSERT_TRUE(result.ok) << face;
    EXPECT_TRUE(default_faces(result.model).empty()) << face;
    EXPECT_EQ(result.report.stats.skipped.repeated_vertex, 1u) << face;
    EXPECT_EQ(result.report.stats.skipped.too_few_vertices, 0u) << face;
  }
}

// A face whose corners leave its plane by more than the tolerance is split into triangles, and the
// edges this adds are hidden as soft and smooth. A simple face of n corners gives n - 2 triangles
// and n - 3 inside edges: 2 and 1 for the quad, 4 and 3 for the hexagon. Faces that are flat
// enough stay whole, even concave ones.
TEST_F(ConvertTest, AFaceTheModelWouldLeaveOutAsBentIsSplitWithItsInsideEdgesSmooth) {
  const struct {
    const char* what;
    std::string obj;
    std::size_t faces;         // in the model
    std::size_t inside_edges;  // soft and smooth edges inside split faces
  } cases[] = {
      {"a bent quad", "v 0 0 0\nv 1 0 0\nv 1 1 0.5\nv 0 1 0\nf 1 2 3 4\n", 2, 1},
      {"a quad bent by less than the tolerance", "v 0 0 0\nv 1 0 0\nv 1 1 0.0009\nv 0 1 0\nf 1 2 3 4\n", 1, 0},
      {"a flat concave hexagon", "v 0 0 0\nv 4 0 0\nv 4 4 0\nv 2 1 0\nv 0 4 0\nv -1 2 0\nf 1 2 3 4 5 6\n", 1, 0},
      {"a bent hexagon", "v 0 0 0\nv 4 0 0\nv 4 4 1\nv 2 1 0\nv 0 4 0\nv -1 2 0\nf 1 2 3 4 5 6\n", 4, 3},
      // Ten corners once the hole is joined: eight triangles, whose 24 sides
      // are the 8 of the loops and 8 inside, counted twice.
      {"a ring whose hole is bent", ring_points + "v 5 5 1\nf 1 2 3 4 1 5 6 13 8 5\n", 8, 8},
  };
  for (const auto& c : cases) {
    const auto result = convert(c.obj);
    ASSERT_TRUE(result.ok) << c.what << ": " << result.report.message;
    EXPECT_EQ(result.report.stats.faces_built, c.faces) << c.what;
    EXPECT_EQ(result.report.stats.skipped.not_planar, 0u) << c.what;
    // None of these files has normals or smoothing groups, so every soft or smooth edge counted
    // here comes from the split.
    EXPECT_EQ(result.model.at("soft_edges"), c.inside_edges) << c.what;
    EXPECT_EQ(result.model.at("smooth_edges"), c.inside_edges) << c.what;
  }
}

TEST_F(ConvertTest, TheDiagonalsOfTriangulatedFacesAreSoftAndSmooth) {
  FixedImportOptions options = inches();
  options.triangulate = "Yes";
  const auto result = convert(ring_points + "f 1 2 3 4\nf 9 10 11\n", options);
  ASSERT_TRUE(result.ok) << result.report.message;
  // The quad gives two triangles with one diagonal between them, and the face that is a triangle
  // already stays as it is: three faces and one hidden edge.
  EXPECT_EQ(result.report.stats.faces_built, 3u);
  EXPECT_EQ(result.model.at("soft_edges"), 1);
  EXPECT_EQ(result.model.at("smooth_edges"), 1);
}

// Two triangles folded 10 degrees along the edge from point 1 to point 2,
// with normals given by `normals` ("vn" lines) and named by `faces`.
std::string fold(const std::string& normals, const std::string& faces) {
  const double angle = 10 * 3.141592653589793 / 180;
  // Point 4 is point 3 mirrored across the shared edge and then lifted by the angle, at about
  // (0.5, -0.985, 0.174). With an angle of 0 the two triangles would lie in one plane.
  return "v 0 0 0\nv 1 0 0\nv 0.5 1 0\nv 0.5 " + std::to_string(-std::cos(angle)) + " " +
         std::to_string(std::sin(angle)) + "\n" + normals + faces;
}

// The direction of `degrees` away from +z, in the xz plane.
std::string normal_at(double degrees) {
  const double a = degrees * 3.141592653589793 / 180;
  // For 5 degrees this writes about (0.087, 0, 0.996). The y part stays 0, so the angle to "vn 0 0
  // 1" is just the one asked for.
  return "vn " + std::to_string(std::sin(a)) + " 0 " + std::to_string(std::cos(a)) + "\n";
}

// Normals are compared at both ends of the shared edge, by direction and not by index, with a
// small tolerance: half a degree passes and five degrees do not. Where a face lacks usable
// normals, the smoothing groups decide, and group 0 or "off" joins nothing. The 10 degree fold
// itself plays no part, as no angle is chosen here.
TEST_F(ConvertTest, AnEdgeIsSmoothWhereTheFilesNormalsOrSmoothingGroupsJoinItsFaces) {
  const std::string up = "vn 0 0 1\n";
  const struct {
    const char* what;
    std::string obj;
    bool smooth;
  } cases[] = {
      {"one normal index at both ends", fold(up, "f 1//1 2//1 3//1\nf 2//1 1//1 4//1\n"), true},
      {"equal normals at other indices", fold(up + up, "f 1//1 2//1 3//1\nf 2//2 1//2 4//2\n"), true},
      {"normals half a degree apart", fold(up + normal_at(0.5), "f 1//1 2//1 3//1\nf 2//2 1//2 4//2\n"), true},
      {"normals five degrees apart", fold(up + normal_at(5), "f 1//1 2//1 3//1\nf 2//2 1//2 4//2\n"), false},
      {"apart at one end only", fold(up + normal_at(5), "f 1//1 2//1 3//1\nf 2//1 1//2 4//1\n"), false},
      {"a zero normal", fold("vn 0 0 0\nvn 0 0 0\n", "f 1//1 2//1 3//1\nf 2//2 1//2 4//2\n"), false},
      {"the same smoothing group", fold("", "s 1\nf 1 2 3\nf 2 1 4\n"), true},
      {"different smoothing groups", fold("", "s 1\nf 1 2 3\ns 2\nf 2 1 4\n"), false},
      {"smoothing group 0", fold("", "s 0\nf 1 2 3\nf 2 1 4\n"), false},
      {"smoothing off", fold("", "s off\nf 1 2 3\nf 2 1 4\n"), false},
      {"no normals and no groups", fold("", "f 1 2 3\nf 2 1 4\n"), false},
      // Normals decide only between two faces that both have them.
      {"normals apart, one group", fold(up + normal_at(5), "s 1\nf 1//1 2//1 3//1\nf 2//2 1//2 4//2\n"), false},
      {"one face without normals, one group", fold(up, "s 1\nf 1//1 2//1 3//1\nf 2 1 4\n"), true},
      {"one face without normals, no group", fold(up, "f 1//1 2//1 3//1\nf 2 1 4\n"), false},
      {"a normal index that does not exist", fold(up, "s 1\nf 1//1 2//1 3//1\nf 2//1 1//1 4//9\n"), true},
  };
  for (const auto& c : cases) {
    const auto result = convert(c.obj);
    ASSERT_TRUE(result.ok) << c.what << ": " << result.report.message;
    // Two triangles with one side in common have 3 + 3 - 1 = 5 edges. Only the common one has two
    // faces, so the smooth count can be just 0 or 1.
    EXPECT_EQ(result.model.at("edges"), 5) << c.what;
    EXPECT_EQ(result.model.at("smooth_edges"), c.smooth ? 1 : 0) << c.what;
    EXPECT_EQ(result.model.at("soft_edges"), c.smooth ? 1 : 0) << c.what;
  }
}

// The angle is a further way to join faces, not a replacement for the others: a fold within it is
// smooth even where the file's normals disagree. Setting `smooth` to "No" outranks normals, groups
// and angle alike.
TEST_F(ConvertTest, TheAngleSmoothsShallowFoldsAndNoSmoothTurnsEveryRuleOff) {
  const std::string up = "vn 0 0 1\n";
  const struct {
    const char* what;
    std::string obj;
    bool smooth_surfaces;
    double angle;
    bool smooth;
  } cases[] = {
      {"a 10 degree fold, 15 degrees allowed", fold("", "f 1 2 3\nf 2 1 4\n"), true, 15, true},
      {"a 10 degree fold, 5 degrees allowed", fold("", "f 1 2 3\nf 2 1 4\n"), true, 5, false},
      {"normals apart, but a shallow fold", fold(up + normal_at(5), "f 1//1 2//1 3//1\nf 2//2 1//2 4//2\n"), true, 15,
       true},
      {"one normal, no smoothing", fold(up, "f 1//1 2//1 3//1\nf 2//1 1//1 4//1\n"), false, -1, false},
      {"one group, no smoothing", fold("", "s 1\nf 1 2 3\nf 2 1 4\n"), false, -1, false},
      {"a shallow fold, no smoothing", fold("", "f 1 2 3\nf 2 1 4\n"), false, 15, false},
  };
  for (const auto& c : cases) {
    FixedImportOptions options = inches();
    options.smooth = c.smooth_surfaces ? "Yes" : "No";
    ConversionChoices choices;
    // A negative angle leaves the angle rule off, which is what the rows with -1 rely on.
    choices.smooth_angle = c.angle;
    const auto result = convert(c.obj, options, nullptr, choices);
    ASSERT_TRUE(result.ok) << c.what << ": " << result.report.message;
    EXPECT_EQ(result.model.at("smooth_edges"), c.smooth ? 1 : 0) << c.what;
  }
  // The edges inside a split face stay smooth whatever the choice.
  FixedImportOptions options = inches();
  options.smooth = "No";
  // The inside edge comes from splitting one bent face, not from joining two faces of the file, so
  // it has to stay hidden or the split would show.
  const auto bent = convert("v 0 0 0\nv 1 0 0\nv 1 1 0.5\nv 0 1 0\ns 1\nf 1 2 3 4\n", options);
  ASSERT_TRUE(bent.ok);
  EXPECT_EQ(bent.model.at("smooth_edges"), 1);
}

// Three faces on an edge make three pairs. With the third face in group 2, the pair in group 1
// still agrees but the other two do not, so the edge stays hard. Faces 1 and 3 walk the edge in
// the same direction, which makes no difference.
TEST_F(ConvertTest, AnEdgeOfThreeFacesIsSmoothOnlyWhenEveryTwoAre) {
  // A fan of three triangles on the edge 1-2, the third in another group.
  const std::string points = "v 0 0 0\nv 1 0 0\nv 0.5 1 0\nv 0.5 -1 0.2\nv 0.5 0 1\n";
  for (const auto& [groups, smooth] : {std::pair{"s 1\nf 1 2 3\nf 2 1 4\nf 1 2 5\n", 1},
                                       std::pair{"s 1\nf 1 2 3\nf 2 1 4\ns 2\nf 1 2 5\n", 0}}) {
    const auto result = convert(points + groups);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.model.at("smooth_edges"), smooth) << groups;
  }
}

// An "l" line of n points asks for n - 1 segments, and each is judged alone. In "l 1 9 2 3" the
// missing point 9 spoils 1-9 and 9-2, while 2-3 is still made. In "l 1 5 2" points 1 and 5 share a
// position, so 1-5 is dropped and 5-2 is kept. A segment drawn again, even backwards, adds no
// second edge and counts as neither kind of skip.
TEST_F(ConvertTest, LinesBecomeLooseEdgesOfTheirGroup) {
  const std::string points = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 0\nvt 0 0\nvn 0 0 1\n";
  const struct {
    const char* what;
    std::string lines;
    const char* expected;  // the group's "lines"
    std::size_t bad, one_point;
  } cases[] = {
      {"two points", "l 1 2\n", "[[[0,0,0],[1,0,0]]]", 0, 0},
      {"five points, round and back", "l 1 2 3 4 1\n",
       "[[[0,0,0],[1,0,0]],[[1,0,0],[1,1,0]],[[1,1,0],[0,1,0]],[[0,1,0],[0,0,0]]]", 0, 0},
      {"corners with texture and normal indices", "l 1/1 2/1\nl 3//1 4//1\nl 1/1/1 3/1/1\n",
       "[[[0,0,0],[1,0,0]],[[1,1,0],[0,1,0]],[[0,0,0],[1,1,0]]]", 0, 0},
      {"relative indices", "l -5 -4\n", "[[[0,0,0],[1,0,0]]]", 0, 0},
      {"a bad index leaves out its segments", "l 1 9 2 3\n", "[[[1,0,0],[1,1,0]]]", 2, 0},
      {"two indices of one point", "l 1 5 2\n", "[[[0,0,0],[1,0,0]]]", 0, 1},
      {"a segment made twice", "l 1 2\nl 2 1\n", "[[[0,0,0],[1,0,0]]]", 0, 0},
  };
  for (const auto& c : cases) {
    const auto result = convert(points + c.lines);
    ASSERT_TRUE(result.ok) << c.what << ": " << result.report.message;
    const json& group = entities_at(result.model, {"default_object", "default_group"});
    EXPECT_EQ(group.at("lines"), json::parse(c.expected)) << c.what;
    EXPECT_TRUE(group.at("faces").empty()) << c.what;
    EXPECT_EQ(result.report.stats.skipped_segments_bad_vertex_index, c.bad) << c.what;
    EXPECT_EQ(result.report.stats.skipped_segments_one_point, c.one_point) << c.what;
  }
}

// The segment 2-1 falls on a side of the triangle, so it is not listed among the loose lines, yet
// it still counts as built. That gives three segments but only two loose edges, and 3 + 2 = 5
// edges in the model.
TEST_F(ConvertTest, ALineAlongAFaceIsThatFacesEdge) {
  const auto result = convert("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\ng shape\nf 1 2 3\nl 2 1 4\nusemtl ink\nl 4 3\n");
  ASSERT_TRUE(result.ok) << result.report.message;
  const json& group = entities_at(result.model, {"default_object", "shape"});
  EXPECT_EQ(group.at("lines"), json::parse("[[[0,0,0],[5,5,5]],[[5,5,5],[0,1,0]]]"));
  EXPECT_EQ(result.model.at("edges"), 5);
  EXPECT_EQ(result.report.stats.segments_built, 3u);
  // The chunk of lines alone asks for its material as every chunk does.
  EXPECT_EQ(material_names(result.model), (std::vector<std::string>{"null_material", "ink"}));
}

}  // namespace
}  // namespace convert_test

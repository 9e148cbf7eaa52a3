// Faces with holes, marked edges and loose edges: what SUEntitiesFill makes
// of them, what the model then counts and writes, and the normals that the
// savers shade with.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sketchup/edges.hpp"
#include "tests/sketchup/model_test_support.hpp"

namespace {

using namespace model_test;

using FacesWithHoles = api_test;
using EdgeMarks = api_test;
using LooseEdges = api_test;

// The reason a one-face fill gave, or "made".
std::string outcome_of(const su_model_statistics_t& counts) {
  if (counts.faces == 1) return "made";
  const su_skipped_faces_t& s = counts.skipped_faces;
#define REASON(name, text) \
  if (s.name == 1) return #name;
  SU_SKIPPED_FACE_REASONS(REASON)
#undef REASON
  return "nothing";
}

// An outer square 0..10 in z = 0 (points 0-3, counter-clockwise), a square
// inside it (4-7), and points to build broken holes from.
const std::vector<su_point3d_t> ring_points = {
    {0, 0, 0},  {10, 0, 0}, {10, 10, 0}, {0, 10, 0},                 // 0-3: outer
    {3, 3, 0},  {7, 3, 0},  {7, 7, 0},   {3, 7, 0},                  // 4-7: inner
    {20, 20, 0},                                                       // 8: outside
    {5, 5, 0.5},                                                       // 9: inside, off the plane
    {0, 0, 0},                                                         // 10: where point 0 is
    {20, 0, 0},                                                        // 11: on the line of 0 and 1
    {5, 5, 0.0005},                                                    // 12: inside, within the tolerance
    {4, 6, 0},                                                         // 13: inside
};

TEST_F(FacesWithHoles, AllLoopsAreJudgedTogether) {
  struct face_case {
    const char* what;
    std::vector<std::size_t> outer;
    std::vector<std::vector<std::size_t>> holes;
    const char* expected;
  };
  const std::vector<face_case> cases = {
      {"a square with a square hole", {0, 1, 2, 3}, {{4, 5, 6, 7}}, "made"},
      {"the hole wound as the outer loop", {0, 1, 2, 3}, {{7, 6, 5, 4}}, "made"},
      {"two holes", {0, 1, 2, 3}, {{4, 5, 12}, {6, 7, 13}}, "made"},
      {"two holes sharing a corner", {0, 1, 2, 3}, {{4, 5, 6}, {4, 6, 7}}, "repeated_vertex"},
      {"a hole within the tolerance of the plane", {0, 1, 2, 3}, {{4, 5, 12}}, "made"},
      {"a hole with a corner outside the outer loop", {0, 1, 2, 3}, {{4, 5, 8}}, "hole_outside"},
      {"a hole off the plane", {0, 1, 2, 3}, {{4, 5, 9}}, "not_planar"},
      {"a hole at an outer corner", {0, 1, 2, 3}, {{0, 5, 6}}, "repeated_vertex"},
      {"a hole at an outer corner's point", {0, 1, 2, 3}, {{10, 5, 6}}, "repeated_vertex"},
      {"a hole of two corners", {0, 1, 2, 3}, {{4, 5}}, "too_few_vertices"},
      {"a hole past the vertex list", {0, 1, 2, 3}, {{4, 5, 99}}, "vertex_out_of_range"},
      // The order of the reasons: out of range before outside, outside
      // before the outer loop's own line.
      {"out of range and outside", {0, 1, 2, 3}, {{8, 5, 99}}, "vertex_out_of_range"},
      {"outside a loop on one line", {0, 1, 11}, {{4, 5, 6}}, "hole_outside"},
  };
  for (const face_case& c : cases) {
    SUTerminate();
    SUInitialize();
    auto [model, top] = make_model();
    shape_spec shape{{c.outer}};
    for (const auto& hole : c.holes) shape.holes.push_back({hole});
    build_shapes(top, ring_points, {shape});
    EXPECT_EQ(outcome_of(statistics(model)), c.expected) << c.what;
    SUModelRelease(&model);
  }
}

TEST_F(FacesWithHoles, TheJsonListsEachFacesHolesInOrder) {
  auto [model, top] = make_model();
  const std::vector<su_point3d_t> points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {1, 1, 0},
                                            {2, 1, 0}, {2, 2, 0},  {5, 5, 0},   {6, 5, 0},  {6, 6, 0}};
  build_shapes(top, points, {{{{0, 1, 2, 3}}, {{{4, 5, 6}}, {{7, 8, 9}}}}, {{{0, 1, 3}}}});
  const auto doc = save_json(model, file("m.json"));
  const auto& faces = doc["entities"]["faces"];
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0]["holes"], nlohmann::json::parse("[[[1,1,0],[2,1,0],[2,2,0]],[[5,5,0],[6,5,0],[6,6,0]]]"));
  EXPECT_FALSE(faces[1].contains("holes"));
  // "holes" follows "vertices", as written.
  const std::vector<unsigned char> bytes = read_bytes(file("m.json"));
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_LT(text.find("\"vertices\""), text.find("\"holes\""));
  EXPECT_LT(text.find("\"holes\""), text.find("\"front\""));
  // The edges of both loops count: 4 + 3 + 3 of the first face, and the
  // second face's diagonal.
  EXPECT_EQ(doc["edges"], 11);
}

TEST_F(FacesWithHoles, OnlyAFaceThatExistsTakesAHole) {
  su_geometry_input_t input{};
  SU_OK(SUGeometryInputCreate(&input));
  su_loop_input_t loop{};
  SU_OK(SULoopInputCreate(&loop));
  SU_OK(SULoopInputAddVertexIndex(loop, 0));
  EXPECT_EQ(SUGeometryInputFaceAddInnerLoop(input, 0, &loop), SU_RESULT_OUT_OF_RANGE);
  EXPECT_EQ(SUGeometryInputFaceAddInnerLoop(input, 0, nullptr), SU_RESULT_INVALID_ARGUMENT);
  su_loop_input_t outer{};
  SU_OK(SULoopInputCreate(&outer));
  std::size_t face = 9;
  SU_OK(SUGeometryInputAddFace(input, &outer, &face));
  EXPECT_EQ(SUGeometryInputFaceAddInnerLoop(input, face + 1, &loop), SU_RESULT_OUT_OF_RANGE);
  const su_loop_input_t kept = loop;
  SU_OK(SUGeometryInputFaceAddInnerLoop(input, face, &loop));
  // Taken over: zeroed, and the old handle names nothing.
  EXPECT_EQ(loop.ptr, nullptr);
  EXPECT_EQ(SULoopInputAddVertexIndex(kept, 1), SU_RESULT_INVALID_HANDLE);
  EXPECT_EQ(SUGeometryInputFaceAddInnerLoop(input, face, &loop), SU_RESULT_INVALID_HANDLE);
}

TEST_F(FacesWithHoles, HolesAddedOutOfOrderStayWithTheirFaces) {
  // Faces 0 and 1 share nothing; the hole of face 0 is added after face 1's.
  const std::vector<su_point3d_t> points = {{0, 0, 0},   {10, 0, 0},  {10, 10, 0}, {0, 10, 0},  {1, 1, 0},
                                            {2, 1, 0},   {2, 2, 0},   {20, 0, 0},  {30, 0, 0},  {30, 10, 0},
                                            {21, 1, 0},  {22, 1, 0},  {22, 2, 0}};
  auto [model, top] = make_model();
  su_geometry_input_t input{};
  SU_OK(SUGeometryInputCreate(&input));
  SU_OK(SUGeometryInputSetVertices(input, points.size(), points.data()));
  const auto loop_of = [](std::vector<std::size_t> corners) {
    su_loop_input_t loop{};
    SU_OK(SULoopInputCreate(&loop));
    for (std::size_t c : corners) SU_OK(SULoopInputAddVertexIndex(loop, c));
    return loop;
  };
  std::size_t first = 0, second = 0;
  su_loop_input_t a = loop_of({0, 1, 2, 3}), b = loop_of({7, 8, 9});
  SU_OK(SUGeometryInputAddFace(input, &a, &first));
  SU_OK(SUGeometryInputAddFace(input, &b, &second));
  su_loop_input_t hole_b = loop_of({10, 11, 12}), hole_a = loop_of({4, 5, 6});
  SU_OK(SUGeometryInputFaceAddInnerLoop(input, second, &hole_b));
  SU_OK(SUGeometryInputFaceAddInnerLoop(input, first, &hole_a));
  SU_OK(SUEntitiesFill(top, input, false));
  const auto doc = save_json(model, file("m.json"));
  const auto& faces = doc["entities"]["faces"];
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0]["holes"], nlohmann::json::parse("[[[1,1,0],[2,1,0],[2,2,0]]]"));
  EXPECT_EQ(faces[1]["holes"], nlohmann::json::parse("[[[21,1,0],[22,1,0],[22,2,0]]]"));
}

TEST_F(EdgeMarks, AnEdgeIsMarkedWhenAnyLoopOrLooseEdgeThatMakesItSaysSo) {
  // Two triangles sharing the edge from (1,0,0) to (0,1,0); the second names
  // its points through copies at other indices, which weld.
  const std::vector<su_point3d_t> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}};
  struct mark_case {
    const char* what;
    std::vector<unsigned char> first, second;  // marks of each triangle's edges
    std::vector<edge_spec> loose;
    std::size_t soft, smooth;
  };
  // Edge 1 of the first triangle (0 1 2) and edge 1 of the second (3 5 4):
  // both run between the shared points.
  const std::vector<mark_case> cases = {
      {"no marks", {}, {}, {}, 0, 0},
      {"smooth by the first face", {0, 2, 0}, {}, {}, 0, 1},
      {"soft by the second face", {}, {0, 1, 0}, {}, 1, 0},
      {"both marks, both faces", {0, 3, 0}, {0, 3, 0}, {}, 1, 1},
      {"an outside edge", {3, 0, 0}, {}, {}, 1, 1},
      {"by a loose edge over it", {}, {}, {{5, 1, 2}}, 0, 1},
  };
  for (const mark_case& c : cases) {
    SUTerminate();
    SUInitialize();
    auto [model, top] = make_model();
    build_shapes(top, points, {{{{0, 1, 2}, c.first}}, {{{3, 5, 4}, c.second}}}, c.loose);
    const su_model_statistics_t counts = statistics(model);
    EXPECT_EQ(counts.edges, 5u) << c.what;
    EXPECT_EQ(counts.loose_edges, 0u) << c.what;
    EXPECT_EQ(counts.soft_edges, c.soft) << c.what;
    EXPECT_EQ(counts.smooth_edges, c.smooth) << c.what;
    const auto doc = save_json(model, file("m.json"));
    EXPECT_EQ(doc["soft_edges"], c.soft) << c.what;
    EXPECT_EQ(doc["smooth_edges"], c.smooth) << c.what;
    EXPECT_FALSE(doc["entities"].contains("lines")) << c.what;
    SUModelRelease(&model);
  }
}

TEST_F(EdgeMarks, AMarkTakenAwayIsGoneAndOnlyEdgesOfTheLoopTakeOne) {
  auto [model, top] = make_model();
  su_loop_input_t loop{};
  SU_OK(SULoopInputCreate(&loop));
  for (std::size_t k = 0; k < 3; ++k) SU_OK(SULoopInputAddVertexIndex(loop, k));
  EXPECT_EQ(SULoopInputEdgeSetSoft(loop, 3, true), SU_RESULT_OUT_OF_RANGE);
  EXPECT_EQ(SULoopInputEdgeSetSmooth(loop, 3, true), SU_RESULT_OUT_OF_RANGE);
  EXPECT_EQ(SULoopInputEdgeSetSoft(su_loop_input_t{}, 0, true), SU_RESULT_INVALID_HANDLE);
  SU_OK(SULoopInputEdgeSetSoft(loop, 2, true));
  SU_OK(SULoopInputEdgeSetSmooth(loop, 2, true));
  SU_OK(SULoopInputEdgeSetSoft(loop, 2, false));
  su_geometry_input_t input{};
  SU_OK(SUGeometryInputCreate(&input));
  const std::vector<su_point3d_t> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  SU_OK(SUGeometryInputSetVertices(input, points.size(), points.data()));
  std::size_t face = 0;
  SU_OK(SUGeometryInputAddFace(input, &loop, &face));
  EXPECT_EQ(SUGeometryInputEdgeSetSoft(input, 0, true), SU_RESULT_OUT_OF_RANGE);
  SU_OK(SUEntitiesFill(top, input, false));
  const su_model_statistics_t counts = statistics(model);
  EXPECT_EQ(counts.soft_edges, 0u);
  EXPECT_EQ(counts.smooth_edges, 1u);
}

TEST_F(LooseEdges, EachIsListedOnceUnlessAFaceHasIt) {
  auto [model, top] = make_model();
  const std::vector<su_point3d_t> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 6, 6}, {0, 0, 0}};
  build_shapes(top, points, {{{{0, 1, 2}}}},
               {
                   {3, 4},     // a line
                   {1, 0},     // the face's edge, either way round
                   {4, 3},     // the line again, reversed
                   {5, 0},     // two points at one place
                   {3, 99},    // past the vertex list
                   {2, 3, 1},  // a second line, soft
                   {3, 4},     // the first again
               });
  const su_model_statistics_t counts = statistics(model);
  EXPECT_EQ(counts.edges, 5u);
  EXPECT_EQ(counts.loose_edges, 2u);
  EXPECT_EQ(counts.skipped_edges, 2u);
  EXPECT_EQ(counts.soft_edges, 1u);
  const auto doc = save_json(model, file("m.json"));
  EXPECT_EQ(doc["entities"]["lines"], nlohmann::json::parse("[[[5,5,5],[6,6,6]],[[0,1,0],[5,5,5]]]"));
  EXPECT_EQ(doc["edges"], 5);
  // "lines" follows "faces", as written.
  const std::vector<unsigned char> bytes = read_bytes(file("m.json"));
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_LT(text.find("\"faces\""), text.find("\"lines\""));
}

TEST_F(LooseEdges, AnInputOfLinesAloneAndSmallInputsSharingABlock) {
  // Small fills are copied into one block that many groups share: each
  // group must still see its own lines and holes.
  auto [model, top] = make_model();
  const su_entities_t first = add_group(top, "first");
  const su_entities_t second = add_group(top, "second");
  const std::vector<su_point3d_t> lines = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  build_shapes(first, lines, {}, {{0, 1}, {1, 2}});
  build_shapes(second, ring_points, {{{{0, 1, 2, 3}}, {{{4, 5, 6, 7}}}}}, {{8, 11}});
  su_geometry_input_t none{};
  SU_OK(SUGeometryInputCreate(&none));
  SU_OK(SUGeometryInputSetVertices(none, 2, lines.data()));
  std::size_t edge = 0;
  SU_OK(SUGeometryInputAddEdge(none, 0, 0, &edge));
  SU_OK(SUEntitiesFill(add_group(top, "nothing"), none, false));
  const su_model_statistics_t counts = statistics(model);
  EXPECT_EQ(counts.faces, 1u);
  EXPECT_EQ(counts.edges, 2u + 8u + 1u);
  EXPECT_EQ(counts.loose_edges, 3u);
  EXPECT_EQ(counts.skipped_edges, 1u);
  const auto doc = save_json(model, file("m.json"));
  const auto& groups = doc["entities"]["groups"];
  EXPECT_EQ(groups[0]["entities"]["faces"], nlohmann::json::array());
  EXPECT_EQ(groups[0]["entities"]["lines"], nlohmann::json::parse("[[[0,0,0],[1,0,0]],[[1,0,0],[1,1,0]]]"));
  EXPECT_EQ(groups[1]["entities"]["faces"][0]["holes"], nlohmann::json::parse("[[[3,3,0],[7,3,0],[7,7,0],[3,7,0]]]"));
  EXPECT_EQ(groups[1]["entities"]["lines"], nlohmann::json::parse("[[[20,20,0],[20,0,0]]]"));
  EXPECT_FALSE(groups[2]["entities"].contains("lines"));
  std::size_t index = 0;
  EXPECT_EQ(SUGeometryInputAddEdge(none, 0, 1, nullptr), SU_RESULT_NULL_OUTPUT);
  EXPECT_EQ(SUGeometryInputAddEdge(su_geometry_input_t{}, 0, 1, &index), SU_RESULT_INVALID_HANDLE);
}

TEST_F(LooseEdges, LinesStayWhenEveryFaceOfTheirInputIsLeftOut) {
  // Found by fuzzing: the part then has no face made, and must say so.
  auto [model, top] = make_model();
  const std::vector<su_point3d_t> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}};
  build_shapes(top, points, {{{{0, 1}}}, {{{0, 1, 2}}}}, {{0, 3}});
  const su_model_statistics_t counts = statistics(model);
  EXPECT_EQ(counts.faces, 0u);
  EXPECT_EQ(counts.loose_edges, 1u);
  const auto doc = save_json(model, file("m.json"));
  EXPECT_EQ(doc["entities"]["faces"], nlohmann::json::array());
  EXPECT_EQ(doc["entities"]["lines"], nlohmann::json::parse("[[[0,0,0],[1,1,0]]]"));
  SU_OK(SUModelSaveToFile(model, file("m.glb").c_str()));
  SU_OK(SUModelSaveToFile(model, file("m.dae").c_str()));
  EXPECT_TRUE(gltf_valid({file("m.glb")}));
#ifndef _WIN32
  EXPECT_TRUE(collada_valid(file("m.dae")));
#endif
}

// The normals, read straight from the analysis that the savers use.
class Normals : public api_test {
 protected:
  // The model's top-level entities after build_shapes there.
  const sketchup::entities& analysed(const std::vector<su_point3d_t>& points, const std::vector<shape_spec>& shapes) {
    auto [model, top] = make_model();
    build_shapes(top, points, shapes);
    contents_ = &entities_of(top);
    graph_.analyse(*contents_, true);
    return *contents_;
  }
  // The normal at corner k of the i-th face made.
  const sketchup::normal3f& at(std::size_t i, std::size_t k) const {
    return graph_.at_corner(0, contents_->parts[0].face_at(i), k);
  }
  const sketchup::entities* contents_ = nullptr;
  static const sketchup::entities& entities_of(su_entities_t top);
  sketchup::edge_graph graph_;
};

}  // namespace

// The registry's object behind a handle, as the savers see it.
#include "sketchup/session.hpp"
#include "sketchup/operations.hpp"

namespace {

const sketchup::entities& Normals::entities_of(su_entities_t top) {
  return *sketchup::current_session->handles.find<sketchup::entities>(top.ptr);
}

// In degrees; a float normal is good to about 0.01 degree.
double angle_between(const sketchup::normal3f& a, const std::array<double, 3>& b) {
  const double length = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  const double cosine = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / length;
  return std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / 3.141592653589793;
}

std::vector<unsigned char> all_smooth(std::size_t n) { return std::vector<unsigned char>(n, 3); }

TEST_F(Normals, AroundAPointAcrossSmoothEdgesTheFacesAreaVectorsAddUp) {
  // A square pyramid's four sides around its apex (point 0), all edges
  // smooth: every corner at the apex points straight up, and each base
  // corner between its two sides.
  const std::vector<su_point3d_t> points = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  std::vector<shape_spec> sides;
  for (std::size_t k = 0; k < 4; ++k) sides.push_back({{{0, 1 + k, 1 + (k + 1) % 4}, all_smooth(3)}});
  const auto& contents = analysed(points, sides);
  ASSERT_EQ(contents.parts.size(), 1u);
  const std::size_t part = 0;
  for (std::size_t f = 0; f < 4; ++f) {
    EXPECT_LT(angle_between(at(f, 0), {0, 0, 1}), 0.05) << "apex of side " << f;
    // Each base point has two sides: the sum of their normals (1,1,1)-like.
    const su_point3d_t base = points[1 + f];
    EXPECT_LT(angle_between(at(f, 1), {base.x, base.y, 1}), 0.05) << "side " << f;
  }
  EXPECT_TRUE(graph_.one_normal_per_point(part));
}

TEST_F(Normals, WithoutSmoothEdgesEachCornerTakesItsFace) {
  // Two squares folded at a right angle along the edge 1-2; and the same
  // with the fold smooth.
  const std::vector<su_point3d_t> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, -1}, {1, 1, -1}};
  for (bool smooth : {false, true}) {
    const std::vector<unsigned char> fold = {0, static_cast<unsigned char>(smooth ? 2 : 0), 0, 0};
    const std::vector<unsigned char> other = {0, 0, 0, static_cast<unsigned char>(smooth ? 2 : 0)};
    analysed(points, {{{{0, 1, 2, 3}, fold}}, {{{1, 4, 5, 2}, other}}});
    const std::array<double, 3> up{0, 0, 1}, side{1, 0, 0}, between{1, 0, 1};
    EXPECT_LT(angle_between(at(0, 0), up), 0.05);
    EXPECT_LT(angle_between(at(0, 1), smooth ? between : up), 0.05) << smooth;
    EXPECT_LT(angle_between(at(1, 0), smooth ? between : side), 0.05) << smooth;
    EXPECT_LT(angle_between(at(1, 1), side), 0.05) << smooth;
    EXPECT_EQ(graph_.one_normal_per_point(0), smooth) << smooth;
  }
}

TEST_F(Normals, FansThatOnlyTouchAtAPointKeepTheirOwnNormals) {
  // Two smooth pairs of triangles meeting only at point 0: a bow tie of
  // fans, one flat, one tilted.
  const std::vector<su_point3d_t> points = {{0, 0, 0},  {1, 0, 0},  {1, 1, 0},  {0, 1, 0},
                                            {-1, 0, 1}, {-1, -1, 1}, {0, -1, 1}};
  analysed(points, {{{{0, 1, 2}, all_smooth(3)}},
                    {{{0, 2, 3}, all_smooth(3)}},
                    {{{0, 4, 5}, all_smooth(3)}},
                    {{{0, 5, 6}, all_smooth(3)}}});
  EXPECT_LT(angle_between(at(0, 0), {0, 0, 1}), 0.05);
  EXPECT_LT(angle_between(at(1, 0), {0, 0, 1}), 0.05);
  EXPECT_GT(angle_between(at(2, 0), {0, 0, 1}), 10.0);
  EXPECT_FALSE(graph_.one_normal_per_point(0));
}

TEST_F(Normals, AHoledFaceWeighsItsAreaLessTheHoles) {
  // A square with a hole, smooth against a small tilted triangle: the
  // shared corners lean towards the triangle by the face's net area.
  const std::vector<su_point3d_t> points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                            {1, 1, 0}, {9, 1, 0},  {9, 9, 0},   {1, 9, 0}, {15, 5, 5}};
  analysed(points, {{{{0, 1, 2, 3}, {0, 2, 0, 0}}, {{{4, 5, 6, 7}}}}, {{{1, 8, 2}, {0, 0, 2}}}});
  // Twice the square's net area is (0, 0, 2 (100 - 64)); the triangle's is
  // (8 - 1) x (2 - 1).
  const std::array<double, 3> a{5, 5, 5}, b{0, 10, 0};
  const std::array<double, 3> triangle{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const std::array<double, 3> expected{triangle[0], triangle[1], triangle[2] + 2 * 36};
  EXPECT_LT(angle_between(at(0, 1), expected), 0.05);
  EXPECT_LT(angle_between(graph_.at_hole_corner(0, contents_->parts[0].block->first_hole_from(contents_->parts[0].face_at(0)), 0), {0, 0, 1}), 0.05);
}

}  // namespace

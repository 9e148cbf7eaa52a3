// SUEntitiesFill: which faces it makes, which it leaves out and counts, and
// what the model then holds (faces, edges, statistics).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/sketchup/model_test_support.hpp"

namespace {

using namespace model_test;

enum class outcome { made, too_few_vertices, repeated_vertex, vertex_out_of_range, collinear, not_planar };

const char* name_of(outcome o) {
  switch (o) {
    case outcome::made: return "made";
    case outcome::too_few_vertices: return "too_few_vertices";
    case outcome::repeated_vertex: return "repeated_vertex";
    case outcome::vertex_out_of_range: return "vertex_out_of_range";
    case outcome::collinear: return "collinear";
    case outcome::not_planar: return "not_planar";
  }
  return "?";
}

outcome outcome_of(const su_model_statistics_t& counts) {
  const su_skipped_faces_t& s = counts.skipped_faces;
  if (counts.faces == 1) return outcome::made;
  if (s.too_few_vertices == 1) return outcome::too_few_vertices;
  if (s.repeated_vertex == 1) return outcome::repeated_vertex;
  if (s.vertex_out_of_range == 1) return outcome::vertex_out_of_range;
  if (s.collinear == 1) return outcome::collinear;
  if (s.not_planar == 1) return outcome::not_planar;
  return outcome::made;
}

// A regular polygon of n corners, radius 10, in the plane z = 0.
std::vector<su_point3d_t> polygon(std::size_t n) {
  std::vector<su_point3d_t> points;
  for (std::size_t k = 0; k < n; ++k) {
    const double a = 2 * 3.141592653589793 * static_cast<double>(k) / static_cast<double>(n);
    points.push_back({10 * std::cos(a), 10 * std::sin(a), 0});
  }
  return points;
}

std::vector<std::size_t> first(std::size_t n) {
  std::vector<std::size_t> loop(n);
  for (std::size_t k = 0; k < n; ++k) loop[k] = k;
  return loop;
}

struct face_case {
  const char* what;
  std::vector<su_point3d_t> points;
  std::vector<std::size_t> loop;
  outcome expected;
};

std::vector<face_case> face_cases() {
  const std::vector<su_point3d_t> square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  auto lifted = [&](double dz) {
    auto p = square;
    p[2].z = dz;
    return p;
  };
  auto twelve = polygon(12);
  auto twelve_repeated = twelve;
  twelve_repeated[9] = twelve_repeated[2];
  auto twelve_bent = twelve;
  twelve_bent[7].z = 0.01;
  return {
      {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, outcome::made},
      {"no corners", square, {}, outcome::too_few_vertices},
      {"two corners", square, {0, 1}, outcome::too_few_vertices},
      {"index past the vertex list", square, {0, 1, 4}, outcome::vertex_out_of_range},
#if SIZE_MAX > UINT32_MAX  // an index that 32-bit sizes cannot hold
      {"index beyond 32 bits", square, {0, 1, std::size_t{1} << 40}, outcome::vertex_out_of_range},
#endif
      {"index of the largest size", square, {0, 1, SIZE_MAX}, outcome::vertex_out_of_range},
      {"out of range before repeated", square, {0, 0, 9}, outcome::vertex_out_of_range},
      {"index repeated", square, {0, 1, 2, 1}, outcome::repeated_vertex},
      {"triangle with an index repeated", square, {0, 1, 0}, outcome::repeated_vertex},
      {"two indices at one point", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 1, 2, 3},
       outcome::repeated_vertex},
      {"twelve corners, one point twice", twelve_repeated, first(12), outcome::repeated_vertex},
      {"triangle on a line", {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}}, {0, 1, 2}, outcome::collinear},
      {"triangle 0.0009 inch off its line", {{0, 0, 0}, {10, 0, 0}, {5, 0.0009, 0}}, {0, 1, 2}, outcome::collinear},
      {"triangle 0.0011 inch off its line", {{0, 0, 0}, {10, 0, 0}, {5, 0.0011, 0}}, {0, 1, 2}, outcome::made},
      {"quad on a line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {5, 0, 0}}, {0, 1, 2, 3}, outcome::collinear},
      {"square", square, {0, 1, 2, 3}, outcome::made},
      {"square turning the other way", square, {3, 2, 1, 0}, outcome::made},
      {"square with a corner 0.0004 inch up", lifted(0.0004), {0, 1, 2, 3}, outcome::made},
      {"square with a corner 0.01 inch up", lifted(0.01), {0, 1, 2, 3}, outcome::not_planar},
      {"twelve corners", twelve, first(12), outcome::made},
      {"twelve corners, one bent up", twelve_bent, first(12), outcome::not_planar},
      {"concave L", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, first(6), outcome::made},
      {"far from the origin",
       {{1e6, 1e6, 1e6}, {1e6 + 10, 1e6, 1e6}, {1e6 + 10, 1e6 + 10, 1e6}, {1e6, 1e6 + 10, 1e6}},
       {0, 1, 2, 3},
       outcome::made},
      {"tilted square", {{0, 0, 0}, {10, 0, 5}, {10, 10, 5}, {0, 10, 0}}, {0, 1, 2, 3}, outcome::made},
  };
}

using FillFaces = api_test;

TEST_F(FillFaces, EachFaceIsMadeOrCountedUnderItsReason) {
  for (const face_case& c : face_cases()) {
    auto [model, top] = make_model();
    su_geometry_input_t input{};
    SU_OK(SUGeometryInputCreate(&input));
    SU_OK(SUGeometryInputSetVertices(input, c.points.size(), c.points.data()));
    su_loop_input_t loop{};
    SU_OK(SULoopInputCreate(&loop));
    for (std::size_t v : c.loop) SU_OK(SULoopInputAddVertexIndex(loop, v));
    std::size_t face = 0;
    SU_OK(SUGeometryInputAddFace(input, &loop, &face));
    EXPECT_EQ(SUEntitiesFill(top, input, false), SU_RESULT_OK) << c.what;
    const su_model_statistics_t counts = statistics(model);
    const su_skipped_faces_t& s = counts.skipped_faces;
    EXPECT_EQ(counts.faces + s.too_few_vertices + s.repeated_vertex + s.vertex_out_of_range + s.collinear +
                  s.not_planar,
              1u)
        << c.what;
    EXPECT_STREQ(name_of(outcome_of(counts)), name_of(c.expected)) << c.what;
    SU_OK(SUModelRelease(&model));
  }
}

// The same faces through one input: the ones made keep their order, the
// counts add up, and the counts by reason reach the JSON saver too.
TEST_F(FillFaces, OneInputWithGoodAndBadFaces) {
  auto [model, top] = make_model();
  const su_entities_t contents = add_group(top, "g");
  const std::vector<su_point3d_t> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {0, 0, 5}};
  const std::vector<face_spec> faces = {
      {{0, 1, 2}},       {{0, 1}},    {{0, 1, 2, 3}}, {{0, 1, 4}},   {{0, 9, 2}},
      {{0, 1, 2, 5}},    {{2, 3, 0}}, {{0, 2, 0}},    {{3, 2, 1, 0}},
  };
  build_faces(contents, points, faces);
  const su_model_statistics_t counts = statistics(model);
  EXPECT_EQ(counts.faces, 4u);
  EXPECT_EQ(counts.skipped_faces.too_few_vertices, 1u);
  EXPECT_EQ(counts.skipped_faces.vertex_out_of_range, 1u);
  EXPECT_EQ(counts.skipped_faces.collinear, 1u);
  EXPECT_EQ(counts.skipped_faces.not_planar, 1u);
  EXPECT_EQ(counts.skipped_faces.repeated_vertex, 1u);
  const auto doc = save_json(model, file("m.json"));
  const auto& made = doc["entities"]["groups"][0]["entities"]["faces"];
  ASSERT_EQ(made.size(), 4u);
  const std::vector<double> second_x = {1, 1, 0, 1};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(made[i]["vertices"][1][0], second_x[i]) << i;
  EXPECT_EQ(doc["skipped_faces"],
            nlohmann::json::parse(R"({"too_few_vertices":1,"repeated_vertex":1,"vertex_out_of_range":1,
                                      "collinear":1,"not_planar":1,"hole_outside":0})"));
}

TEST_F(FillFaces, VerticesMayComeAfterTheFaces) {
  auto [model, top] = make_model();
  su_geometry_input_t input{};
  SU_OK(SUGeometryInputCreate(&input));
  su_loop_input_t loop{};
  SU_OK(SULoopInputCreate(&loop));
  for (std::size_t v : {0, 1, 2}) SU_OK(SULoopInputAddVertexIndex(loop, v));
  std::size_t face = 0;
  SU_OK(SUGeometryInputAddFace(input, &loop, &face));
  const su_point3d_t points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  SU_OK(SUGeometryInputSetVertices(input, 3, points));
  SU_OK(SUEntitiesFill(top, input, false));
  EXPECT_EQ(statistics(model).faces, 1u);
}

// Filling shares the input's data; changing the input afterwards must not
// reach the entities already filled.
TEST_F(FillFaces, AnInputChangedAfterFillingLeavesTheFilledFacesAlone) {
  auto [model, top] = make_model();
  const su_entities_t first_group = add_group(top, "first");
  const su_entities_t second_group = add_group(top, "second");
  const su_material_t red = make_material("red");
  const su_geometry_input_t input = build_faces(first_group, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
  const su_point3d_t moved[] = {{0, 0, 7}, {1, 0, 7}, {0, 1, 7}};
  SU_OK(SUGeometryInputSetVertices(input, 3, moved));
  su_material_input_t side{};
  side.material = red;
  SU_OK(SUGeometryInputFaceSetFrontMaterial(input, 0, &side));
  su_loop_input_t loop{};
  SU_OK(SULoopInputCreate(&loop));
  for (std::size_t v : {2, 1, 0}) SU_OK(SULoopInputAddVertexIndex(loop, v));
  std::size_t face = 0;
  SU_OK(SUGeometryInputAddFace(input, &loop, &face));
  SU_OK(SUEntitiesFill(second_group, input, false));
  const auto doc = save_json(model, file("m.json"));
  const auto& groups = doc["entities"]["groups"];
  ASSERT_EQ(groups[0]["entities"]["faces"].size(), 1u);
  EXPECT_EQ(groups[0]["entities"]["faces"][0]["vertices"][0][2], 0);
  EXPECT_EQ(groups[0]["entities"]["faces"][0]["front"]["material"], nullptr);
  ASSERT_EQ(groups[1]["entities"]["faces"].size(), 2u);
  EXPECT_EQ(groups[1]["entities"]["faces"][0]["vertices"][0][2], 7);
  EXPECT_EQ(groups[1]["entities"]["faces"][0]["front"]["material"], 0);
}

struct edge_case {
  const char* what;
  std::vector<su_point3d_t> points;
  std::vector<std::vector<std::size_t>> loops;
  std::size_t edges;
};

TEST_F(FillFaces, EdgesSharedByFacesOfOneEntitiesCountOnce) {
  const std::vector<su_point3d_t> cube = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const std::vector<edge_case> cases = {
      {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, 3},
      {"two triangles of a square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, 5},
      {"the same triangle twice, turned", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 0}}, 3},
      {"a cube's six quads",
       cube,
       {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}},
       12},
      // Two vertices at one point are one vertex of the entities.
      {"two triangles whose shared side uses other indices",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}},
       {{0, 1, 2}, {3, 4, 5}},
       5},
      {"faces left out add no edges", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1}}, 3},
  };
  for (const edge_case& c : cases) {
    auto [model, top] = make_model();
    std::vector<face_spec> faces;
    for (const auto& loop : c.loops) faces.push_back({loop});
    build_faces(top, c.points, faces);
    EXPECT_EQ(statistics(model).edges, c.edges) << c.what;
    SU_OK(SUModelRelease(&model));
  }
}

TEST_F(FillFaces, EdgesAreSharedAcrossFillsButNotAcrossEntities) {
  auto [model, top] = make_model();
  const su_entities_t group = add_group(top, "g");
  const std::vector<su_point3d_t> left = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  const std::vector<su_point3d_t> right = {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  build_faces(top, left, {{{0, 1, 2}}});
  build_faces(top, right, {{{0, 1, 2}}});
  EXPECT_EQ(statistics(model).edges, 5u) << "two inputs into one entities share the diagonal";
  build_faces(group, left, {{{0, 1, 2}}});
  EXPECT_EQ(statistics(model).edges, 8u) << "a group's faces have their own edges";
}

TEST_F(FillFaces, StatisticsCountTheWholeModel) {
  auto [model, top] = make_model();
  const su_entities_t outer = add_group(top, "outer");
  const su_entities_t inner = add_group(outer, "inner");
  add_group(inner, "empty");
  su_group_t loose{};
  SU_OK(SUGroupCreate(&loose));  // in no model: not counted
  const su_material_t plain = make_material("plain");
  const su_material_t textured = make_material("textured");
  make_material("unused");
  SU_OK(SUMaterialSetTexture(textured, make_pixel_texture(1, 1, 24, {1, 2, 3})));
  const std::vector<su_point3d_t> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  build_faces(top, points, {{{0, 1, 2, 3}, plain, plain}});
  build_faces(inner, points, {{{0, 1, 2}, textured, textured}, {{0, 1}}, {{0, 1, 2, 3}}});
  const su_model_statistics_t counts = statistics(model);
  EXPECT_EQ(counts.groups, 3u);
  EXPECT_EQ(counts.faces, 3u);
  EXPECT_EQ(counts.edges, 4u + 5u) << "the inner triangle shares two sides with the square over it";
  EXPECT_EQ(counts.materials, 3u);
  EXPECT_EQ(counts.textures, 1u);
  EXPECT_EQ(counts.skipped_faces.too_few_vertices, 1u);
}

// Inputs released once filled, as the importer does for every group: each
// group keeps exactly its own faces, sides and texture pairs, whether its
// input was small (copied into storage that the groups share) or big
// (shared with the input), and a released input's handle names nothing.
TEST_F(FillFaces, ReleasedInputsLeaveEachGroupItsOwnFaces) {
  auto [model, top] = make_model();
  const su_material_t m[3] = {make_material("a"), make_material("b"), make_material("c")};
  struct group_case {
    std::vector<su_point3d_t> points;
    std::vector<face_spec> faces;
    std::size_t skipped = 0;  // faces given that are left out
  };
  const auto square = [](double z) {
    return std::vector<su_point3d_t>{{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}, {2, 0, z}};
  };
  std::vector<group_case> cases;
  for (int k = 0; k < 9; ++k) {
    group_case c{square(k), {{{0, 1, 2, 3}, m[k % 3], k % 2 == 0 ? m[(k + 1) % 3] : su_material_t{}}}};
    if (k == 2) c.faces.push_back({{0, 1, 4}, {}, m[0]});              // a collinear face, left out
    if (k == 2) c.skipped = 1;
    if (k == 3) c.faces[0].uv = {{0, {0.25, 0.5}}, {1, {0.75, 0.5}}, {2, {0.75, 1}}};
    if (k == 5) c.faces.push_back({{1, 4, 2}});                          // no material
    if (k == 6) c.faces[0] = {{3, 2, 1, 0}, m[1], m[1], {{2, {1e-3, 2e7}}}};  // pairs that need doubles
    cases.push_back(c);
  }
  // One input too big to be copied, in the middle: a strip of triangles.
  group_case big;
  for (std::size_t i = 0; i <= 40'000; ++i) {
    big.points.push_back({double(i), 10, 0});
    big.points.push_back({double(i), 11, 0});
  }
  for (std::size_t i = 0; i < 40'000; ++i) {
    big.faces.push_back({{2 * i, 2 * i + 2, 2 * i + 3}, m[2], m[2]});
    big.faces.push_back({{2 * i, 2 * i + 3, 2 * i + 1}, m[2], m[2]});
  }
  cases.insert(cases.begin() + 4, big);

  for (std::size_t g = 0; g < cases.size(); ++g) {
    su_geometry_input_t input = build_faces(add_group(top, ("g" + std::to_string(g)).c_str()), cases[g].points,
                                            cases[g].faces);
    const su_geometry_input_t released = input;
    SU_OK(SUGeometryInputRelease(&input));
    EXPECT_EQ(input.ptr, nullptr);
    EXPECT_EQ(SUGeometryInputSetVertices(released, 0, nullptr), SU_RESULT_INVALID_HANDLE);
    EXPECT_EQ(SUGeometryInputRelease(&input), SU_RESULT_INVALID_HANDLE);
  }
  // A new input after all that starts empty.
  su_geometry_input_t fresh{};
  SU_OK(SUGeometryInputCreate(&fresh));
  su_loop_input_t loop{};
  SU_OK(SULoopInputCreate(&loop));
  std::size_t index = 99;
  SU_OK(SUGeometryInputAddFace(fresh, &loop, &index));
  EXPECT_EQ(index, 0u);

  const auto doc = save_json(model, file("m.json"));
  const auto& groups = doc["entities"]["groups"];
  ASSERT_EQ(groups.size(), cases.size());
  std::size_t skipped = 0;
  for (std::size_t g = 0; g < cases.size(); ++g) {
    const group_case& c = cases[g];
    const auto& faces = groups[g]["entities"]["faces"];
    skipped += c.skipped;
    ASSERT_EQ(faces.size() + c.skipped, c.faces.size()) << "group " << g;
    for (std::size_t f = 0, made = 0; f < c.faces.size(); ++f) {
      const face_spec& given = c.faces[f];
      if (c.skipped != 0 && given.loop.size() == 3 && given.loop[2] == 4 && given.loop[0] == 0) continue;
      const auto& face = faces[made++];
      nlohmann::json vertices = nlohmann::json::array();
      for (std::size_t v : given.loop) vertices.push_back({c.points[v].x, c.points[v].y, c.points[v].z});
      EXPECT_EQ(face["vertices"], vertices) << "group " << g << " face " << f;
      const auto material_index = [&](su_material_t material) -> nlohmann::json {
        for (int k = 0; k < 3; ++k)
          if (material.ptr != nullptr && material.ptr == m[k].ptr) return k;
        return nullptr;
      };
      EXPECT_EQ(face["front"]["material"], material_index(given.front)) << "group " << g << " face " << f;
      EXPECT_EQ(face["back"]["material"], material_index(given.back)) << "group " << g << " face " << f;
      nlohmann::json uv = nlohmann::json::array(), corners = nlohmann::json::array();
      for (const auto& [vertex, pair] : given.uv) {
        uv.push_back({pair[0], pair[1]});
        corners.push_back(std::find(given.loop.begin(), given.loop.end(), vertex) - given.loop.begin());
      }
      for (const char* side : {"front", "back"}) {
        EXPECT_EQ(face[side]["uv"], uv) << "group " << g << " face " << f << " " << side;
        EXPECT_EQ(face[side]["uv_corners"], corners) << "group " << g << " face " << f << " " << side;
      }
    }
  }
  EXPECT_EQ(doc["skipped_faces"]["collinear"], skipped);
  // Edges per group: 4 per square, 2 more for a triangle beside it, and the
  // strip's 4 per pair of triangles (two sides, a rung, the diagonal) and
  // the last rung.
  EXPECT_EQ(doc["edges"], 9 * 4 + 2 + 4 * 40'000 + 1);
  const std::string glb = file("m.glb");
  SU_OK(SUModelSaveToFile(model, glb.c_str()));
  EXPECT_TRUE(gltf_valid({glb}));
}

// Groups come from a pool, which a released model gives its groups back to:
// a group made after the release must start as a new one, whatever the old
// one held (a name, several fills, faces left out, groups inside, a counted
// number of edges).
TEST_F(FillFaces, GroupsOfAReleasedModelComeBackAsNewOnes) {
  const std::vector<su_point3d_t> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // More groups than the pool makes at a time.
  constexpr int groups = 1500;
  const auto plain = [&](su_entities_t top) {
    for (int g = 0; g < groups; ++g) {
      const su_entities_t contents = add_group(top, g % 2 == 0 ? ("g" + std::to_string(g)).c_str() : "");
      if (g % 3 == 0) build_faces(contents, square, {{{0, 1, 2}}});
      if (g % 10 == 0) add_group(contents, "inner");
    }
  };
  auto [before, before_top] = make_model();
  plain(before_top);
  const nlohmann::json expected = save_json(before, file("before.json"));
  const std::string expected_glb = file("before.glb");
  SU_OK(SUModelSaveToFile(before, expected_glb.c_str()));

  auto [rich, rich_top] = make_model();
  for (int g = 0; g < groups; ++g) {
    const su_entities_t contents = add_group(rich_top, ("a long name that no short string holds " + std::to_string(g)).c_str());
    for (int fill = 0; fill < 3; ++fill) build_faces(contents, square, {{{0, 1, 2, 3}}, {{0, 1}}});
    add_group(add_group(contents, "child"), "grandchild");
  }
  const su_model_statistics_t counts = statistics(rich);
  EXPECT_EQ(counts.groups, 3u * groups);
  EXPECT_EQ(counts.faces, 3u * groups) << "each of three fills into one entities keeps its face";
  EXPECT_EQ(counts.edges, 4u * groups) << "and the three share their edges";
  EXPECT_EQ(counts.skipped_faces.too_few_vertices, 3u * groups);
  SU_OK(SUModelRelease(&rich));

  auto [after, after_top] = make_model();
  plain(after_top);
  EXPECT_EQ(save_json(after, file("after.json")), expected);
  const std::string after_glb = file("after.glb");
  SU_OK(SUModelSaveToFile(after, after_glb.c_str()));
  EXPECT_EQ(read_bytes(after_glb), read_bytes(expected_glb));
}

TEST_F(FillFaces, AReportNamesTheFirstFaceLeftOutForEachReason) {
  auto [model, top] = make_model();
  const std::vector<su_point3d_t> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {1, 1, 1}, {0, 0, 0}};
  su_geometry_input_t input{};
  SU_OK(SUGeometryInputCreate(&input));
  SU_OK(SUGeometryInputSetVertices(input, points.size(), points.data()));
  // Faces 0 and 3 made; 1 and 5 on one line; 2 with two corners; 4 with a
  // point twice (indices 0 and 5); and two loose edges, the second of one
  // point.
  for (const std::vector<std::size_t>& loop : std::vector<std::vector<std::size_t>>{
           {0, 1, 2}, {0, 1, 3}, {0, 1}, {0, 2, 4}, {5, 0, 2}, {3, 1, 0}}) {
    su_loop_input_t made{};
    SU_OK(SULoopInputCreate(&made));
    for (std::size_t vertex : loop) SU_OK(SULoopInputAddVertexIndex(made, vertex));
    std::size_t face = 0;
    SU_OK(SUGeometryInputAddFace(input, &made, &face));
  }
  std::size_t edge = 0;
  SU_OK(SUGeometryInputAddEdge(input, 1, 4, &edge));
  SU_OK(SUGeometryInputAddEdge(input, 0, 5, &edge));
  EXPECT_EQ(SUEntitiesFillWithReport(top, input, false, nullptr), SU_RESULT_NULL_OUTPUT);
  su_fill_report_t report{};
  SU_OK(SUEntitiesFillWithReport(top, input, false, &report));
  EXPECT_EQ(report.skipped.collinear, 2u);
  EXPECT_EQ(report.first_skipped.collinear, 1u);
  EXPECT_EQ(report.skipped.too_few_vertices, 1u);
  EXPECT_EQ(report.first_skipped.too_few_vertices, 2u);
  EXPECT_EQ(report.skipped.repeated_vertex, 1u);
  EXPECT_EQ(report.first_skipped.repeated_vertex, 4u);
  EXPECT_EQ(report.skipped.not_planar, 0u);
  EXPECT_EQ(report.first_skipped.not_planar, SIZE_MAX);
  EXPECT_EQ(report.skipped_edges, 1u);
  EXPECT_EQ(report.first_skipped_edge, 1u);
  // The same as a fill without a report makes and counts.
  EXPECT_EQ(statistics(model).faces, 2u);
  EXPECT_EQ(statistics(model).skipped_faces.collinear, 2u);
}

}  // namespace

// Face sides set in any order and any number of times: the model keeps
// materials as runs of faces, so every kind of change to a run (extend,
// split, merge, in the middle and at the ends) must read back as set.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "sketchup/model.hpp"
#include "tests/sketchup/model_test_support.hpp"

namespace {

using namespace model_test;

struct side_state {
  int material = -1;  // index into the materials made, -1 for none
  std::vector<std::pair<std::size_t, std::array<double, 2>>> uv;  // (corner, (u, v))
};

using FaceSides = api_test;

TEST_F(FaceSides, WhateverTheOrderTheLastSettingOfEachSideHolds) {
  auto [model, top] = make_model();
  std::vector<su_material_t> materials;
  for (const char* name : {"a", "b", "c"}) materials.push_back(make_material(name));
  const std::size_t face_count = 60;
  std::vector<su_point3d_t> points;
  for (std::size_t i = 0; i <= face_count; ++i) {
    points.push_back({double(i), 0, 0});
    points.push_back({double(i), 1, 0});
  }
  su_geometry_input_t input{};
  SU_OK(SUGeometryInputCreate(&input));
  SU_OK(SUGeometryInputSetVertices(input, points.size(), points.data()));
  std::vector<std::array<side_state, 2>> expected(face_count);
  std::mt19937 random(12345);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::size_t added = 0;
  std::size_t previous_face = SIZE_MAX;
  su_material_input_t previous_input{};
  side_state previous_state;
  for (int step = 0; step < 3000; ++step) {
    // Faces are added along the way, so settings hit the last face, the
    // next one and every face before.
    if (added < face_count && pick(4) == 0) {
      su_loop_input_t loop{};
      SU_OK(SULoopInputCreate(&loop));
      for (std::size_t v : {2 * added, 2 * added + 2, 2 * added + 3, 2 * added + 1}) SU_OK(SULoopInputAddVertexIndex(loop, v));
      std::size_t index = 0;
      SU_OK(SUGeometryInputAddFace(input, &loop, &index));
      ASSERT_EQ(index, added);
      ++added;
      continue;
    }
    if (added == 0) continue;
    // Mostly recent faces, as an importer sets them, sometimes any.
    std::size_t f = pick(3) == 0 ? pick(added) : added - 1 - pick(std::min<std::size_t>(added, 3));
    const int side = static_cast<int>(pick(2));
    side_state state;
    state.material = static_cast<int>(pick(materials.size() + 1)) - 1;
    su_material_input_t input_side{};
    // Often the pairs of the call before, on either side of its face, as an
    // importer gives both sides one input; the material may differ.
    const bool again = previous_face < added && pick(2) == 0;
    if (again) {
      f = previous_face;
      input_side = previous_input;
      state.uv = previous_state.uv;
    }
    input_side.material = state.material < 0 ? su_material_t{} : materials[static_cast<std::size_t>(state.material)];
    if (!again && pick(3) == 0) {
      const std::size_t pairs = 1 + pick(4);
      input_side.num_uv_coords = pairs;
      for (std::size_t k = 0; k < pairs; ++k) {
        const std::size_t corner = (k + f) % 4;
        const std::size_t vertices[4] = {2 * f, 2 * f + 2, 2 * f + 3, 2 * f + 1};
        input_side.vertex_indices[k] = vertices[corner];
        // Some values a float holds exactly, some it does not.
        const double u = pick(2) == 0 ? 0.25 * double(pick(16)) : 0.1 * double(pick(100));
        input_side.uv_coords[k][0] = u;
        input_side.uv_coords[k][1] = double(step);
        state.uv.push_back({corner, {u, double(step)}});
      }
    }
    if (side == 0) {
      SU_OK(SUGeometryInputFaceSetFrontMaterial(input, f, &input_side));
    } else {
      SU_OK(SUGeometryInputFaceSetBackMaterial(input, f, &input_side));
    }
    expected[f][static_cast<std::size_t>(side)] = state;
    previous_face = f;
    previous_input = input_side;
    previous_state = state;
  }
  SU_OK(SUEntitiesFill(top, input, false));
  const auto doc = save_json(model, file("m.json"));
  const auto& faces = doc["entities"]["faces"];
  ASSERT_EQ(faces.size(), added);
  for (std::size_t f = 0; f < added; ++f) {
    for (std::size_t side = 0; side < 2; ++side) {
      const auto& got = faces[f][side == 0 ? "front" : "back"];
      const side_state& want = expected[f][side];
      if (want.material < 0) {
        EXPECT_TRUE(got["material"].is_null()) << "face " << f << " side " << side;
      } else {
        EXPECT_EQ(got["material"], want.material) << "face " << f << " side " << side;
      }
      ASSERT_EQ(got["uv"].size(), want.uv.size()) << "face " << f << " side " << side;
      for (std::size_t k = 0; k < want.uv.size(); ++k) {
        EXPECT_EQ(got["uv_corners"][k], want.uv[k].first);
        EXPECT_EQ(got["uv"][k][0].get<double>(), want.uv[k].second[0]);
        EXPECT_EQ(got["uv"][k][1].get<double>(), want.uv[k].second[1]);
      }
    }
  }
}

}  // namespace

namespace {

// The runs stay as few as the materials allow: after any sequence of
// changes, one run for each stretch of faces with equal materials.
TEST(FaceBlockRuns, RunsMergeBackAfterEveryChange) {
  sketchup::face_block block;
  const std::size_t faces = 40;
  for (std::size_t f = 0; f < faces; ++f) {
    const sketchup::index_t loop[3] = {0, 1, 2};
    block.add_face(loop);
  }
  std::vector<std::array<std::uint32_t, 2>> expected(faces, {0, 0});
  std::size_t covered = 0;
  std::mt19937 random(99);
  for (int step = 0; step < 4000; ++step) {
    const std::size_t f = random() % faces;
    const auto side = static_cast<sketchup::side_t>(random() % 2);
    const std::uint32_t material = random() % 3;  // few values, so stretches form and break
    block.set_side(f, side, material, sketchup::uv_pairs_t{});
    expected[f][side] = material;
    covered = std::max(covered, f + 1);
    std::size_t runs = covered == 0 ? 0 : 1;
    for (std::size_t g = 1; g < covered; ++g) runs += expected[g] != expected[g - 1] ? 1 : 0;
    ASSERT_EQ(block.material_runs(), runs) << "step " << step;
    // Read face by face, in order, and by stretches, as the savers read them.
    std::size_t run = 0;
    std::vector<std::uint32_t> shown_faces(faces);
    for (std::size_t g = 0; g < faces; ++g) {
      const auto sides = block.sides(g);
      ASSERT_EQ(sides.material[0], expected[g][0]) << "step " << step << " face " << g;
      ASSERT_EQ(sides.material[1], expected[g][1]) << "step " << step << " face " << g;
      shown_faces[g] = expected[g][0] == 0 && expected[g][1] != 0 ? expected[g][1] : expected[g][0];
      ASSERT_EQ(block.shown_material_in_order(g, run), shown_faces[g]) << "step " << step << " face " << g;
    }
    std::vector<std::uint32_t> by_stretches;
    block.for_each_shown_stretch([&](std::size_t first, std::size_t last, std::uint32_t shown) {
      ASSERT_EQ(first, by_stretches.size()) << "step " << step;
      ASSERT_LT(first, last) << "step " << step;
      by_stretches.resize(last, shown);
    });
    ASSERT_EQ(by_stretches, shown_faces) << "step " << step;
  }
}

}  // namespace

namespace {

using namespace model_test;

// Importers give both sides of a face one input, and the second call reuses
// what the first one checked and stored. Every later setting must still win,
// whichever input, face and side it is on.
TEST_F(FaceSides, ASideGivenTheOtherSidesPairsAgainReadsBackAsGiven) {
  struct call {
    std::size_t input;  // 0 or 1: two geometry inputs with the same faces
    std::size_t face;
    int side;    // 0 front, 1 back
    char pairs;  // 'A', 'B', 'Z' (A with -0 for its first 0) or '-' for none
  };
  struct sequence {
    const char* name;
    std::vector<call> calls;
  };
  const std::vector<sequence> sequences = {
      {"both sides alike", {{0, 0, 0, 'A'}, {0, 0, 1, 'A'}}},
      {"front cleared in between", {{0, 0, 0, 'A'}, {0, 0, 0, '-'}, {0, 0, 1, 'A'}}},
      {"front replaced in between", {{0, 0, 0, 'A'}, {0, 0, 0, 'B'}, {0, 0, 1, 'A'}}},
      {"front replaced after", {{0, 0, 0, 'A'}, {0, 0, 1, 'A'}, {0, 0, 0, 'B'}}},
      {"back cleared, front again", {{0, 0, 0, 'A'}, {0, 0, 1, 'A'}, {0, 0, 1, '-'}, {0, 0, 0, 'A'}}},
      {"another face in between", {{0, 0, 0, 'A'}, {0, 1, 0, 'B'}, {0, 0, 1, 'A'}, {0, 1, 1, 'A'}}},
      {"same side twice", {{0, 0, 1, 'A'}, {0, 0, 1, 'A'}, {0, 0, 0, 'B'}}},
      {"the same face of another input", {{0, 0, 0, 'A'}, {1, 0, 1, 'A'}, {1, 0, 0, 'B'}, {0, 0, 1, 'B'}}},
      // Equal values, other bits: each side keeps what it was given.
      {"the other side's pairs with -0 for 0", {{0, 0, 0, 'A'}, {0, 0, 1, 'Z'}}},
      {"the other side's pairs with 0 for -0", {{0, 0, 0, 'Z'}, {0, 0, 1, 'A'}}},
  };
  const su_point3d_t points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
  const std::size_t loops[2][4] = {{0, 1, 2, 3}, {1, 4, 5, 2}};
  for (const sequence& seq : sequences) {
    SCOPED_TRACE(seq.name);
    auto [model, top] = make_model();
    const su_material_t material = make_material("m");
    su_geometry_input_t inputs[2] = {};
    for (su_geometry_input_t& input : inputs) {
      SU_OK(SUGeometryInputCreate(&input));
      SU_OK(SUGeometryInputSetVertices(input, 6, points));
      for (const auto& corners : loops) {
        su_loop_input_t loop{};
        SU_OK(SULoopInputCreate(&loop));
        for (std::size_t v : corners) SU_OK(SULoopInputAddVertexIndex(loop, v));
        std::size_t index = 0;
        SU_OK(SUGeometryInputAddFace(input, &loop, &index));
      }
    }
    // A and B name the same corners with different values; each face's
    // corners are those of its own loop.
    const auto side_input = [&](std::size_t face, char pairs) {
      su_material_input_t in{};
      in.material = material;
      if (pairs == '-') return in;
      in.num_uv_coords = 3;
      for (std::size_t k = 0; k < 3; ++k) {
        in.vertex_indices[k] = loops[face][k];
        in.uv_coords[k][0] = pairs == 'B' ? 10.0 + double(k) : double(k);
        in.uv_coords[k][1] = 0.5;
      }
      if (pairs == 'Z') in.uv_coords[0][0] = -0.0;
      return in;
    };
    char expected[2][2][2] = {};  // input, face, side
    for (auto& faces : expected)
      for (auto& sides : faces) sides[0] = sides[1] = '-';
    for (const call& c : seq.calls) {
      const su_material_input_t in = side_input(c.face, c.pairs);
      if (c.side == 0) {
        SU_OK(SUGeometryInputFaceSetFrontMaterial(inputs[c.input], c.face, &in));
      } else {
        SU_OK(SUGeometryInputFaceSetBackMaterial(inputs[c.input], c.face, &in));
      }
      expected[c.input][c.face][c.side] = c.pairs;
    }
    for (const su_geometry_input_t& input : inputs) SU_OK(SUEntitiesFill(top, input, false));
    const auto doc = save_json(model, file("sides.json"));
    const auto& faces = doc["entities"]["faces"];
    ASSERT_EQ(faces.size(), 4u);
    for (std::size_t i = 0; i < 2; ++i) {
      for (std::size_t f = 0; f < 2; ++f) {
        for (int side = 0; side < 2; ++side) {
          const auto& got = faces[2 * i + f][side == 0 ? "front" : "back"];
          const char want = expected[i][f][side];
          SCOPED_TRACE(testing::Message() << "input " << i << " face " << f << " side " << side);
          if (want == '-') {
            EXPECT_TRUE(got["uv"].empty());
            continue;
          }
          ASSERT_EQ(got["uv"].size(), 3u);
          EXPECT_EQ(got["uv"][0][0].get<double>(), want == 'B' ? 10.0 : 0.0);
          EXPECT_EQ(got["uv"][2][0].get<double>(), want == 'B' ? 12.0 : 2.0);
          EXPECT_EQ(std::signbit(got["uv"][0][0].get<double>()), want == 'Z');
        }
      }
    }
    SUModelRelease(&model);
  }
}

}  // namespace

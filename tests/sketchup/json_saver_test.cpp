// The .json saver: the whole document for a small model, numbers and text.

#include <cmath>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "tests/sketchup/model_test_support.hpp"

namespace {

using namespace model_test;

using JsonSaver = api_test;

// Faces name materials by their position in creation order, so brick is 0, checker 1 and photo 2.
// Unused belongs to no face but must still be listed.
TEST_F(JsonSaver, WritesTheModelAsBuilt) {
  auto [model, top] = make_model();
  const su_material_t brick = make_material("brick", {255, 127, 0, 255});
  SU_OK(SUMaterialSetOpacity(brick, 0.25));
  SU_OK(SUMaterialSetUseOpacity(brick, true));
  const su_material_t checker = make_material("checker");
  SU_OK(SUMaterialSetTexture(checker, make_pixel_texture(2, 1, 24, {0, 0, 0, 255, 255, 255})));
  const su_material_t photo = make_material("photo", {10, 20, 30, 40});
  const unsigned char pixels[3 * 4] = {};
  // The stride is 2 pixels of 3 bytes. The PNG must be on disk before the texture is made from it,
  // and its 2 by 2 size is expected in the document.
  ASSERT_NE(stbi_write_png(file("photo.png").c_str(), 2, 2, 3, pixels, 6), 0);
  su_texture_t photo_texture{};
  SU_OK(SUTextureCreateFromFile(&photo_texture, file("photo.png").c_str(), 1, 1));
  SU_OK(SUMaterialSetTexture(photo, photo_texture));
  make_material("unused");

  const su_entities_t house = add_group(top, "house");
  add_group(house, "empty");
  const su_entities_t roof = add_group(house, "roof");
  // The square gives 4 edges and the triangle adds just its diagonal, so 5 here and 3 from the
  // top-level triangle make the expected 8. UVs are given for vertex 2 before vertex 0, and
  // uv_corners must keep that order.
  build_faces(roof, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
              {{{0, 1, 2, 3}, checker, checker, {{2, {1, 1}}, {0, {0, 0}}}}, {{0, 1, 2}, brick, {}}});
  // Corners must come out in loop order 2, 1, 0. The front has no material yet keeps its UV. The
  // second loop has two corners, so it makes no face or edge and is counted under
  // too_few_vertices.
  build_faces(top, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{{2, 1, 0}, {}, photo, {{1, {0.5, 0.25}}}}, {{0, 1}}});

  const auto doc = save_json(model, file("m.json"));
  const auto expected = nlohmann::json::parse(R"({
    "materials": [
      {"name": "brick", "color": [255, 127, 0, 255], "opacity": 0.25, "use_opacity": true, "texture": null},
      {"name": "checker", "color": [255, 255, 255, 255], "opacity": 1, "use_opacity": false,
       "texture": {"source": "pixels", "width": 2, "height": 1, "bits_per_pixel": 24}},
      {"name": "photo", "color": [10, 20, 30, 40], "opacity": 1, "use_opacity": false,
       "texture": {"source": "file", "path": "PHOTO", "width": 2, "height": 2}},
      {"name": "unused", "color": [255, 255, 255, 255], "opacity": 1, "use_opacity": false, "texture": null}
    ],
    "entities": {
      "groups": [
        {"name": "house", "entities": {
          "groups": [
            {"name": "empty", "entities": {"groups": [], "faces": []}},
            {"name": "roof", "entities": {"groups": [], "faces": [
              {"vertices": [[0, 0, 0], [10, 0, 0], [10, 10, 0], [0, 10, 0]],
               "front": {"material": 1, "uv": [[1, 1], [0, 0]], "uv_corners": [2, 0]},
               "back": {"material": 1, "uv": [[1, 1], [0, 0]], "uv_corners": [2, 0]}},
              {"vertices": [[0, 0, 0], [10, 0, 0], [10, 10, 0]],
               "front": {"material": 0, "uv": [], "uv_corners": []},
               "back": {"material": null, "uv": [], "uv_corners": []}}
            ]}}
          ],
          "faces": []}}
      ],
      "faces": [
        {"vertices": [[0, 1, 1], [1, 0, 1], [0, 0, 1]],
         "front": {"material": null, "uv": [[0.5, 0.25]], "uv_corners": [1]},
         "back": {"material": 2, "uv": [[0.5, 0.25]], "uv_corners": [1]}}
      ]
    },
    "edges": 8, "soft_edges": 0, "smooth_edges": 0,
    "skipped_faces": {"too_few_vertices": 1, "repeated_vertex": 0, "vertex_out_of_range": 0, "collinear": 0,
                      "not_planar": 0, "hole_outside": 0}
  })");
  // The photo's path depends on the test's own folder, so the PHOTO marker is swapped for the real
  // path before comparing.
  auto want = expected;
  want["materials"][2]["texture"]["path"] = file("photo.png");
  EXPECT_EQ(doc, want) << doc.dump(1);
}

TEST_F(JsonSaver, NumbersReadBackAsTheSameDoublesInTheShortestText) {
  auto [model, top] = make_model();
  const std::vector<double> values = {0.1, -0.0, 1.0 / 3, 123456789.123, 1e-300, 5e-324, 2.5, -7};
  std::vector<su_point3d_t> points;
  for (double v : values) points.push_back({v, 1, 0});
  // One triangle per value, so every value is a vertex of a face made.
  std::vector<face_spec> faces;
  points.push_back({0, 0, 0});
  points.push_back({0, 0, 1});
  // Face 0 is 0, 8, 9: its own point and the two shared ones on the z axis. With y at 1 the first
  // point is off that axis whatever x is, so no triangle is collinear and skipped.
  for (std::size_t k = 0; k < values.size(); ++k) faces.push_back({{k, values.size(), values.size() + 1}});
  build_faces(top, points, faces);
  const su_material_t m = make_material("m");
  SU_OK(SUMaterialSetOpacity(m, 0.1));
  SU_OK(SUModelSaveToFile(model, file("m.json").c_str()));
  const auto bytes = read_bytes(file("m.json"));
  const std::string text(bytes.begin(), bytes.end());
  const auto doc = nlohmann::json::parse(text);
  const auto& made = doc["entities"]["faces"];
  ASSERT_EQ(made.size(), values.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    const double back = made[k]["vertices"][0][0].get<double>();
    EXPECT_EQ(back, values[k]) << k;
    // -0.0 compares equal to 0.0, so the check above cannot notice a lost sign.
    EXPECT_EQ(std::signbit(back), std::signbit(values[k])) << k;
  }
  // The delimiters are part of the search, so 0.10000000000000001 would not match. Negative zero
  // keeps its fraction because the parser would read -0 as the integer 0 and lose the sign.
  for (const char* shortest : {"[0.1,1,0]", "[-0.0,1,0]", "[123456789.123,1,0]", "[5e-324,1,0]", "\"opacity\":0.1,"}) {
    EXPECT_NE(text.find(shortest), std::string::npos) << shortest;
  }
}

TEST_F(JsonSaver, NamesAreEscapedAndBrokenUtf8Replaced) {
  auto [model, top] = make_model();
  su_group_t group{};
  add_group(top, "quote \" backslash \\ tab \t newline \n", &group);
  make_material("caf\xc3\xa9");
  // \xe9 lacks its continuation bytes and \xe2\x82 is a three-byte sequence without its last byte.
  // Each becomes one U+FFFD, bytes ef bf bd, so the cut pair gives one replacement, not two.
  make_material("latin1 caf\xe9 and cut \xe2\x82");
  const auto doc = save_json(model, file("m.json"));
  EXPECT_EQ(doc["entities"]["groups"][0]["name"], "quote \" backslash \\ tab \t newline \n");
  EXPECT_EQ(doc["materials"][0]["name"], "caf\xc3\xa9");
  EXPECT_EQ(doc["materials"][1]["name"], "latin1 caf\xef\xbf\xbd and cut \xef\xbf\xbd");
}

// Empty lists are written as [] and zero counts are kept, so these keys exist even when the model
// holds nothing.
TEST_F(JsonSaver, AnEmptyModel) {
  auto [model, top] = make_model();
  EXPECT_EQ(save_json(model, file("m.json")), nlohmann::json::parse(R"({
    "materials": [], "entities": {"groups": [], "faces": []}, "edges": 0, "soft_edges": 0, "smooth_edges": 0,
    "skipped_faces": {"too_few_vertices": 0, "repeated_vertex": 0, "vertex_out_of_range": 0, "collinear": 0,
                      "not_planar": 0, "hole_outside": 0}})"));
}

}  // namespace

// The glTF savers: what the files say, read back, and that the Khronos
// validator accepts every one of them.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <stb_image.h>
#include <stb_image_write.h>

#include "tests/sketchup/model_test_support.hpp"

namespace {

using namespace model_test;
using json = nlohmann::json;

// A test builds a model through the fixture, saves it, and checks the JSON and binary that come
// back. A file is thus tested twice, once by the validator and once by reading its values, since a
// valid file can still hold the wrong geometry.
class GltfSaver : public api_test {
 protected:
  // Saves as GLB, checks it with the validator, and reads it back.
  glb_t save_glb(su_model_t model, const std::string& name = "m.glb") {
    // The name picks the format as well as the place: ".glb" gives the binary form read here,
    // while tests of the JSON form save to ".gltf" themselves. Two saves under one name in a test
    // overwrite each other, so a test that needs the raw bytes later must read them before the
    // next save.
    const std::string path = file(name);
    SU_OK(SUModelSaveToFile(model, path.c_str()));
    // An EXPECT, so a file that the validator refuses is still read and the value checks after it
    // still report.
    EXPECT_TRUE(gltf_valid({path}));
    return read_glb(path);
  }
};

// Gives the first match in document order, which matters where names repeat. The pointer leads
// into `doc`, so the glb_t that owns it must outlive it; it is null when no node has the name.
const json* node_named(const json& doc, const std::string& name) {
  for (const json& node : doc["nodes"]) {
    // The default covers nodes without a name, such as the one for the model's own top entities; a
    // plain lookup of a missing key in a const json is not allowed.
    if (node.value("name", "") == name) return &node;
  }
  return nullptr;
}

// Follows the child indices of a node into the document's node list and keeps their order. A node
// without "children" gives an empty list, but each child it does have must carry a name.
std::vector<std::string> child_names(const json& doc, const json& node) {
  std::vector<std::string> names;
  for (const json& child : node.value("children", json::array())) names.push_back(doc["nodes"][child.get<int>()]["name"]);
  return names;
}

// Inches with Z up become metres with Y up: (10, 20, 30) turns into (0.254, 0.762, -0.508). The
// product is taken in double and rounded to float once, and tests compare the result exactly, so
// another order of rounding in the saver could fail them. A y of 0 gives -0.0, which compares
// equal to 0.
std::array<float, 3> gltf_position(double x, double y, double z) {
  return {static_cast<float>(x * 0.0254), static_cast<float>(z * 0.0254), static_cast<float>(-y * 0.0254)};
}

// The sRGB curve undone, since glTF colour factors are linear while material colours are sRGB
// bytes. The byte 128 gives about 0.216 and 64 about 0.051; 0 and 255 stay at 0 and 1.
double linear(unsigned char byte) {
  const double c = byte / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// One inch a side in z = 0, counter-clockwise seen from above, so a face that takes its corners in
// rising order looks up.
const std::vector<su_point3d_t> unit_square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

TEST_F(GltfSaver, GroupsBecomeNamedNodesInTheSameHierarchy) {
  auto [model, top] = make_model();
  // A face directly in the top entities makes the model itself a node with a mesh, next to the
  // nodes of its groups.
  build_faces(top, unit_square, {{{0, 1, 2}}});
  const su_entities_t house = add_group(top, "house");
  const su_entities_t floor = add_group(house, "floor");
  add_group(floor, "nothing here");
  const su_entities_t roof = add_group(house, "roof");
  build_faces(roof, unit_square, {{{0, 1, 2, 3}}});
  add_group(top, "empty");
  add_group(top, "house");  // names need not differ

  const glb_t glb = save_glb(model);
  const json& doc = glb.doc;
  // The model's own node, two called "house", and "floor", "nothing here", "roof" and "empty":
  // groups without any geometry count too.
  ASSERT_EQ(doc["nodes"].size(), 7u);
  std::vector<std::string> roots;
  for (const json& index : doc["scenes"][doc["scene"].get<int>()]["nodes"]) {
    // The model's node has no name, so a marker takes its place and shows where it stands among
    // the roots.
    roots.push_back(doc["nodes"][index.get<int>()].value("name", "<model>"));
  }
  EXPECT_EQ(roots, (std::vector<std::string>{"<model>", "house", "empty", "house"}));
  const json* house_node = node_named(doc, "house");
  ASSERT_NE(house_node, nullptr);
  // The lookup by name finds the first "house", the one with children; the second was added later
  // and is empty.
  EXPECT_EQ(child_names(doc, *house_node), (std::vector<std::string>{"floor", "roof"}));
  EXPECT_EQ(child_names(doc, *node_named(doc, "floor")), (std::vector<std::string>{"nothing here"}));
  // "house" holds groups but no faces of its own, and a mesh is written only for entities with
  // geometry.
  EXPECT_FALSE(house_node->contains("mesh"));
  EXPECT_FALSE(node_named(doc, "nothing here")->contains("mesh"));
  ASSERT_TRUE(node_named(doc, "roof")->contains("mesh"));
  const json& roof_mesh = doc["meshes"][(*node_named(doc, "roof"))["mesh"].get<int>()];
  EXPECT_EQ(roof_mesh["name"], "roof");
  // One mesh for the triangle in the top entities and one for the roof.
  ASSERT_EQ(doc["meshes"].size(), 2u);
}

TEST_F(GltfSaver, PositionsGoToMetresWithYUp) {
  auto [model, top] = make_model();
  // The coordinates differ in size and sign from axis to axis, so a swapped axis or a lost minus
  // shows up in the result.
  build_faces(top, {{10, 20, 30}, {-40, 20, 30}, {10, -50, 60}}, {{{0, 1, 2}}});
  const glb_t glb = save_glb(model);
  const json& primitive = glb.doc["meshes"][0]["primitives"][0];
  const auto positions = glb.vec3s(primitive["attributes"]["POSITION"]);
  const auto indices = glb.indices(primitive["indices"]);
  ASSERT_EQ(indices.size(), 3u);
  // Reading through the indices leaves the saver free to order its vertices but still fixes the
  // winding: the corners must come in the order of the face.
  const std::vector<std::array<float, 3>> corners = {positions[indices[0]], positions[indices[1]], positions[indices[2]]};
  EXPECT_EQ(corners, (std::vector<std::array<float, 3>>{gltf_position(10, 20, 30), gltf_position(-40, 20, 30),
                                                         gltf_position(10, -50, 60)}));
  const json& accessor = glb.doc["accessors"][primitive["attributes"]["POSITION"].get<int>()];
  // Negating y swaps its least and greatest: y = 20 gives the smallest glTF z, -20 inches, and y =
  // -50 the largest, +50. In inches the bounds run from (-40, 30, -20) to (10, 60, 50).
  const auto low = gltf_position(-40, 20, 30), high = gltf_position(10, -50, 60);
  EXPECT_EQ(accessor["min"].get<std::vector<float>>(), (std::vector<float>{low[0], low[1], gltf_position(10, 20, 30)[2]}));
  EXPECT_EQ(accessor["max"].get<std::vector<float>>(), (std::vector<float>{high[0], high[1], high[2]}));
}

TEST_F(GltfSaver, ConcaveFacesAreSplitInsideTheirOutline) {
  auto [model, top] = make_model();
  // An L lying flat, and a U standing upright; 6 + 8 corners.
  build_faces(top,
              {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0},
               {0, 0, 0}, {3, 0, 0}, {3, 0, 3}, {2, 0, 3}, {2, 0, 1}, {1, 0, 1}, {1, 0, 3}, {0, 0, 3}},
              {{{0, 1, 2, 3, 4, 5}}, {{6, 7, 8, 9, 10, 11, 12, 13}}});
  const glb_t glb = save_glb(model);
  const json& primitive = glb.doc["meshes"][0]["primitives"][0];
  const auto positions = glb.vec3s(primitive["attributes"]["POSITION"]);
  const auto indices = glb.indices(primitive["indices"]);
  // A simple outline of n corners splits into n - 2 triangles: 4 for the L with 6 corners and 6
  // for the U with 8.
  ASSERT_EQ(indices.size(), 3u * (4 + 6));
  // Every triangle faces the way its face does (+Y for the L, the floor,
  // +Z in glTF, -Y in inches, for the U), and together they cover each face.
  double l_area = 0, u_area = 0;
  for (std::size_t t = 0; t < indices.size(); t += 3) {
    const auto& a = positions[indices[t]];
    const auto& b = positions[indices[t + 1]];
    const auto& c = positions[indices[t + 2]];
    const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The cross product of two sides points where the triangle faces, and its length is twice the
    // area. Both shapes are square to an axis, so one component holds the whole length.
    const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    // The first 12 indices are the L's four triangles; this relies on faces being written in the
    // order they were built.
    if (t < 12) {
      EXPECT_GT(n[1], 0) << "L triangle " << t / 3;
      l_area += n[1] / 2;
    } else {
      EXPECT_GT(n[2], 0) << "U triangle " << t / 3 - 4;
      u_area += n[2] / 2;
    }
  }
  const double square_inch = 0.0254 * 0.0254;
  // The L is a 2 by 1 foot and a 1 by 1 block on it, 3 in all. The U is 3 by 3 less a notch 1 wide
  // and 2 high, 7. With every triangle facing the right way, one that spilled over the outline
  // would have to show in these sums.
  EXPECT_NEAR(l_area, 3 * square_inch, 1e-9);
  EXPECT_NEAR(u_area, 7 * square_inch, 1e-9);
}

TEST_F(GltfSaver, MaterialsAsMetallicRoughness) {
  auto [model, top] = make_model();
  const su_material_t plain = make_material("plain", {128, 64, 255, 255});
  const su_material_t glass = make_material("glass", {0, 255, 0, 255});
  SU_OK(SUMaterialSetOpacity(glass, 0.4));
  SU_OK(SUMaterialSetUseOpacity(glass, true));
  // The opacity is stored but its use is not switched on, so the factor's alpha must stay 1 and
  // the material must stay opaque.
  const su_material_t ignored_opacity = make_material("opacity off", {255, 0, 0, 255});
  SU_OK(SUMaterialSetOpacity(ignored_opacity, 0.4));
  const su_material_t textured = make_material("textured", {255, 0, 0, 255});
  // The material's own colour is red, yet its factor is expected to be white: glTF multiplies
  // factor and texture, so a red factor would tint the picture.
  SU_OK(SUMaterialSetTexture(textured, make_pixel_texture(1, 1, 24, {9, 9, 9})));
  const su_material_t cutout = make_material("cutout");
  // Two pixels of one colour, the second with alpha 0. That alone must turn on blending, as no
  // opacity is set on the material.
  SU_OK(SUMaterialSetTexture(cutout, make_pixel_texture(2, 1, 32, {1, 2, 3, 255, 1, 2, 3, 0})));
  make_material("never used");
  const su_material_t back_only = make_material("back only", {0, 0, 0, 255});
  std::vector<face_spec> faces;
  // The five faces lie on the same three points, front and back alike, so only the material tells
  // them apart.
  for (const su_material_t m : {plain, glass, ignored_opacity, textured, cutout}) faces.push_back({{0, 1, 2}, m, m});
  // No front material but one on the back: the back one is what the face shows. The next face has
  // neither and ends up in the primitive without material.
  faces.push_back({{0, 2, 3}, {}, back_only});
  faces.push_back({{0, 2, 3}});
  build_faces(top, unit_square, faces);

  const glb_t glb = save_glb(model);
  std::map<std::string, json> by_name;
  for (const json& m : glb.doc["materials"]) by_name[m["name"]] = m;
  // Six of the seven materials made are on a face; the seventh must not reach the file.
  EXPECT_EQ(by_name.size(), 6u);
  EXPECT_EQ(by_name.count("never used"), 0u);
  for (const auto& [name, m] : by_name) {
    EXPECT_EQ(m["doubleSided"], true) << name;
    EXPECT_EQ(m["pbrMetallicRoughness"]["metallicFactor"], 0.0) << name;
    EXPECT_EQ(m["pbrMetallicRoughness"]["roughnessFactor"], 1.0) << name;
  }
  const auto factor = [&](const std::string& name) {
    return by_name[name]["pbrMetallicRoughness"]["baseColorFactor"].get<std::vector<double>>();
  };
  // The ASSERT inside leaves only this lambda when the size is wrong, so the later calls for other
  // materials still run.
  const auto expect_factor = [&](const std::string& name, std::vector<double> want) {
    const auto got = factor(name);
    ASSERT_EQ(got.size(), 4u) << name;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << name << " " << k;
  };
  expect_factor("plain", {linear(128), linear(64), 1, 1});
  // The alpha is not a colour and does not go through the sRGB curve: 0.4 stays 0.4.
  expect_factor("glass", {0, 1, 0, 0.4});
  expect_factor("opacity off", {1, 0, 0, 1});
  expect_factor("textured", {1, 1, 1, 1});
  expect_factor("back only", {0, 0, 0, 1});
  EXPECT_EQ(by_name["glass"]["alphaMode"], "BLEND");
  EXPECT_EQ(by_name["cutout"]["alphaMode"], "BLEND") << "a texture with clear pixels blends";
  // OPAQUE is glTF's default alpha mode, so these materials are expected to leave the key out.
  for (const char* opaque : {"plain", "opacity off", "textured", "back only"}) {
    EXPECT_FALSE(by_name[opaque].contains("alphaMode")) << opaque;
  }
  EXPECT_TRUE(by_name["textured"]["pbrMetallicRoughness"].contains("baseColorTexture"));
  EXPECT_FALSE(by_name["plain"]["pbrMetallicRoughness"].contains("baseColorTexture"));

  // One primitive per material shown, one without material.
  const json& primitives = glb.doc["meshes"][0]["primitives"];
  // Six primitives for the materials in use and one for the bare face.
  ASSERT_EQ(primitives.size(), 7u);
  std::size_t without = 0;
  for (const json& p : primitives) {
    if (!p.contains("material")) ++without;
    const bool textured_material =
        p.contains("material") && glb.doc["materials"][p["material"].get<int>()]["pbrMetallicRoughness"].contains(
                                      "baseColorTexture");
    // Checked both ways: a textured primitive must have texture coordinates, and an untextured one
    // must not carry them for nothing.
    EXPECT_EQ(p["attributes"].contains("TEXCOORD_0"), textured_material);
  }
  EXPECT_EQ(without, 1u);
}

// One primitive per material, in order of first use, whether the fill made
// every face of its input or left one out (and then lists those it made).
TEST_F(GltfSaver, FacesAreGroupedByMaterialInOrder) {
  // Two rows of four points, 0 to 3 below and 4 to 7 above, which make three unit squares side by
  // side.
  const std::vector<su_point3d_t> strip = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0},
                                           {3, 1, 0}};
  // The values index the `materials` array below, so their order must match it; `none` is 0 and
  // picks the empty reference there.
  enum paint { none, red, blue };
  struct face_case {
    std::vector<std::size_t> loop;
    paint material;
  };
  struct grouping_case {
    const char* what;
    // Each inner list goes through its own build_faces call on the same entities, with points of
    // its own.
    std::vector<std::vector<face_case>> fills;
    std::vector<std::string> names;
    // Triangles per primitive, in the order of `names`.
    std::vector<std::size_t> triangles;
  };
  // In the first case red gets two quads and the second fill's triangle, 2 + 2 + 1 = 5, blue one
  // quad, 2, and the bare triangle 1. In the second the blue face {1, 1, 6} is not made, so blue
  // keeps only its quad and red has 2 + 1 = 3.
  const std::vector<grouping_case> cases = {
      {"every face made; a second fill, all red, joins the red primitive with its own vertices",
       {{{{0, 1, 5, 4}, red}, {{1, 2, 6, 5}, blue}, {{2, 3, 7, 6}, red}, {{0, 1, 5}, none}}, {{{4, 5, 1}, red}}},
       {"red", "blue", "none"},
       {5, 2, 1}},
      {"a face that repeats a vertex left out",
       {{{{0, 1, 5, 4}, red}, {{1, 1, 6}, blue}, {{1, 2, 6, 5}, blue}, {{2, 3, 7}, red}}},
       {"red", "blue"},
       {3, 2}},
  };
  for (const grouping_case& c : cases) {
    auto [model, top] = make_model();
    const su_material_t materials[] = {{}, make_material("red"), make_material("blue")};
    for (const auto& fill : c.fills) {
      std::vector<face_spec> faces;
      for (const face_case& f : fill) faces.push_back({f.loop, materials[f.material], materials[f.material]});
      build_faces(top, strip, faces);
    }
    const glb_t glb = save_glb(model);
    std::vector<std::string> names;
    std::vector<std::size_t> triangles;
    for (const json& p : glb.doc["meshes"][0]["primitives"]) {
      names.push_back(p.contains("material") ? glb.doc["materials"][p["material"].get<int>()]["name"] : "none");
      // Three indices make a triangle, so the count of the index accessor gives the faces' share
      // without reading the buffer.
      triangles.push_back(glb.doc["accessors"][p["indices"].get<int>()]["count"].get<std::size_t>() / 3);
    }
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(triangles, c.triangles) << c.what;
  }
}


std::string numbered(std::size_t n) {
  std::string name = "m";
  name += std::to_string(n);
  return name;
}

TEST_F(GltfSaver, ManyMaterialsInOneGroup) {
  auto [model, top] = make_model();
  std::vector<su_material_t> materials;
  for (std::size_t m = 0; m < 40; ++m) materials.push_back(make_material(numbered(m).c_str()));
  std::vector<face_spec> faces;
  // Materials in a scrambled order of first use; material k on k + 1 faces.
  std::vector<std::size_t> first_use;
  // 7 and 40 have no common factor, so each material comes up exactly once: 0, 7, 14, 21, 28, 35,
  // 2 and so on.
  for (std::size_t i = 0; i < 40; ++i) first_use.push_back((i * 7) % 40);
  for (std::size_t round = 0; round < 40; ++round) {
    for (std::size_t k : first_use) {
      // Round 0 takes every material and so fixes the order of first use. Material k then stays in
      // through round k: material 2 gets faces in rounds 0, 1 and 2. The faces of one material are
      // spread out among the others, so the saver has to gather them.
      if (round <= k) faces.push_back({{0, 1, 2}, materials[k], materials[k]});
    }
  }
  build_faces(top, unit_square, faces);
  const glb_t glb = save_glb(model);
  const json& primitives = glb.doc["meshes"][0]["primitives"];
  ASSERT_EQ(primitives.size(), 40u);
  for (std::size_t i = 0; i < 40; ++i) {
    const json& p = primitives[i];
    EXPECT_EQ(glb.doc["materials"][p["material"].get<int>()]["name"], numbered(first_use[i]));
    // The second primitive, for example, is material 7 with 8 triangles, 24 indices. The faces are
    // copies of one another on the same three points, and none may be merged away.
    EXPECT_EQ(glb.doc["accessors"][p["indices"].get<int>()]["count"], 3 * (first_use[i] + 1));
  }
}

// The name serves for the file on disk and for the material that shows it, which is how a case is
// found again in the saved document.
struct image_file_case {
  const char* name;
  const char* mime;
  // True where the source format is one that glTF allows and the bytes must pass through
  // untouched; false where the picture has to be encoded anew as PNG.
  bool kept_as_is;
};

TEST_F(GltfSaver, ImagesAreEmbeddedPngAndJpegAsTheyAre) {
  const int w = 3, h = 2;
  std::vector<unsigned char> rgb(w * h * 3);
  // The largest value is 17 * 13 = 221, so nothing wraps and every byte differs from the rest: a
  // swapped channel, row or pixel is noticed.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 13);
  ASSERT_NE(stbi_write_png(file("a.png").c_str(), w, h, 3, rgb.data(), w * 3), 0);
  ASSERT_NE(stbi_write_jpg(file("a.jpg").c_str(), w, h, 3, rgb.data(), 90), 0);
  ASSERT_NE(stbi_write_bmp(file("a.bmp").c_str(), w, h, 3, rgb.data()), 0);
  ASSERT_NE(stbi_write_tga(file("a.tga").c_str(), w, h, 3, rgb.data()), 0);
  const std::vector<image_file_case> cases = {
      {"a.png", "image/png", true}, {"a.jpg", "image/jpeg", true}, {"a.bmp", "image/png", false},
      {"a.tga", "image/png", false}};
  auto [model, top] = make_model();
  std::vector<face_spec> faces;
  for (const image_file_case& c : cases) {
    const su_material_t m = make_material(c.name);
    su_texture_t t{};
    SU_OK(SUTextureCreateFromFile(&t, file(c.name).c_str(), 1, 1));
    SU_OK(SUMaterialSetTexture(m, t));
    faces.push_back({{0, 1, 2}, m, m});
  }
  const su_material_t rgba = make_material("rgba pixels");
  // The alphas 4, 8 and 12 are low but not 0, so a saver that multiplied colours by alpha, or
  // dropped the alpha, would not give these bytes back.
  std::vector<unsigned char> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  SU_OK(SUMaterialSetTexture(rgba, make_pixel_texture(3, 1, 32, pixels)));
  faces.push_back({{0, 1, 2}, rgba, rgba});
  build_faces(top, unit_square, faces);
  // The source files may change or go: the model keeps its own copies.
  std::filesystem::remove(file("a.bmp"));
  std::filesystem::remove(file("a.tga"));
  // These three bytes are no PNG, so reading the source again at save time could not give the
  // right picture. The JPEG is left alone because it is compared with the file on disk below.
  write_bytes(file("a.png"), {1, 2, 3});

  const glb_t glb = save_glb(model);
  std::map<std::string, json> material_named;
  for (const json& m : glb.doc["materials"]) material_named[m["name"]] = m;
  const auto image_of = [&](const std::string& name) {
    const int texture = material_named[name]["pbrMetallicRoughness"]["baseColorTexture"]["index"];
    // A material names a texture, and the texture names its image through "source"; the two
    // indices need not be equal.
    return glb.doc["images"][glb.doc["textures"][texture]["source"].get<int>()];
  };
  for (const image_file_case& c : cases) {
    const json image = image_of(c.name);
    EXPECT_EQ(image["mimeType"], c.mime) << c.name;
    const auto bytes = glb.view_bytes(image["bufferView"]);
    int iw = 0, ih = 0, channels = 0;
    // Asks for three channels whatever the file holds, to match the layout of `rgb`. The buffer
    // belongs to stb_image and is freed once the pixels have been compared.
    unsigned char* decoded = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &iw, &ih, &channels, 3);
    ASSERT_NE(decoded, nullptr) << c.name;
    EXPECT_EQ(iw, w);
    EXPECT_EQ(ih, h);
    // Pixels are compared only for the re-encoded pictures. JPEG loses detail by nature, so for
    // files kept as they are the bytes are compared instead.
    if (!c.kept_as_is) {
      EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), decoded)) << c.name << " re-encoded loses nothing";
    }
    stbi_image_free(decoded);
  }
  // The PNG and JPEG went in byte for byte: compare with fresh copies.
  ASSERT_NE(stbi_write_png(file("b.png").c_str(), w, h, 3, rgb.data(), w * 3), 0);
  EXPECT_EQ(glb.view_bytes(image_of("a.png")["bufferView"]), read_bytes(file("b.png")));
  EXPECT_EQ(glb.view_bytes(image_of("a.jpg")["bufferView"]), read_bytes(file("a.jpg")));
  const auto png = glb.view_bytes(image_of("rgba pixels")["bufferView"]);
  int iw = 0, ih = 0, channels = 0;
  unsigned char* decoded = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &iw, &ih, &channels, 4);
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), decoded)) << "rows from the top, RGBA";
  stbi_image_free(decoded);
}

TEST_F(GltfSaver, TextureCoordinatesWithVFlipped) {
  auto [model, top] = make_model();
  const su_material_t m = make_material("m");
  SU_OK(SUMaterialSetTexture(m, make_pixel_texture(1, 1, 24, {1, 2, 3})));
  // Two quads sharing the side 1-2: the first gives all four corners, the
  // second three (its fourth by the affine rule). Point 2 gets the same
  // (u, v) from both, point 1 does not.
  const std::vector<su_point3d_t> points = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {4, 0, 0}, {4, 2, 0}};
  // SketchUp measures v from the bottom and glTF from the top, so v is expected back as 1 - v
  // while u stays as it is.
  build_faces(top, points,
              {{{0, 1, 2, 3}, m, m, {{0, {0, 0}}, {1, {1, 0}}, {2, {1, 1}}, {3, {0, 1}}}},
               {{1, 4, 5, 2}, m, m, {{1, {0.5, 0}}, {4, {1.5, 0}}, {2, {1, 1}}}}});
  const glb_t glb = save_glb(model);
  const json& primitive = glb.doc["meshes"][0]["primitives"][0];
  const auto positions = glb.vec3s(primitive["attributes"]["POSITION"]);
  const auto uv = glb.vec2s(primitive["attributes"]["TEXCOORD_0"]);
  // Six points, and one more vertex because a vertex holds a single (u, v) and point 1 needs two.
  EXPECT_EQ(positions.size(), 7u) << "point 1 twice, for its two (u, v)";
  // A multimap, as one position may belong to several vertices.
  std::multimap<std::array<float, 3>, std::array<float, 2>> uv_at;
  for (std::size_t i = 0; i < positions.size(); ++i) uv_at.emplace(positions[i], uv[i]);
  // Collects the different (u, v) of every vertex at a point given in inches. The lookup by float
  // position works because gltf_position gives the exact floats that the file should hold.
  const auto at = [&](double x, double y) {
    std::set<std::array<float, 2>> found;
    const auto [begin, end] = uv_at.equal_range(gltf_position(x, y, 0));
    for (auto it = begin; it != end; ++it) found.insert(it->second);
    return found;
  };
  using uvs = std::set<std::array<float, 2>>;
  EXPECT_EQ(at(0, 0), (uvs{{0, 1}}));
  // From the first quad (1, 0) becomes (1, 1), and from the second (0.5, 0) becomes (0.5, 1).
  EXPECT_EQ(at(2, 0), (uvs{{1, 1}, {0.5f, 1}}));
  EXPECT_EQ(at(2, 2), (uvs{{1, 0}}));
  EXPECT_EQ(at(0, 2), (uvs{{0, 0}}));
  EXPECT_EQ(at(4, 0), (uvs{{1.5f, 1}}));
  // Affine through (2,0)->(0.5,0), (4,0)->(1.5,0), (2,2)->(1,1): (4,2) -> (2, 1).
  EXPECT_EQ(at(4, 2), (uvs{{2, 0}}));
}

TEST_F(GltfSaver, ABigModelUsesWideIndices) {
  auto [model, top] = make_model();
  const std::size_t n = 300;  // 301 x 301 points: more than 16-bit indices reach
  // Flat, so that every point has one normal and the points are the vertices.
  std::vector<su_point3d_t> points;
  for (std::size_t y = 0; y <= n; ++y) {
    for (std::size_t x = 0; x <= n; ++x) points.push_back({double(x), double(y), 0});
  }
  std::vector<face_spec> faces;
  for (std::size_t y = 0; y < n; ++y) {
    for (std::size_t x = 0; x < n; ++x) {
      // The lower left corner of a cell; a + 1 is to its right, a + n + 1 above it and a + n + 2
      // across. Both triangles share the diagonal and turn counter-clockwise.
      const std::size_t a = y * (n + 1) + x;
      faces.push_back({{a, a + 1, a + n + 2}});
      faces.push_back({{a, a + n + 2, a + n + 1}});
    }
  }
  build_faces(add_group(top, "grid"), points, faces);
  const glb_t glb = save_glb(model);
  const json& primitive = glb.doc["meshes"][0]["primitives"][0];
  const json& indices = glb.doc["accessors"][primitive["indices"].get<int>()];
  // 5125 is glTF's component type for 32-bit unsigned integers. The grid has 301 * 301 = 90,601
  // vertices, while 16 bits reach only 65,536 values.
  EXPECT_EQ(indices["componentType"], 5125);
  // 300 * 300 cells of two triangles each, 540,000 indices.
  EXPECT_EQ(indices["count"], 3 * 2 * n * n);
  EXPECT_EQ(glb.doc["accessors"][primitive["attributes"]["POSITION"].get<int>()]["count"], points.size());
  const auto read = glb.indices(primitive["indices"]);
  // The last point is used by a face, so the greatest index must be 90,600; indices cut to 16 bits
  // would stay below 65,536.
  EXPECT_EQ(*std::max_element(read.begin(), read.end()), points.size() - 1);
}

// Groups of every kind of primitive in one file: plain and textured
// vertices, short and wide indices. Each kind is one buffer view that all
// primitives share at their offsets, and every accessor still reads back its
// own group's data.
TEST_F(GltfSaver, PrimitivesShareOneBufferViewPerKind) {
  auto [model, top] = make_model();
  const su_material_t textured = make_material("textured");
  SU_OK(SUMaterialSetTexture(textured, make_pixel_texture(1, 1, 24, {1, 2, 3})));
  const auto square_at = [](double x) {
    return std::vector<su_point3d_t>{{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}};
  };
  const face_spec::uv_list corners_uv = {{0, {0, 0}}, {1, {1, 0}}, {2, {1, 1}}, {3, {0, 1}}};
  // A strip of 70,000 triangles: more points than short indices reach.
  std::vector<su_point3d_t> strip;
  std::vector<face_spec> strip_faces;
  // 35,001 pairs of points, 70,002 in all; pair i has its lower point at 2i and its upper one at
  // 2i + 1.
  for (std::size_t i = 0; i <= 35'000; ++i) {
    strip.push_back({double(i), 10, 0});
    strip.push_back({double(i), 11, 0});
  }
  for (std::size_t i = 0; i < 35'000; ++i) {
    strip_faces.push_back({{2 * i, 2 * i + 2, 2 * i + 3}});
    strip_faces.push_back({{2 * i, 2 * i + 3, 2 * i + 1}});
  }
  const char* names[] = {"plain 0", "textured 1", "plain 2", "wide", "textured 4"};
  for (int g = 0; g < 5; ++g) {
    const su_entities_t group = add_group(top, names[g]);
    // Tested before the remainder, because 3 % 3 is 0 and the wide group would otherwise be built
    // as a plain square. Groups 1 and 4 are the textured ones, 0 and 2 the plain ones.
    if (g == 3) {
      build_faces(group, strip, strip_faces);
    } else if (g % 3 == 1) {
      // Each square stands at its own x, two inches per group, so an accessor with a wrong offset
      // reads another group's positions and is found out.
      build_faces(group, square_at(2.0 * g), {{{0, 1, 2, 3}, textured, textured, corners_uv}});
    } else {
      build_faces(group, square_at(2.0 * g), {{{0, 1, 2, 3}}});
    }
  }
  const glb_t glb = save_glb(model);
  // Short and wide indices share one view although their component types differ, since the type
  // belongs to the accessor and not to the view.
  EXPECT_EQ(glb.doc["bufferViews"].size(), 4u) << "plain vertices, textured vertices, indices, the image";
  std::set<int> vertex_views, index_views;
  // The top entities have no faces of their own, so mesh g is the mesh of group g.
  for (int g = 0; g < 5; ++g) {
    const json& primitive = glb.doc["meshes"][g]["primitives"][0];
    const json& position = glb.doc["accessors"][primitive["attributes"]["POSITION"].get<int>()];
    vertex_views.insert(position["bufferView"].get<int>());
    index_views.insert(glb.doc["accessors"][primitive["indices"].get<int>()]["bufferView"].get<int>());
    const auto positions = glb.vec3s(primitive["attributes"]["POSITION"]);
    const auto indices = glb.indices(primitive["indices"]);
    if (g == 3) {
      EXPECT_EQ(positions.size(), strip.size());
      EXPECT_EQ(indices.size(), 3 * strip_faces.size());
      EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), strip.size() - 1);
      continue;
    }
    // Sets, because the order of vertices within a group is free; only the places matter.
    std::set<std::array<float, 3>> expected, found(positions.begin(), positions.end());
    for (const su_point3d_t& p : square_at(2.0 * g)) expected.insert(gltf_position(p.x, p.y, p.z));
    EXPECT_EQ(found, expected) << names[g];
    EXPECT_EQ(indices.size(), 6u);
    if (g % 3 == 1) {
      const auto uv = glb.vec2s(primitive["attributes"]["TEXCOORD_0"]);
      std::set<std::array<float, 2>> uv_found(uv.begin(), uv.end());
      // The four corners with v turned over: (0, 0) is written as (0, 1), and (1, 1) as (1, 0).
      EXPECT_EQ(uv_found, (std::set<std::array<float, 2>>{{0, 1}, {1, 1}, {1, 0}, {0, 0}})) << names[g];
    }
  }
  // One view for plain vertices and one for textured ones, which have a longer record, and a
  // single view for all indices.
  EXPECT_EQ(vertex_views.size(), 2u);
  EXPECT_EQ(index_views.size(), 1u);
  // The bounds are the floats' shortest text: 0.0254 m, not 0.025399999...
  const auto bytes = read_bytes(file("m.glb"));
  // The JSON part of a GLB is plain text, so the numbers can be looked up as they are written.
  // Parsing would hide the difference, as both spellings round to the same float.
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("\"max\":[0.0254,"), std::string::npos);
  EXPECT_EQ(text.find("0.02539999"), std::string::npos);
  // The JSON form shares its views in the same way, so the validator gets that one as well.
  SU_OK(SUModelSaveToFile(model, file("m.gltf").c_str()));
  EXPECT_TRUE(gltf_valid({file("m.gltf")}));
}

TEST_F(GltfSaver, TheJsonFormEmbedsTheSameBuffer) {
  auto [model, top] = make_model();
  const su_material_t m = make_material("m");
  SU_OK(SUMaterialSetTexture(m, make_pixel_texture(2, 2, 24, std::vector<unsigned char>(12, 77))));
  // Corner counts that leave the buffer at every length modulo 3.
  build_faces(add_group(top, "g"), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 2, 0}},
              {{{0, 1, 2, 4, 3}, m, m}, {{0, 1, 2}}});
  const glb_t glb = save_glb(model);
  // Capitals on purpose: the extension must be recognised whatever its case.
  const std::string path = file("m.GLTF");
  SU_OK(SUModelSaveToFile(model, path.c_str()));
  EXPECT_TRUE(gltf_valid({path}));
  const auto bytes = read_bytes(path);
  json doc = json::parse(bytes.begin(), bytes.end());
  const std::string uri = doc["buffers"][0]["uri"];
  const std::string prefix = "data:application/octet-stream;base64,";
  // rfind from position 0 can match only at the very start, so this asks whether the URI begins
  // with the prefix.
  ASSERT_EQ(uri.rfind(prefix, 0), 0u);
  std::vector<unsigned char> decoded;
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  unsigned bits = 0;
  int count = 0;
  for (char c : uri.substr(prefix.size())) {
    // Padding ends the data; the few bits left over by then are filler and are dropped.
    if (c == '=') break;
    bits = (bits << 6) | static_cast<unsigned>(alphabet.find(c));
    // Each character adds six bits, and a byte is taken off the top once eight are waiting. Over
    // four characters the count goes 6, 12 to 4, 10 to 2, 8 to 0, which gives three bytes. Older
    // bits move out at the top of `bits`, and the cast keeps just the low eight.
    if ((count += 6) >= 8) decoded.push_back(static_cast<unsigned char>(bits >> (count -= 8)));
  }
  EXPECT_EQ(decoded, glb.bin);
  // With the URI gone the two documents must be equal in every key, so the forms differ only in
  // where the buffer is kept.
  doc["buffers"][0].erase("uri");
  EXPECT_EQ(doc, glb.doc);
}

TEST_F(GltfSaver, EmptyModelsAndGroupsAreValid) {
  auto [model, top] = make_model();
  const glb_t empty = save_glb(model, "empty.glb");
  // glTF does not allow empty arrays, so a list with nothing in it has to be left out and not
  // written as [].
  EXPECT_FALSE(empty.doc.contains("buffers"));
  EXPECT_FALSE(empty.doc.contains("nodes"));
  add_group(add_group(top, "outer"), "inner");
  make_material("unused");
  const glb_t groups = save_glb(model, "groups.glb");
  // Only "outer" and "inner": the top entities have no geometry here, so unlike in a model with
  // loose faces they get no node.
  EXPECT_EQ(groups.doc["nodes"].size(), 2u);
  EXPECT_FALSE(groups.doc.contains("materials"));
  SU_OK(SUModelSaveToFile(model, file("groups.gltf").c_str()));
  EXPECT_TRUE(gltf_valid({file("groups.gltf")}));
}

// The shapes of the normals' tests, round the origin.
struct solid {
  std::vector<su_point3d_t> points;
  std::vector<shape_spec> shapes;
};

// A sphere of radius 10: poles, `rings - 1` rings of `segments` points,
// triangles at the poles and quads between, every edge marked `marks`.
solid uv_sphere(std::size_t rings, std::size_t segments, unsigned char marks) {
  const double pi = 3.141592653589793;
  solid s;
  s.points.push_back({0, 0, 10});
  for (std::size_t i = 1; i < rings; ++i) {
    const double phi = pi * static_cast<double>(i) / static_cast<double>(rings);
    for (std::size_t j = 0; j < segments; ++j) {
      const double theta = 2 * pi * static_cast<double>(j) / static_cast<double>(segments);
      s.points.push_back({10 * std::sin(phi) * std::cos(theta), 10 * std::sin(phi) * std::sin(theta), 10 * std::cos(phi)});
    }
  }
  s.points.push_back({0, 0, -10});
  const std::size_t south = s.points.size() - 1;
  // Rings count from 1, because point 0 is the pole. The remainder closes the ring: with 48
  // segments at(1, 48) is point 1 again, the same as at(1, 0), and at(2, 0) is 49.
  const auto at = [&](std::size_t ring, std::size_t j) { return 1 + (ring - 1) * segments + j % segments; };
  for (std::size_t j = 0; j < segments; ++j) {
    s.shapes.push_back({{{0, at(1, j), at(1, j + 1)}, std::vector<unsigned char>(3, marks)}});
    // Written as i + 1 < rings so that the last ring is left to the pole's triangles; rings - 1
    // could wrap for 0.
    for (std::size_t i = 1; i + 1 < rings; ++i)
      s.shapes.push_back({{{at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}, std::vector<unsigned char>(4, marks)}});
    s.shapes.push_back({{{at(rings - 1, j), south, at(rings - 1, j + 1)}, std::vector<unsigned char>(3, marks)}});
  }
  return s;
}

// A cube from -1 to 1, its faces turned outwards.
solid cube(unsigned char marks) {
  solid s;
  // The bits of k choose the signs, 1 for x, 2 for y and 4 for z, so point 5 is (1, -1, 1).
  for (int k = 0; k < 8; ++k) s.points.push_back({k & 1 ? 1.0 : -1.0, k & 2 ? 1.0 : -1.0, k & 4 ? 1.0 : -1.0});
  for (const std::vector<std::size_t>& loop : std::vector<std::vector<std::size_t>>{
           {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}})
    s.shapes.push_back({{loop, std::vector<unsigned char>(4, marks)}});
  return s;
}

// Needs a vector that is not zero, since the length is a divisor.
std::array<double, 3> unit(std::array<double, 3> v) {
  const double size = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / size, v[1] / size, v[2] / size};
}

double degrees_between(const std::array<float, 3>& a, const std::array<double, 3>& b) {
  const std::array<double, 3> u = unit({a[0], a[1], a[2]}), v = unit(b);
  // Rounding can push the dot product of two equal directions just past 1, where acos has no
  // value; the clamp keeps such a pair at 0 degrees.
  return std::acos(std::clamp(u[0] * v[0] + u[1] * v[1] + u[2] * v[2], -1.0, 1.0)) * 180 / 3.141592653589793;
}

// The length is twice the area and not 1; its caller needs only the direction, which follows the
// order of the corners.
std::array<double, 3> triangle_normal(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                      const std::array<float, 3>& c) {
  const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  return {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
}

// Across smooth edges a point has one normal, the faces' round it together;
// elsewhere each corner has its face's, and a point one vertex per normal.
TEST_F(GltfSaver, NormalsAreSmoothAcrossSmoothEdgesAndFlatElsewhere) {
  enum expected_normal { radial, of_triangle };
  struct normal_case {
    const char* what;
    solid shape;
    std::size_t vertices;
    expected_normal expected;
  };
  // The sphere shares every point among its faces: two poles and 23 rings of 48, 1,106 vertices.
  // The unmarked cube needs each of its 8 points three times, once per face, so 24. Smoothed, the
  // same cube comes down to 8.
  const std::vector<normal_case> cases = {
      {"a sphere, every edge smooth", uv_sphere(24, 48, 2), 2 + 23 * 48, radial},
      {"a cube, no marks", cube(0), 24, of_triangle},
      {"a cube, every edge soft and smooth", cube(3), 8, radial},
  };
  for (const normal_case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [model, top] = make_model();
    build_shapes(top, c.shape.points, c.shape.shapes);
    const glb_t glb = save_glb(model);
    const json& primitives = glb.doc["meshes"][0]["primitives"];
    ASSERT_EQ(primitives.size(), 1u);
    const json& primitive = primitives[0];
    const auto positions = glb.vec3s(primitive["attributes"]["POSITION"]);
    const auto normals = glb.vec3s(primitive["attributes"]["NORMAL"]);
    const auto indices = glb.indices(primitive["indices"]);
    EXPECT_EQ(positions.size(), c.vertices);
    ASSERT_EQ(normals.size(), positions.size());
    double worst = 0;
    for (std::size_t t = 0; t < indices.size(); t += 3) {
      const auto facing = triangle_normal(positions[indices[t]], positions[indices[t + 1]], positions[indices[t + 2]]);
      for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t v = indices[t + k];
        // Positions and normals are both in glTF axes, so a position can serve directly as a
        // direction; its scale drops out when the angle is taken.
        const std::array<double, 3> want =
            c.expected == radial ? std::array<double, 3>{positions[v][0], positions[v][1], positions[v][2]} : facing;
        worst = std::max(worst, degrees_between(normals[v], want));
      }
    }
    // A facetted sphere only comes near the true normal, hence 2 degrees; a flat face leaves only
    // float rounding. The smooth cube also needs its three faces to weigh the same at a corner:
    // counting triangles could give weights 2, 1, 1 and a normal about 19 degrees off.
    EXPECT_LT(worst, c.expected == radial ? 2.0 : 0.01);
    SU_OK(SUModelRelease(&model));
  }
}

// The area of a triangle's projection on the ground (glTF's x, -z), signed
// by its turning seen from above.
double ground_area(const std::array<float, 3>& a, const std::array<float, 3>& b, const std::array<float, 3>& c) {
  return ((b[0] - a[0]) * (a[2] - c[2]) - (c[0] - a[0]) * (a[2] - b[2])) / 2;
}

// Counts how often a ray towards +x crosses the outline; an odd number means inside. Points on the
// outline itself may fall either way, so callers should not ask about them.
bool inside(const std::array<double, 2>& q, const std::vector<std::array<double, 2>>& polygon) {
  bool in = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const auto &a = polygon[i], &b = polygon[j];
    // An edge counts only if its ends lie on different sides of the ray, which leaves out level
    // edges, so the division never meets a zero. A corner on the ray counts as the lower side for
    // both its edges, so it is not counted twice by mistake.
    if ((a[1] > q[1]) != (b[1] > q[1]) && q[0] < (b[0] - a[0]) * (q[1] - a[1]) / (b[1] - a[1]) + a[0]) in = !in;
  }
  return in;
}

TEST_F(GltfSaver, FacesWithHolesAreSplitToCoverTheFaceLessItsHoles) {
  // Flat faces in z = 0, each outer loop counter-clockwise.
  struct hole_case {
    const char* what;
    std::vector<std::array<double, 2>> outer;
    std::vector<std::vector<std::array<double, 2>>> holes;
    // In square inches, the outer loop less the holes: 100 - 16 = 84 for the square. The L is 20 *
    // 5 + 5 * 15 = 175, less a hole of 5 by 3.
    double area;
  };
  const std::vector<hole_case> cases = {
      {"a square with a square hole", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{3, 3}, {3, 7}, {7, 7}, {7, 3}}}, 84},
      {"the hole wound as the outer loop", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{3, 3}, {7, 3}, {7, 7}, {3, 7}}}, 84},
      {"two holes, a triangle and a square",
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
       {{{1, 1}, {4, 1}, {1, 4}}, {{6, 6}, {6, 9}, {9, 9}, {9, 6}}},
       100 - 4.5 - 9},
      {"an L with a hole in its foot",
       {{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 20}, {0, 20}},
       {{{10, 1}, {10, 4}, {15, 4}, {15, 1}}},
       175 - 15},
  };
  for (const hole_case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [model, top] = make_model();
    std::vector<su_point3d_t> points;
    shape_spec shape;
    for (const auto& p : c.outer) {
      // The index is taken before the point is added, so outer and hole corners number through one
      // list in the order they are pushed.
      shape.outer.corners.push_back(points.size());
      points.push_back({p[0], p[1], 0});
    }
    std::size_t hole_corners = 0;
    for (const auto& hole : c.holes) {
      shape.holes.push_back({});
      for (const auto& p : hole) {
        shape.holes.back().corners.push_back(points.size());
        points.push_back({p[0], p[1], 0});
      }
      // A hole of h corners adds h + 2 triangles: a cut that joins it to the outer loop passes two
      // corners a second time. A square in a square makes 4 - 2 + 4 + 2 = 8 triangles.
      hole_corners += hole.size() + 2;
    }
    build_shapes(top, points, {shape});
    const glb_t glb = save_glb(model);
    const json& primitive = glb.doc["meshes"][0]["primitives"][0];
    const auto positions = glb.vec3s(primitive["attributes"]["POSITION"]);
    const auto indices = glb.indices(primitive["indices"]);
    // Joining the holes to the outline must not add vertices: the cuts run between points that
    // exist already.
    EXPECT_EQ(positions.size(), points.size());
    ASSERT_EQ(indices.size(), 3 * (c.outer.size() - 2 + hole_corners));
    double area = 0;
    for (std::size_t t = 0; t < indices.size(); t += 3) {
      const auto &a = positions[indices[t]], &b = positions[indices[t + 1]], &d = positions[indices[t + 2]];
      const double piece = ground_area(a, b, d) / (0.0254 * 0.0254);
      // Zero is let through, as a split may contain a triangle without area; only one that turns
      // over is wrong.
      EXPECT_GE(piece, 0) << "triangle " << t / 3 << " turns the other way";
      area += piece;
      // No triangle lies in a hole: its centroid, back in inches.
      const std::array<double, 2> centroid = {(a[0] + b[0] + d[0]) / 3 / 0.0254, -(a[2] + b[2] + d[2]) / 3 / 0.0254};
      // The centroid of a sliver lies practically on an edge, where `inside` gives no firm answer.
      // For the others the test adds what the area cannot tell: an overlap and a gap of equal size
      // would cancel in the sum.
      if (piece > 1e-9) {
        EXPECT_TRUE(inside(centroid, c.outer)) << "triangle " << t / 3;
        for (const auto& hole : c.holes) EXPECT_FALSE(inside(centroid, hole)) << "triangle " << t / 3;
      }
    }
    EXPECT_NEAR(area, c.area, 1e-4) << "floats of metres, back in square inches";
    SU_OK(SUModelRelease(&model));
  }
}

TEST_F(GltfSaver, AHoleTakesTheTextureOfItsFace) {
  // The texture's square over the outer loop: a hole corner at (3, 7)
  // takes (0.3, 0.7), v from the top in glTF.
  auto [model, top] = make_model();
  const su_material_t m = make_material("m");
  SU_OK(SUMaterialSetTexture(m, make_pixel_texture(1, 1, 24, {1, 2, 3})));
  const std::vector<su_point3d_t> points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                            {3, 3, 0}, {3, 7, 0},  {7, 7, 0},   {7, 3, 0}};
  // Only the outer corners are given a (u, v); those of the hole have to follow from the same
  // mapping.
  shape_spec shape{{{0, 1, 2, 3}}, {{{4, 5, 6, 7}}}, m, {{0, {0, 0}}, {1, {1, 0}}, {2, {1, 1}}, {3, {0, 1}}}};
  build_shapes(top, points, {shape});
  const glb_t glb = save_glb(model);
  const json& primitive = glb.doc["meshes"][0]["primitives"][0];
  const auto positions = glb.vec3s(primitive["attributes"]["POSITION"]);
  const auto uv = glb.vec2s(primitive["attributes"]["TEXCOORD_0"]);
  ASSERT_EQ(positions.size(), points.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // Back to inches and Z up, so that the expected values follow from the place alone, whatever
    // the order of the vertices.
    const double x = positions[i][0] / 0.0254, y = -positions[i][2] / 0.0254;
    EXPECT_NEAR(uv[i][0], x / 10, 1e-6) << x << " " << y;
    EXPECT_NEAR(uv[i][1], 1 - y / 10, 1e-6) << x << " " << y;
  }
}

// The primitive must have a material. The reference leads into `glb`, which has to stay alive as
// long as it is used.
const json& material_of(const glb_t& glb, const json& primitive) {
  return glb.doc["materials"][primitive["material"].get<int>()];
}

TEST_F(GltfSaver, LooseEdgesAreLinesWithOneBlackMaterial) {
  auto [model, top] = make_model();
  const su_material_t red = make_material("red", {255, 0, 0, 255});
  // A face, a loose edge along its side (no line), and two lines that share
  // a point, one to a point no face has.
  const std::vector<su_point3d_t> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
  // The edge {1, 0} runs against the direction of the face's side from 0 to 1, so the match must
  // not depend on direction. The other two share point 3.
  build_shapes(top, points, {{{{0, 1, 2}}, {}, red}}, {{1, 0}, {2, 3}, {3, 1}});
  // A group of lines only, two fills of one point each way.
  const su_entities_t lines_only = add_group(top, "lines");
  build_shapes(lines_only, {{0, 0, 0}, {0, 0, 9}}, {}, {{0, 1}});
  // Point 0 of this fill lies where point 1 of the first one does, so the indices of a second fill
  // have to be told apart from those of the first.
  build_shapes(lines_only, {{0, 0, 9}, {9, 0, 9}}, {}, {{1, 0}});
  const glb_t glb = save_glb(model);
  ASSERT_EQ(glb.doc["meshes"].size(), 2u);
  const json& faces_and_lines = glb.doc["meshes"][0]["primitives"];
  ASSERT_EQ(faces_and_lines.size(), 2u);
  // Without "mode" a glTF primitive is made of triangles; the 1 expected for lines is the mode
  // where each pair of indices is one segment.
  EXPECT_FALSE(faces_and_lines[0].contains("mode"));
  EXPECT_EQ(material_of(glb, faces_and_lines[0])["name"], "red");
  const json& lines = faces_and_lines[1];
  EXPECT_EQ(lines["mode"], 1);
  EXPECT_EQ(lines["attributes"].size(), 1u) << "positions only";
  const json& edges = material_of(glb, lines);
  EXPECT_EQ(edges["name"], "edges");
  EXPECT_EQ(edges["pbrMetallicRoughness"]["baseColorFactor"], json::parse("[0,0,0,1]"));
  const auto ends = glb.vec3s(lines["attributes"]["POSITION"]);
  const auto line_indices = glb.indices(lines["indices"]);
  // Points 2, 3 and 1. Point 0 belongs to the face and to the edge that was dropped, so it is not
  // among them.
  EXPECT_EQ(ends.size(), 3u) << "the points the two lines use, each once";
  std::vector<std::array<float, 3>> segments;
  for (const std::uint32_t i : line_indices) segments.push_back(ends[i]);
  // Pairs in the order the edges were given, each from its start to its end: 2 to 3, then 3 to 1.
  EXPECT_EQ(segments, (std::vector<std::array<float, 3>>{gltf_position(0, 1, 0), gltf_position(5, 5, 5),
                                                          gltf_position(5, 5, 5), gltf_position(1, 0, 0)}));
  const json& only = glb.doc["meshes"][1]["primitives"];
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0]["mode"], 1);
  EXPECT_EQ(only[0]["material"], lines["material"]) << "one material for all lines";
  // Two lines of two ends, one from each fill, in a single primitive.
  EXPECT_EQ(glb.doc["accessors"][only[0]["indices"].get<int>()]["count"], 4);
  EXPECT_EQ(glb.doc["materials"].size(), 2u);
}

// Only what faces made and lines use is written: the points of faces left
// out are not, nor is an entities whose faces were all left out.
TEST_F(GltfSaver, OnlyThePointsThatFacesAndLinesUseAreWritten) {
  struct unused_case {
    const char* what;
    std::vector<su_point3d_t> points;
    std::vector<shape_spec> shapes;
    std::vector<edge_spec> edges;
    // One entry per vertex expected and not per point, so an index appears twice where its point
    // needs two normals.
    std::vector<std::size_t> used;  // the points that faces made use
  };
  // The far points would betray themselves in the bounds: 50 inches is 1.27 m against 0.0254 m for
  // the rest. In the folded case the second triangle stands in the plane x = 1, so points 1 and 2
  // have two normals each and the two triangles need six vertices.
  const std::vector<unused_case> cases = {
      {"a quad off its plane, left out, beside a flat triangle",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {50, 50, 50}},
       {{{{0, 1, 2}}}, {{{0, 1, 4, 3}}}},
       {},
       {0, 1, 2}},
      {"a point no face names", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-50, -50, -50}}, {{{{0, 1, 2}}}}, {}, {0, 1, 2}},
      {"a folded part, whose corners are numbered one by one",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {50, 50, 50}},
       {{{{0, 1, 2}}}, {{{1, 4, 2}}}},
       {},
       {0, 1, 2, 1, 4, 2}},
      {"a line's end, in the lines only",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {50, 50, 50}},
       {{{{0, 1, 2}}}},
       {{2, 3}},
       {0, 1, 2}},
  };
  for (const unused_case& c : cases) {
    SCOPED_TRACE(c.what);
    auto [model, top] = make_model();
    build_shapes(top, c.points, c.shapes, c.edges);
    const glb_t glb = save_glb(model);
    // Faces come before lines in a mesh, so primitive 0 is the faces' even in the case with an
    // edge, whose far end must not widen these bounds.
    const json& primitive = glb.doc["meshes"][0]["primitives"][0];
    const json& position = glb.doc["accessors"][primitive["attributes"]["POSITION"].get<int>()];
    EXPECT_EQ(position["count"], c.used.size());
    // Starting from the infinities lets the first point set every bound, whatever its sign.
    std::vector<float> low(3, INFINITY), high(3, -INFINITY);
    for (const std::size_t i : c.used) {
      const auto p = gltf_position(c.points[i].x, c.points[i].y, c.points[i].z);
      for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], p[k]);
        high[k] = std::max(high[k], p[k]);
      }
    }
    EXPECT_EQ(position["min"].get<std::vector<float>>(), low);
    EXPECT_EQ(position["max"].get<std::vector<float>>(), high);
    SU_OK(SUModelRelease(&model));
  }
  // An entities that made nothing has no mesh, and so no empty primitive.
  auto [model, top] = make_model();
  // Corner 2 is lifted to z = 1, so the four points share no plane and the only face of this group
  // is not made.
  build_shapes(add_group(top, "left out"), {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}}, {{{{0, 1, 2, 3}}}});
  build_shapes(add_group(top, "kept"), unit_square, {{{{0, 1, 2}}}});
  const glb_t glb = save_glb(model);
  EXPECT_FALSE(node_named(glb.doc, "left out")->contains("mesh"));
  EXPECT_EQ(glb.doc["meshes"].size(), 1u);
  EXPECT_EQ(glb.doc["meshes"][0]["name"], "kept");
}

// The validator is only worth running if it notices a broken file: move a
// vertex outside the bounds that the accessor states.
TEST_F(GltfSaver, TheValidatorRejectsABrokenFile) {
  auto [model, top] = make_model();
  build_faces(top, unit_square, {{{0, 1, 2}}});
  // This save has to pass the validator, so the change made below is the one reason for the copy
  // to be refused.
  const glb_t glb = save_glb(model);
  auto bytes = read_bytes(file("m.glb"));
  const float far = 1000;
  // The binary chunk is the last thing in a GLB, so its start is found by counting back from the
  // end of the file.
  const std::size_t bin_start = bytes.size() - glb.bin.size();
  // Replaces the first float of the buffer, the x of a vertex, with 1000 m, where the bounds end
  // at 0.0254. The length and the layout stay the same, so the file can still be read.
  std::memcpy(bytes.data() + bin_start, &far, 4);
  write_bytes(file("broken.glb"), bytes);
  EXPECT_TRUE(gltf_rejected(file("broken.glb")));
}

}  // namespace

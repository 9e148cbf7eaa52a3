// Saving as COLLADA (.dae): each file checked by OpenCOLLADA's validator and
// read back by pycollada; the images in the folder named after the file,
// which appears with the file or not at all.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <stb_image.h>
#include <stb_image_write.h>

#include "tests/sketchup/model_test_support.hpp"

namespace {

using namespace model_test;
using nlohmann::json;
namespace fs = std::filesystem;

// A triangle in `target` whose sides show `material`, with a texture pair at
// every corner when `with_uv`.
void add_triangle(su_entities_t target, su_material_t material = {}, bool with_uv = false) {
  face_spec::uv_list uv;
  if (with_uv) uv = {{0, {0, 0}}, {1, {1, 0}}, {2, {0, 1}}};
  build_faces(target, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {face_spec({0, 1, 2}, material, material, uv)});
}

su_material_t textured_material(const char* name, const std::string& image_path) {
  su_material_t material = make_material(name);
  su_texture_t texture{};
  SU_OK(SUTextureCreateFromFile(&texture, image_path.c_str(), 1.0, 1.0));
  SU_OK(SUMaterialSetTexture(material, texture));
  return material;
}

// An image of width x height RGB pixels, every one different.
std::vector<unsigned char> test_pixels(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * 3));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(40 * i + 7);
  return pixels;
}

std::vector<unsigned char> decoded(const std::string& path, int& width, int& height) {
  int channels = 0;
  unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
  if (pixels == nullptr) return {};
  std::vector<unsigned char> out(pixels, pixels + width * height * 3);
  stbi_image_free(pixels);
  return out;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Every material that the file's triangles show, each once, in order.
std::set<json> materials_shown(const json& nodes) {
  std::set<json> shown;
  for (const json& node : nodes) {
    for (const json& triangles : node.at("triangles"))
      if (!triangles.at(0).is_null()) shown.insert(triangles.at(0));
    const std::set<json> below = materials_shown(node.at("children"));
    shown.insert(below.begin(), below.end());
  }
  return shown;
}

using ColladaSaving = api_test;

TEST_F(ColladaSaving, GroupNamesComeBackAsTheyAreWithValidUniqueIds) {
  // The name attribute of COLLADA 1.4.1 is an NCName: what it can show of
  // the name. The name itself comes back whole.
  struct name_case {
    const char* name;
    const char* attribute;  // null: none
    const char* read_back = nullptr;  // null: the name
  };
  const std::vector<name_case> cases = {
      {"walls", "walls"},
      {"north wall", "north_wall"},
      {"<b>", "_b_"},
      {"a & b", "a___b"},
      {"say \"hi\" 'there'", "say__hi___there_"},
      {"Terraind\xC3\xA6k", "Terraind\xC3\xA6k"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE5\xAE\xB6", "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE5\xAE\xB6"},
      {"1st floor", "_1st_floor"},
      {"dup", "dup"},
      {"dup", "dup"},
      {"", nullptr},
      {"x:y\tz", "x_y_z"},
      {"bad \xFF byte", "bad___byte", "bad \xEF\xBF\xBD byte"},
      {"-", "_-"},
  };
  auto [model, top] = make_model();
  // Even rows at the top, each odd row inside the row before it, with a
  // triangle in each.
  su_entities_t parent{};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const su_entities_t group = add_group(i % 2 == 0 ? top : parent, cases[i].name);
    add_triangle(group);
    parent = group;
  }
  const std::string path = file("names.dae");
  SU_OK(SUModelSaveToFile(model, path.c_str()));
  EXPECT_TRUE(collada_valid(path));
  const json read = read_collada(path);
  const json& nodes = read.at("nodes");
  ASSERT_EQ(nodes.size(), (cases.size() + 1) / 2);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const name_case& c = cases[i];
    SCOPED_TRACE(c.name);
    const json& node = i % 2 == 0 ? nodes.at(i / 2) : nodes.at(i / 2).at("children").at(0);
    EXPECT_EQ(node.at("name"), c.read_back != nullptr ? c.read_back : c.name);
    EXPECT_EQ(node.at("attribute"), c.attribute != nullptr ? json(c.attribute) : json());
    EXPECT_EQ(node.at("triangles"), json::parse("[[null, 1]]"));
  }
}

TEST_F(ColladaSaving, MaterialsAndTheirImages) {
  const std::string bmp = file("wall paper.bmp");
  const std::vector<unsigned char> bmp_pixels = test_pixels(3, 2);
  ASSERT_NE(stbi_write_bmp(bmp.c_str(), 3, 2, 3, bmp_pixels.data()), 0);
  const std::string png = file("brick.png");
  ASSERT_NE(stbi_write_png(png.c_str(), 2, 2, 3, test_pixels(2, 2).data(), 2 * 3), 0);

  struct material_case {
    const char* label;
    std::function<void(su_entities_t)> build;
    std::vector<const char*> materials;  // JSON, as read_collada gives them
    std::vector<std::string> image_files;  // in the folder beside the file
  };
  const std::vector<material_case> cases = {
      {"a transparent material",
       [](su_entities_t top) {
         su_material_t glass = make_material("glass", {10, 20, 30, 255});
         SU_OK(SUMaterialSetOpacity(glass, 0.25));
         SU_OK(SUMaterialSetUseOpacity(glass, true));
         add_triangle(add_group(top, "window"), glass);
       },
       {R"(["glass", [10, 20, 30], 0.25, null])"},
       {}},
      {"an opacity that is not in use",
       [](su_entities_t top) {
         su_material_t tinted = make_material("tinted", {200, 100, 50, 255});
         SU_OK(SUMaterialSetOpacity(tinted, 0.5));
         add_triangle(add_group(top, "wall"), tinted);
       },
       {R"(["tinted", [200, 100, 50], 1.0, null])"},
       {}},
      {"a BMP texture, written as PNG",
       [&](su_entities_t top) { add_triangle(add_group(top, "wall"), textured_material("wallpaper", bmp), true); },
       {R"(["wallpaper", null, 1.0, [3, 2]])"},
       {"wall_paper.png"}},
      {"two materials sharing one image, written once",
       [&](su_entities_t top) {
         add_triangle(add_group(top, "one"), textured_material("brick a", png), true);
         add_triangle(add_group(top, "two"), textured_material("brick b", png), true);
       },
       {R"(["brick a", null, 1.0, [2, 2]])", R"(["brick b", null, 1.0, [2, 2]])"},
       {"brick.png"}},
      {"a face with a material on its back only shows that one",
       [](su_entities_t top) {
         build_faces(add_group(top, "inside out"), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                     {face_spec({0, 1, 2}, su_material_t{}, make_material("back", {1, 2, 3, 255}))});
       },
       {R"(["back", [1, 2, 3], 1.0, null])"},
       {}},
      {"an empty model", [](su_entities_t) {}, {}, {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const material_case& c = cases[i];
    SCOPED_TRACE(c.label);
    auto [model, top] = make_model();
    c.build(top);
    const std::string path = file("m" + std::to_string(i) + ".dae");
    ASSERT_EQ(SUModelSaveToFile(model, path.c_str()), SU_RESULT_OK);
    EXPECT_TRUE(collada_valid(path));
    const json read = read_collada(path);
    EXPECT_EQ(read.at("unit"), json::parse(R"(["inch", 0.0254, "Z_UP"])"));
    std::set<json> expected;
    for (const char* text : c.materials) expected.insert(json::parse(text));
    EXPECT_EQ(materials_shown(read.at("nodes")), expected);
    const fs::path images = folder() / ("m" + std::to_string(i));
    EXPECT_EQ(names_in(images), c.image_files);  // and no folder without images
    std::vector<std::string> referenced;
    for (const std::string& name : c.image_files) referenced.push_back("m" + std::to_string(i) + "/" + name);
    EXPECT_EQ(read.at("images"), json(referenced));
    SU_OK(SUModelRelease(&model));
  }
  // The BMP's pixels as PNG; the PNG file as it was.
  int width = 0, height = 0;
  const std::vector<unsigned char> written = read_bytes(file("m2/wall_paper.png"));
  ASSERT_GE(written.size(), 8u);
  EXPECT_EQ(std::string(written.begin() + 1, written.begin() + 4), "PNG");
  EXPECT_EQ(decoded(file("m2/wall_paper.png"), width, height), bmp_pixels);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(read_bytes(file("m3/brick.png")), read_bytes(png));
}

// A model with a BMP texture (encoded as PNG when saved) and enough faces
// that the .dae is far larger than its image; `shade` changes its pixels.
su_model_t textured_model(int shade = 0) {
  auto [model, top] = make_model();
  // Beside the test's own folder, which its cases empty, and apart from the
  // other tests', which run at the same time.
  const fs::path images = fs::path(ORVANE_BINARY_DIR) / "test-output" / "collada-images" /
                          ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::create_directories(images);
  const std::string bmp = (images / "collada-texture.bmp").string();
  std::vector<unsigned char> pixels = test_pixels(3, 2);
  pixels[0] = static_cast<unsigned char>(pixels[0] + shade);
  if (stbi_write_bmp(bmp.c_str(), 3, 2, 3, pixels.data()) == 0) throw std::runtime_error("cannot write " + bmp);
  const su_material_t material = textured_material("paper", bmp);
  const su_entities_t group = add_group(top, "sheets");
  for (int i = 0; i < 100; ++i) add_triangle(group, material, true);
  return model;
}

TEST_F(ColladaSaving, AFailedSaveLeavesTheFileAndFolderAsTheyWereAndNothingElse) {
  struct failure_case {
    const char* label;
    const char* target;  // in the test's folder
    std::function<void()> setup;
    bool read_only;    // the target's folder made read-only
    rlim_t file_size;  // the largest file the process may write; 0: no limit
    std::vector<std::string> folder_after;  // the test folder's names afterwards
  };
  const std::vector<unsigned char> old_bytes = {'o', 'l', 'd'};
  const std::vector<failure_case> cases = {
      // Root writes into a read-only folder all the same: there, the first
      // write fails as a user's would have.
      {"a read-only folder", "locked/m.dae", [&] { fs::create_directory(folder() / "locked"); }, true,
       ::geteuid() == 0 ? rlim_t{1} : rlim_t{0}, {"locked"}},
      {"the file's write fails once the images are written", "m.dae",
       [&] {
         write_bytes(file("m.dae"), old_bytes);
         fs::create_directory(folder() / "m");
         write_bytes(file("m/notes.txt"), old_bytes);
       },
       false, 4096, {"m", "m.dae"}},
      {"the images' folder would be a file", "m.dae", [&] { write_bytes(file("m"), old_bytes); }, false, 0, {"m"}},
      // The file cannot take its place once the images have taken theirs:
      // they go again, a new folder with them.
      {"a folder where the file would be", "m.dae",
       [&] {
         fs::create_directory(folder() / "m.dae");
         write_bytes(file("m.dae/inside"), old_bytes);
       },
       false, 0, {"m.dae"}},
      {"a folder where the file would be, and the images' folder there", "m.dae",
       [&] {
         fs::create_directory(folder() / "m.dae");
         write_bytes(file("m.dae/inside"), old_bytes);
         fs::create_directory(folder() / "m");
         write_bytes(file("m/notes.txt"), old_bytes);
       },
       false, 0, {"m", "m.dae"}},
  };
  const su_model_t model = textured_model();
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(folder());
    fs::create_directory(folder());
    c.setup();
    const fs::path target_folder = (folder() / c.target).parent_path();
    std::vector<std::string> before;
    if (fs::exists(folder() / "m") && fs::is_directory(folder() / "m")) before = names_in(folder() / "m");
    if (c.read_only) ::chmod(target_folder.c_str(), 0555);
    su_result_t result = SU_RESULT_OK;
    {
      std::optional<file_size_limit> limit;
      if (c.file_size != 0) limit.emplace(c.file_size);
      result = SUModelSaveToFile(model, file(c.target).c_str());
    }
    ::chmod(target_folder.c_str(), 0755);
    EXPECT_EQ(result, SU_RESULT_FILE_ERROR);
    EXPECT_EQ(names_in(folder()), c.folder_after);
    if (c.read_only) {
      EXPECT_EQ(names_in(target_folder), std::vector<std::string>{});
    }
    if (fs::is_regular_file(folder() / "m.dae")) {
      EXPECT_EQ(read_bytes(file("m.dae")), old_bytes);
    }
    if (fs::is_directory(folder() / "m.dae")) {
      EXPECT_EQ(names_in(folder() / "m.dae"), std::vector<std::string>{"inside"});
    }
    if (fs::is_directory(folder() / "m")) {
      EXPECT_EQ(names_in(folder() / "m"), before);
    }
    if (fs::is_regular_file(folder() / "m")) {
      EXPECT_EQ(read_bytes(file("m")), old_bytes);
    }
  }
}

TEST_F(ColladaSaving, AnExistingFolderKeepsItsFilesAndGainsTheImages) {
  const su_model_t model = textured_model();
  fs::create_directory(folder() / "m");
  const std::vector<unsigned char> other = {'m', 'i', 'n', 'e'};
  write_bytes(file("m/collada-texture.png"), other);  // the name the image would take
  write_bytes(file("m/notes.txt"), other);
  for (int save = 0; save < 2; ++save) {
    SCOPED_TRACE(save);
    ASSERT_EQ(SUModelSaveToFile(model, file("m.dae").c_str()), SU_RESULT_OK);
    // The second save finds its image already there, and writes no other.
    EXPECT_EQ(names_in(folder() / "m"), (std::vector<std::string>{"collada-texture-2.png", "collada-texture.png", "notes.txt"}));
    EXPECT_EQ(read_bytes(file("m/collada-texture.png")), other);
    EXPECT_EQ(read_collada(file("m.dae")).at("images"), json::parse(R"(["m/collada-texture-2.png"])"));
    EXPECT_TRUE(collada_valid(file("m.dae")));
  }
  EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"m", "m.dae"}));
}

TEST_F(ColladaSaving, FacesArePolygonsWithNormalsHolesAreTrianglesLooseEdgesLines) {
  auto [model, top] = make_model();
  const su_material_t red = make_material("red", {255, 0, 0, 255});
  // In z = 0: a square, an L, a square with a hole (all red), a triangle
  // without a material; a line up from the origin and a loose edge along
  // the square's side, which is no line; a point nothing uses.
  const std::vector<su_point3d_t> points = {
      {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},                                              // 0-3
      {2, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}, {3, 2, 0}, {2, 2, 0},                        // 4-9
      {5, 0, 0}, {9, 0, 0}, {9, 4, 0}, {5, 4, 0}, {6, 1, 0}, {6, 3, 0}, {8, 3, 0}, {8, 1, 0},  // 10-17
      {0, -1, 0}, {0, 0, 5}, {100, 100, 100}};                                                 // 18-20
  build_shapes(top, points,
               {{{{0, 1, 2, 3}}, {}, red},
                {{{4, 5, 6, 7, 8, 9}}, {}, red},
                {{{10, 11, 12, 13}}, {{{14, 15, 16, 17}}}, red},
                {{{0, 18, 1}}}},
               {{19, 0}, {1, 0}});
  // Two squares folded along a smooth edge: one normal per point.
  build_shapes(add_group(top, "fold"), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, -1}, {1, 1, -1}},
               {{{{0, 1, 2, 3}, {0, 2, 0, 0}}}, {{{1, 4, 5, 2}, {0, 0, 0, 2}}}});
  build_shapes(add_group(top, "lines"), {{0, 0, 0}, {0, 0, 9}}, {}, {{0, 1}});
  build_shapes(add_group(top, "left out"), {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}}, {{{{0, 1, 2, 3}}}});
  const std::string dae = file("m.dae"), glb = file("m.glb");
  SU_OK(SUModelSaveToFile(model, dae.c_str()));
  SU_OK(SUModelSaveToFile(model, glb.c_str()));
  EXPECT_TRUE(collada_valid(dae));
  EXPECT_TRUE(collada_matches_glb(dae, glb));
  const json nodes = read_collada(dae).at("nodes");
  ASSERT_EQ(nodes.size(), 4u);
  const json red_material = json::parse(R"(["red", [255, 0, 0], 1.0, null])");
  const auto per_material = [&](std::size_t red_count, std::size_t plain_count) {
    json counts = json::array();
    if (plain_count > 0) counts.push_back({nullptr, plain_count});
    if (red_count > 0) counts.push_back({red_material, red_count});
    return counts;
  };
  struct node_case {
    const char* what;
    json triangles, polygons, holed;
    std::size_t lines, positions, normals;
  };
  // The square, the L and the holed square split into 2 + 4 + 8
  // triangles; the top's 18 points of red faces and 3 of the triangle each
  // have a normal of their own per material; the line's far end is a
  // position, with no normal.
  const std::vector<node_case> cases = {
      {"the model's own", per_material(14, 1), per_material(2, 1), per_material(8, 0), 1, 20, 21},
      {"fold", per_material(0, 4), per_material(0, 2), per_material(0, 0), 0, 6, 6},
      {"lines", per_material(0, 0), per_material(0, 0), per_material(0, 0), 1, 2, 0},
      {"left out", per_material(0, 0), per_material(0, 0), per_material(0, 0), 0, 0, 0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const node_case& c = cases[i];
    SCOPED_TRACE(c.what);
    const json& node = nodes.at(i);
    EXPECT_EQ(node.at("triangles"), c.triangles);
    EXPECT_EQ(node.at("polygons"), c.polygons);
    EXPECT_EQ(node.at("holed"), c.holed);
    EXPECT_EQ(node.at("lines"), c.lines);
    EXPECT_EQ(node.at("positions"), c.positions);
    EXPECT_EQ(node.at("normals"), c.normals);
  }
  // The polygons as they are: the L's six corners in loop order.
  const std::vector<unsigned char> bytes = read_bytes(dae);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("<vcount>\n4 6\n</vcount>"), std::string::npos);
}

// The images' folder is named with the characters a reference can hold as
// they are; two files whose names differ in the others share it, each
// keeping its own images.
TEST_F(ColladaSaving, TheImageFolderNameNeedsNoEncoding) {
  struct folder_case {
    const char* file;
    const char* folder;
    int shade;  // of the image's pixels
    const char* image;  // as the file refers to it
  };
  const std::vector<folder_case> cases = {
      {"my house.dae", "my_house", 0, "my_house/collada-texture.png"},
      {"my_house.dae", "my_house", 1, "my_house/collada-texture-2.png"},
      {"my+house.dae", "my_house", 0, "my_house/collada-texture.png"},
      {"maison \xC3\xA9t\xC3\xA9 1.2.dae", "maison__t__1.2", 0, "maison__t__1.2/collada-texture.png"},
      {"..dae", "textures", 0, "textures/collada-texture.png"},
  };
  std::vector<std::string> saved;
  for (const folder_case& c : cases) {
    SCOPED_TRACE(c.file);
    const su_model_t model = textured_model(c.shade);
    const std::string path = file(c.file);
    ASSERT_EQ(SUModelSaveToFile(model, path.c_str()), SU_RESULT_OK);
    EXPECT_EQ(read_collada(path).at("images"), json::array({c.image}));
    EXPECT_TRUE(fs::is_directory(folder() / c.folder));
    saved.push_back(path);
  }
  // Every file still finds its own image, the first's unchanged. (The
  // validator reads only ASCII file names: it checks a copy beside each.)
  for (const std::string& path : saved) {
    fs::copy_file(path, file("copy.dae"), fs::copy_options::overwrite_existing);
    EXPECT_TRUE(collada_valid(file("copy.dae"))) << path;
  }
  EXPECT_EQ(names_in(folder() / "my_house"), (std::vector<std::string>{"collada-texture-2.png", "collada-texture.png"}));
  int width = 0, height = 0;
  EXPECT_EQ(decoded(file("my_house/collada-texture.png"), width, height), test_pixels(3, 2));
}

}  // namespace

// Every model of the shared corpus converts, with the default options and
// with triangulation and a material per group; every file written passes the
// Khronos glTF validator, and every texture that the libraries name and the
// faces use is in the model.

#include <set>

#include "tests/convert/convert_support.hpp"
#include "tests/convert/model_area.hpp"
#include "tests/corpus_files.hpp"
#include "tests/sketchup/model_test_support.hpp"

namespace convert_test {
namespace {

// The names of the materials whose record names a texture and whose faces
// have texture coordinates, as the reader sees the file.
std::set<std::string> textured_material_names(const fs::path& model) {
  const scene_t scene = read_scene(model);
  std::set<std::string, std::less<>> with_texture;
  for (const auto& material : scene.materials)
    if (!material.texture_path.empty()) with_texture.insert(material.name);
  std::set<std::string> used;
  for (const auto& object : scene.objects)
    for (const auto& group : object.groups)
      for (const auto& chunk : group.chunks)
        for (const objlib::face_t face : chunk.faces)
          if (!face.texcoord_indices.empty() && with_texture.count(chunk.material) != 0) used.emplace(chunk.material);
  return used;
}

TEST_F(ConvertTest, EveryCorpusModelConvertsToValidGltfWithItsTextures) {
  const auto models = orvane::test_support::corpus_obj_files();
  ASSERT_GE(models.size(), 26u) << "corpus missing at " << ORVANE_CORPUS_DIR;
  FixedImportOptions defaults;
  FixedImportOptions triangulated_per_group;
  triangulated_per_group.triangulate = "Yes";
  triangulated_per_group.new_material_per_group = "Yes";
  std::vector<std::string> written;
  std::size_t textured_models = 0;
  for (const fs::path& model : models) {
    const std::string name = fs::relative(model, ORVANE_CORPUS_DIR).generic_string();
    SCOPED_TRACE(name);
    if (orvane::test_support::holds_nothing(model)) {
      // Refused, and nothing written in its place.
      ConversionReport report;
      EXPECT_FALSE(ConvertObjFile(defaults, model.string(), path("nothing.glb"), nullptr, &report));
      EXPECT_EQ(report.message, model.string() + ": no OBJ data (is it an OBJ file?)");
      EXPECT_FALSE(fs::exists(path("nothing.glb")));
      continue;
    }
    int variant = 0;
    for (const FixedImportOptions* options : {&defaults, &triangulated_per_group}) {
      const std::string output = path(std::to_string(written.size()) + "-" + std::to_string(variant++) + ".glb");
      ConversionReport report;
      ASSERT_TRUE(ConvertObjFile(*options, model.string(), output, nullptr, &report)) << report.message;
      written.push_back(output);
    }

    // The model as built, with the file's materials.
    const std::string json_output = path("model.json");
    ConversionReport report;
    ASSERT_TRUE(ConvertObjFile(defaults, model.string(), json_output, nullptr, &report)) << report.message;
    const json built = json::parse(read_file(json_output));
    std::set<std::string> textured;
    for (const json& material : built.at("materials"))
      if (!material.at("texture").is_null()) textured.insert(material.at("name").get<std::string>());
    EXPECT_EQ(textured, textured_material_names(model));
    if (!textured.empty()) ++textured_models;
  }
  // spider, female02, verify, box-subdirectories, box-external-resources,
  // box-texture-options (its map_Kd puts options before the name).
  EXPECT_EQ(textured_models, 6u);
  EXPECT_TRUE(model_test::gltf_valid(written));
}

TEST_F(ConvertTest, EveryCorpusModelCoversTheSameAreaWholeAsInTriangles) {
  // No face is lost for being bent, or for touching itself: the faces as
  // the model takes them cover what their triangles cover. (In metres, the
  // default: in inches the thinnest triangles of some small models are
  // within the model's tolerance of a line, and left out.)
  FixedImportOptions whole;
  FixedImportOptions triangulated;
  triangulated.triangulate = "Yes";
  for (const fs::path& model : orvane::test_support::corpus_obj_files()) {
    const std::string name = fs::relative(model, ORVANE_CORPUS_DIR).generic_string();
    if (orvane::test_support::holds_nothing(model)) continue;
    double area[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
      const std::string output = path("area.json");
      ConversionReport report;
      ASSERT_TRUE(ConvertObjFile(pass == 0 ? whole : triangulated, model.string(), output, nullptr, &report))
          << name << ": " << report.message;
      EXPECT_EQ(report.stats.skipped.not_planar, 0u) << name;
      area[pass] = model_area(json::parse(read_file(output)));
    }
    // Faces within the tolerance of their plane but not in it cover a
    // little less whole than split.
    EXPECT_NEAR(area[0], area[1], 1e-6 * area[1]) << name;
    if (name == "assimp/OBJ/concave_polygon.obj") {
      // One face with one hole: the outer loop's area less the hole's, in
      // square inches (worked out from the file's decimals, which the
      // reader holds as floats).
      const double inches = 39.370079040527344;
      const double ring = (1.720871752 - 1.4753750648) * inches * inches;
      EXPECT_NEAR(area[0], ring, 1e-6 * ring) << name;
    }
  }
}

}  // namespace
}  // namespace convert_test

// Every model of the shared corpus converts, or fails with a message that
// says why, and every file written passes the Khronos glTF validator.

#include "tests/convert/convert_support.hpp"
#include "tests/corpus_files.hpp"
#include "tests/sketchup/model_test_support.hpp"

namespace convert_test {
namespace {

TEST_F(ConvertTest, EveryCorpusModelConvertsToValidGltf) {
  const auto models = orvane::testing::corpus_obj_files();
  ASSERT_GE(models.size(), 26u) << "corpus missing at " << ORVANE_CORPUS_DIR;
  FixedImportOptions defaults;
  FixedImportOptions triangulated_per_group;
  triangulated_per_group.triangulate = "Yes";
  triangulated_per_group.new_material_per_group = "Yes";
  std::vector<std::string> written;
  for (const fs::path& model : models) {
    const std::string name = fs::relative(model, ORVANE_CORPUS_DIR).generic_string();
    int variant = 0;
    for (const FixedImportOptions* options : {&defaults, &triangulated_per_group}) {
      const std::string output = path(std::to_string(written.size()) + "-" + std::to_string(variant++) + ".glb");
      ConversionReport report;
      const bool ok = ConvertObjFile(*options, model.string(), output, nullptr, &report);
      if (name == "obj2gltf/box-texture-options/box-texture-options.obj" && options == &defaults) {
        // Its map_Kd puts options before the file name, so the path read is "-s".
        EXPECT_FALSE(ok);
        EXPECT_NE(report.message.find("texture '-s' of material 'Material'"), std::string::npos) << report.message;
        continue;
      }
      ASSERT_TRUE(ok) << name << ": " << report.message;
      written.push_back(output);
    }
  }
  EXPECT_TRUE(model_test::gltf_valid(written));
}

}  // namespace
}  // namespace convert_test

// Damaged files convert or fail with a message, never crash, and whatever
// they convert to is valid glTF (this suite also runs under the sanitizers).

#include <random>

#include "tests/convert/convert_support.hpp"
#include "tests/corpus_files.hpp"
#include "tests/sketchup/model_test_support.hpp"

namespace convert_test {
namespace {

using namespace std::string_literals;

TEST_F(ConvertTest, MutatedCorpusModelsConvertOrFailWithAMessage) {
  const auto models = orvane::test_support::corpus_obj_files(200000);
  ASSERT_FALSE(models.empty());

  std::mt19937 random(2026);
  const std::string interesting = "\\\n\r\t /-+.e0123456789vfgosu\0"s;
  FixedImportOptions options;
  FixedImportOptions triangulated;
  triangulated.triangulate = "Yes";
  std::vector<std::string> written;
  for (std::size_t m = 0; m < models.size(); ++m) {
    const fs::path& model = models[m];
    const std::string original = read_file(model);
    if (original.empty()) continue;
    // A copy of the model's folder, so that its libraries and textures are
    // found beside the damaged file.
    const fs::path copy = folder_ / ("model" + std::to_string(m));
    fs::copy(model.parent_path(), copy, fs::copy_options::recursive);
    // The corpus is read-only; on Windows a read-only copy cannot be removed.
    for (const auto& entry : fs::recursive_directory_iterator(copy))
      fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    for (int round = 0; round < 12; ++round) {
      std::string text = original;
      for (int e = std::uniform_int_distribution<int>(1, 20)(random); e > 0; --e) {
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
        text[at] = interesting[std::uniform_int_distribution<std::size_t>(0, interesting.size() - 1)(random)];
      }
      const fs::path input = copy / "damaged.obj";
      std::ofstream(input, std::ios::binary) << text;
      const std::string output = path(std::to_string(written.size()) + ".glb");
      ConversionReport report;
      const bool ok = ConvertObjFile(round % 2 == 0 ? options : triangulated, input.string(), output, nullptr, &report);
      if (ok) {
        written.push_back(output);
      } else {
        EXPECT_FALSE(report.message.empty()) << model;
        EXPECT_FALSE(fs::exists(output)) << model;
      }
    }
  }
  EXPECT_GT(written.size(), models.size());
  EXPECT_TRUE(model_test::gltf_valid(written));
}

}  // namespace
}  // namespace convert_test

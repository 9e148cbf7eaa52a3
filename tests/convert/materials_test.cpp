// Which material every face gets, with its colour, opacity and texture.

#include "convert/materials.hpp"

#include <cmath>
#include <limits>

#include "tests/convert/convert_support.hpp"

namespace convert_test {
namespace {

const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n";
const std::string textured_face = "f 1/1 2/2 3/3\n";
const std::string plain_face = "f 1 2 3\n";

TEST(ColorByte, TruncatesTimes255AndClamps) {
  const struct {
    float channel;
    int byte;
  } cases[] = {{1.0f, 255}, {0.5f, 127}, {0.999f, 254}, {0.0f, 0},   {1.5f, 255},
               {-0.2f, 0},  {1e30f, 255}, {-1e30f, 0},  {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(ColorByte(c.channel), c.byte) << c.channel;
  EXPECT_EQ(OpacityOf(0.25f), 0.25);
  EXPECT_EQ(OpacityOf(1.7f), 1.0);
  EXPECT_EQ(OpacityOf(-0.5f), 0.0);
}

TEST(CheckerImage, IsFourOpaqueSquaresBlackAtTheStartAndTheEnd) {
  const auto& image = MaterialCatalog::CheckerImage();
  for (int row = 0; row < 10; ++row) {
    for (int column = 0; column < 10; ++column) {
      const unsigned char* pixel = &image[static_cast<std::size_t>((row * 10 + column) * 4)];
      const int expected = (row < 5) == (column < 5) ? 0 : 255;
      EXPECT_EQ(pixel[0], expected);
      EXPECT_EQ(pixel[1], expected);
      EXPECT_EQ(pixel[2], expected);
      EXPECT_EQ(pixel[3], 255);
    }
  }
}

TEST_F(ConvertTest, MaterialsComeFromTheRecordOfTheirName) {
  write("lib.mtl",
        "newmtl orange\nKd 1 0.5 0\nd 1\n"
        "newmtl glass\nKd 0.5 0.5 0.5\nd 0.25\n"
        "newmtl twice\nKd 0 0 0\nnewmtl twice\nKd 0 0 1\n"
        "newmtl hot\nKd 1.5 -0.2 20\nd 1.7\n"
        "newmtl ghost\nd -0.5\n");
  const auto result = convert("mtllib lib.mtl\n" + triangle +
                              "usemtl orange\nf 1 2 3\nusemtl glass\nf 1 2 3\nusemtl twice\nf 1 2 3\n"
                              "usemtl Orange\nf 1 2 3\nusemtl hot\nf 1 2 3\nusemtl ghost\nf 1 2 3\n"
                              "g other\nf 1 2 3\nusemtl orange\nf 1 2 3\no again\nusemtl glass\nf 1 2 3\n");
  ASSERT_TRUE(result.ok) << result.report.message;
  const json expected = json::parse(R"([
    {"name":"orange","color":[255,127,0,255],"opacity":1,"use_opacity":false,"texture":null},
    {"name":"glass","color":[127,127,127,255],"opacity":0.25,"use_opacity":true,"texture":null},
    {"name":"twice","color":[0,0,255,255],"opacity":1,"use_opacity":false,"texture":null},
    {"name":"Orange","color":[255,255,255,255],"opacity":1,"use_opacity":false,"texture":null},
    {"name":"hot","color":[255,0,255,255],"opacity":1,"use_opacity":false,"texture":null},
    {"name":"ghost","color":[255,255,255,255],"opacity":0,"use_opacity":true,"texture":null},
    {"name":"null_material","color":[255,255,255,255],"opacity":1,"use_opacity":false,"texture":null}])");
  EXPECT_EQ(result.model.at("materials"), expected);
  // Every face of a name uses its one material, in every group and object.
  EXPECT_EQ(entities_at(result.model, {"default_object", "other"}).at("faces")[1].at("front").at("material"), 0);
  EXPECT_EQ(entities_at(result.model, {"again", "default_group"}).at("faces")[0].at("front").at("material"), 1);
}

TEST_F(ConvertTest, AChunkWithoutFacesIsAskedForItsMaterialTooButAnEmptyGroupIsNot) {
  const auto result = convert(triangle + "usemtl a\nf 1 2 3\nusemtl b\ng empty\nusemtl c\n");
  ASSERT_TRUE(result.ok) << result.report.message;
  EXPECT_EQ(material_names(result.model), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ConvertTest, TheTextureIsDecidedByTheFirstGroupToUseTheName) {
  write("lib.mtl", "newmtl wood\nmap_Kd wood.png\nnewmtl stone\nmap_Kd stone.png\n");
  write("wood.png", tiny_png());
  write("stone.png", tiny_png());
  const auto result = convert("mtllib lib.mtl\n" + triangle + "g plain\nusemtl wood\n" + plain_face +
                              "g textured\nusemtl wood\n" + textured_face + "usemtl stone\n" + textured_face +
                              "g later\nusemtl stone\n" + plain_face);
  ASSERT_TRUE(result.ok) << result.report.message;
  const json& materials = result.model.at("materials");
  EXPECT_EQ(materials[0].at("name"), "wood");
  EXPECT_TRUE(materials[0].at("texture").is_null());  // first met without texture coordinates
  EXPECT_EQ(materials[1].at("name"), "stone");
  EXPECT_EQ(materials[1].at("texture").at("source"), "file");
  EXPECT_EQ(materials[1].at("texture").at("width"), 2);
  EXPECT_EQ(result.report.stats.textures, 1u);
}

TEST_F(ConvertTest, ATextureThatCannotBeReadFailsTheConversionOnlyWhenItIsAskedFor) {
  write("lib.mtl", "newmtl brick\nKd 1 0 0\nmap_Kd missing.png\nnewmtl fake\nmap_Kd fake.png\n");
  write("fake.png", "not an image");
  const auto plain = convert("mtllib lib.mtl\n" + triangle + "usemtl brick\n" + plain_face);
  EXPECT_TRUE(plain.ok) << plain.report.message;

  for (const char* name : {"brick", "fake"}) {
    const auto textured = convert("mtllib lib.mtl\n" + triangle + "usemtl " + name + "\n" + textured_face);
    EXPECT_FALSE(textured.ok);
    EXPECT_FALSE(textured.report.cancelled);
    EXPECT_NE(textured.report.message.find(std::string("material '") + name + "'"), std::string::npos)
        << textured.report.message;
    EXPECT_NE(textured.report.message.find(name == std::string("brick") ? "missing.png" : "fake.png"),
              std::string::npos)
        << textured.report.message;
    EXPECT_FALSE(fs::exists(path("model.json")));
  }
}

TEST_F(ConvertTest, TexturePathsAreLookedForBesideTheLibraryThenBesideTheObjFile) {
  write("materials/lib.mtl",
        "newmtl in_library_folder\nmap_Kd images/a.png\n"
        "newmtl in_obj_folder\nmap_Kd b.png\n"
        "newmtl windows_path\nmap_Kd images\\a.png\n");
  write("materials/images/a.png", tiny_png());
  write("b.png", tiny_png());
  const auto result = convert("mtllib materials/lib.mtl\n" + triangle + "usemtl in_library_folder\n" +
                              textured_face + "usemtl in_obj_folder\n" + textured_face + "usemtl windows_path\n" +
                              textured_face);
  ASSERT_TRUE(result.ok) << result.report.message;
  const json& materials = result.model.at("materials");
  EXPECT_EQ(materials[0].at("texture").at("path"), path("materials/images/a.png"));
  EXPECT_EQ(materials[1].at("texture").at("path"), path("b.png"));
  EXPECT_EQ(materials[2].at("texture").at("path"), path("materials/images/a.png"));
}

TEST_F(ConvertTest, PerGroupMaterialsAreWhiteWithTheCheckerWhereTheGroupHasTextureCoordinates) {
  write("lib.mtl", "newmtl red\nKd 1 0 0\n");
  FixedImportOptions options = inches();
  options.new_material_per_group = "Yes";
  const auto result = convert("mtllib lib.mtl\n" + triangle + "g roof\nusemtl red\n" + textured_face +
                              "usemtl red\n" + plain_face + "g wall\nusemtl red\n" + plain_face + "g wall\n" +
                              plain_face + "g empty\n",
                              options);
  ASSERT_TRUE(result.ok) << result.report.message;
  const json expected = json::parse(R"([
    {"name":"roof_mat","color":[255,255,255,255],"opacity":1,"use_opacity":false,
     "texture":{"source":"pixels","width":10,"height":10,"bits_per_pixel":32}},
    {"name":"wall_mat","color":[255,255,255,255],"opacity":1,"use_opacity":false,"texture":null},
    {"name":"wall_mat","color":[255,255,255,255],"opacity":1,"use_opacity":false,"texture":null}])");
  EXPECT_EQ(result.model.at("materials"), expected);
  const json& roof = entities_at(result.model, {"default_object", "roof"}).at("faces");
  EXPECT_EQ(roof[0].at("front").at("material"), 0);
  EXPECT_EQ(roof[1].at("back").at("material"), 0);
}

}  // namespace
}  // namespace convert_test

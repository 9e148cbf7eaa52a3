// Which material every face gets, with its colour, opacity and texture.

#include "convert/materials.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tests/convert/convert_support.hpp"
#include "tests/sketchup/model_test_support.hpp"

namespace convert_test {
namespace {

// Building blocks for the OBJ texts below. Each ends with a newline, so they can be joined in any
// order after a "mtllib" line, as long as `triangle` comes before the faces. Both faces use the
// same three points; only `textured_face` also gives texture coordinates, and that difference
// decides in several tests whether a material gets its texture.
const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n";
const std::string textured_face = "f 1/1 2/2 3/3\n";
const std::string plain_face = "f 1 2 3\n";

// The product is cut, not rounded: 0.5 * 255 = 127.5 gives 127, and 0.999 * 255 = 254.745 gives
// 254. The values of 1e30 matter because turning a float that does not fit into an integer is
// undefined in C++, so the limits have to apply before the cast. NaN compares false with
// everything and must still end as 0.
TEST(ColorByte, TruncatesTimes255AndClamps) {
  const struct {
    float channel;
    int byte;
  } cases[] = {{1.0f, 255}, {0.5f, 127}, {0.999f, 254}, {0.0f, 0},   {1.5f, 255},
               {-0.2f, 0},  {1e30f, 255}, {-1e30f, 0},  {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(ColorByte(c.channel), c.byte) << c.channel;
  // Opacity stays a fraction and is not cut to a byte. 0.25 has an exact float and double form, so
  // comparing with EXPECT_EQ is sound here.
  EXPECT_EQ(OpacityOf(0.25f), 0.25);
  EXPECT_EQ(OpacityOf(1.7f), 1.0);
  EXPECT_EQ(OpacityOf(-0.5f), 0.0);
}

TEST(CheckerImage, IsFourOpaqueSquaresBlackAtTheStartAndTheEnd) {
  const auto& image = MaterialCatalog::CheckerImage();
  for (int row = 0; row < 10; ++row) {
    for (int column = 0; column < 10; ++column) {
      // Pixels lie row after row, four bytes each: row 3, column 7 starts at byte (3 * 10 + 7) * 4
      // = 148.
      const unsigned char* pixel = &image[static_cast<std::size_t>((row * 10 + column) * 4)];
      // Black where row and column are in the same half, white elsewhere: (2, 3) and (7, 8) are
      // black, (2, 7) is white. The fourth byte, checked below, is 255 in both.
      const int expected = (row < 5) == (column < 5) ? 0 : 255;
      EXPECT_EQ(pixel[0], expected);
      EXPECT_EQ(pixel[1], expected);
      EXPECT_EQ(pixel[2], expected);
      EXPECT_EQ(pixel[3], 255);
    }
  }
}

TEST_F(ConvertTest, MaterialsComeFromTheRecordOfTheirName) {
  // Each record tries one rule: "twice" is defined two times and the later colour counts; "hot"
  // has channels and an opacity beyond the range 0 to 1, which are clamped; "ghost" has no Kd and
  // so stays white, with its negative opacity raised to 0.
  write("lib.mtl",
        "newmtl orange\nKd 1 0.5 0\nd 1\n"
        "newmtl glass\nKd 0.5 0.5 0.5\nd 0.25\n"
        "newmtl twice\nKd 0 0 0\nnewmtl twice\nKd 0 0 1\n"
        "newmtl hot\nKd 1.5 -0.2 20\nd 1.7\n"
        "newmtl ghost\nd -0.5\n");
  // The order of first use fixes the index of each material in the model. "Orange" differs from
  // "orange" only by its capital, has no record, and must come out as a white material of its own.
  // The second uses of "orange" and "glass" must add nothing to the list.
  const auto result = convert("mtllib lib.mtl\n" + triangle +
                              "usemtl orange\nf 1 2 3\nusemtl glass\nf 1 2 3\nusemtl twice\nf 1 2 3\n"
                              "usemtl Orange\nf 1 2 3\nusemtl hot\nf 1 2 3\nusemtl ghost\nf 1 2 3\n"
                              "g other\nf 1 2 3\nusemtl orange\nf 1 2 3\no again\nusemtl glass\nf 1 2 3\n");
  ASSERT_TRUE(result.ok) << result.report.message;
  // "use_opacity" is true just for the two materials with an opacity below 1. nlohmann::json
  // compares numbers by value, so the integer 1 written here equals a stored 1.0.
  const json expected = json::parse(R"([
    {"name":"orange","color":[255,127,0,255],"opacity":1,"use_opacity":false,"texture":null},
    {"name":"glass","color":[127,127,127,255],"opacity":0.25,"use_opacity":true,"texture":null},
    {"name":"twice","color":[0,0,255,255],"opacity":1,"use_opacity":false,"texture":null},
    {"name":"Orange","color":[255,255,255,255],"opacity":1,"use_opacity":false,"texture":null},
    {"name":"hot","color":[255,0,255,255],"opacity":1,"use_opacity":false,"texture":null},
    {"name":"ghost","color":[255,255,255,255],"opacity":0,"use_opacity":true,"texture":null}])");
  EXPECT_EQ(result.model.at("materials"), expected);
  // Every face of a name uses its one material, in every group and object;
  // "ghost" stays in force in the group "other" until "usemtl orange".
  EXPECT_EQ(entities_at(result.model, {"default_object", "other"}).at("faces")[0].at("front").at("material"), 5);
  // Index 0 is the "orange" made in the first group: the name is looked up again, not made a
  // second time.
  EXPECT_EQ(entities_at(result.model, {"default_object", "other"}).at("faces")[1].at("front").at("material"), 0);
  EXPECT_EQ(entities_at(result.model, {"again", "default_group"}).at("faces")[0].at("front").at("material"), 1);
}

TEST_F(ConvertTest, AChunkWithoutFacesIsAskedForItsMaterialTooButAnEmptyGroupIsNot) {
  // "b" is named in a group that has a face, though no face follows it, and is still made. "c" is
  // named in the group "empty", which has no faces at all, and is not.
  const auto result = convert(triangle + "usemtl a\nf 1 2 3\nusemtl b\ng empty\nusemtl c\n");
  ASSERT_TRUE(result.ok) << result.report.message;
  EXPECT_EQ(material_names(result.model), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ConvertTest, TheTextureIsDecidedByTheFirstGroupToUseTheName) {
  write("lib.mtl", "newmtl wood\nmap_Kd wood.png\nnewmtl stone\nmap_Kd stone.png\n");
  write("wood.png", tiny_png());
  write("stone.png", tiny_png());
  // "wood" is met first by a plain face and later by a textured one; "stone" the other way round.
  // The later use must change neither, so one texture is left in the whole model.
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

TEST_F(ConvertTest, ATextureThatItsFacesCannotShowIsSaid) {
  // Faces without texture coordinates: the material is made without its
  // texture, and the user hears so.
  write("lib.mtl", "newmtl wood\nKd 0.5 0.5 0.5\nmap_Kd wood.png\n");
  write("wood.png", tiny_png());
  const auto result = convert("mtllib lib.mtl\n" + triangle + "usemtl wood\n" + plain_face);
  ASSERT_TRUE(result.ok) << result.report.message;
  EXPECT_TRUE(result.model.at("materials").at(0).at("texture").is_null());
  // Comparing the whole list, not just searching it, also proves that nothing else is warned of.
  EXPECT_EQ(result.report.warnings, (std::vector<std::string>{"material 'wood' is made without its texture 'wood.png': "
                                                              "the faces that first use it have no texture coordinates"}));
}

TEST_F(ConvertTest, ATextureThatCannotBeReadFailsTheConversionOnlyWhenItIsAskedFor) {
  // All the bad textures are in one library, and each conversion below uses a single material of
  // it. The other records must therefore do no harm as long as no face asks for them.
  write("lib.mtl", "newmtl brick\nKd 1 0 0\nmap_Kd missing.png\nnewmtl fake\nmap_Kd fake.png\n"
                   "newmtl vast\nmap_Kd vast.png\nnewmtl scan\nmap_Kd scan.tif\nnewmtl padded\nmap_Kd padded.png\n"
                   "newmtl folder\nmap_Kd folder.png\nnewmtl pipe\nmap_Kd pipe.png\nnewmtl socket\nmap_Kd socket.png\n"
                   "newmtl device\nmap_Kd /dev/null\n");
  write("fake.png", "not an image");
  // A 2 x 2 PNG and 3 MB after its end.
  write("padded.png", tiny_png() + std::string(3 << 20, '\0'));
  fs::create_directory(path("folder.png"));
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(path("pipe.png").c_str(), 0600), 0);  // would block a reader forever
  // Binding a Unix socket to a path creates an entry of that name in the folder, which is all that
  // is wanted here; nobody connects to it.
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = path("socket.png");
  // `sun_path` is a short array of fixed size. The strict comparison leaves room for the closing
  // zero, which the copy below includes with size() + 1.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Closes the descriptor when the test ends, also when one of the ASSERTs further down returns
  // early.
  struct closer {
    int fd;
    ~closer() { ::close(fd); }
  } close_socket{listening};
#endif
  // The start of a little-endian TIFF: an image, but of a kind not read.
  write("scan.tif", std::string("II*\0\x08\0\0\0\0\0", 10));
  // A PNG header that says 20,000 x 20,000 pixels, and nothing after it.
  write("vast.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x4e\x20\x08\x02\0\0\0\0\0\0\0", 33));
  // "brick" names a file that does not exist, but a face without texture coordinates never asks
  // for it, so the conversion succeeds.
  const auto plain = convert("mtllib lib.mtl\n" + triangle + "usemtl brick\n" + plain_face);
  EXPECT_TRUE(plain.ok) << plain.report.message;

  const struct {
    // `why` is the end of the message and is the same text in both ways of converting: as the
    // error when the conversion fails, and as the warning when the texture is skipped.
    std::string material, texture, why;
  } cases[] = {
      {"brick", "missing.png",
       "no such file in " + folder_.string() +
           " and the current directory (also with '\\' as a folder separator, in any letter case)"},
      {"fake", "fake.png",
       path("fake.png") + " is not an image that this tool reads (it reads " + readable_image_formats + ")"},
      {"scan", "scan.tif",
       path("scan.tif") + " is not an image that this tool reads (it reads " + readable_image_formats + ")"},
      {"vast", "vast.png",
       "the image in " + path("vast.png") + " is larger than a texture can be (16,384 pixels a side, 100 million in all)"},
      {"padded", "padded.png",
       path("padded.png") + " has 3,145,728 bytes after the end of its image (at byte 74); an image file may have "
                            "at most 1 MB there"},
      // What the name stands for is there, but no file to read.
      {"folder", "folder.png", path("folder.png") + " is not a regular file (a folder)"},
#ifndef _WIN32
      {"pipe", "pipe.png", path("pipe.png") + " is not a regular file (a FIFO)"},
      {"socket", "socket.png", path("socket.png") + " is not a regular file (a socket)"},
      {"device", "/dev/null", "/dev/null is not a regular file (a device)"},
#endif
  };
  // Each case is converted twice from the same text: first with the default choices, where the
  // texture stops the conversion, then with MissingTextures::skip.
  for (const auto& c : cases) {
    const std::string obj = "mtllib lib.mtl\n" + triangle + "usemtl " + c.material + "\n" + textured_face;
    const auto failed = convert(obj);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.report.cancelled);
    // `texture_failed` sets this failure apart from others, and `cancelled` must stay false, so
    // that a caller can tell a bad texture from a user who stopped the work.
    EXPECT_TRUE(failed.report.texture_failed);
    EXPECT_EQ(failed.report.message,
              "The texture '" + c.texture + "' of material '" + c.material + "' cannot be used: " + c.why);
    EXPECT_FALSE(fs::exists(path("model.json")));

    // Skipped, the material keeps its colour and the user hears why.
    const auto skipped = convert(obj, inches(), nullptr, {MissingTextures::skip});
    ASSERT_TRUE(skipped.ok) << skipped.report.message;
    const json& material = skipped.model.at("materials").at(0);
    EXPECT_EQ(material.at("name"), c.material);
    EXPECT_TRUE(material.at("texture").is_null());
    EXPECT_EQ(skipped.report.warnings, (std::vector<std::string>{"material '" + c.material +
                                                                  "' is made without its texture '" + c.texture +
                                                                  "': " + c.why}));
    EXPECT_EQ(skipped.report.stats.textures, 0u);
  }
}

TEST_F(ConvertTest, TexturePathsAreLookedForBesideTheLibraryThenBesideTheObjFile) {
  // The library is in materials/ and the OBJ file one folder above it, so the two places to look
  // differ. a.png is only beside the library and b.png only beside the OBJ file. For the path that
  // starts with "C:" just the last part, b.png, can be found. The options -s and -o take three
  // numbers each, which must not be read as part of the name, while the blank in "my texture.png"
  // must be.
  write("materials/lib.mtl",
        "newmtl in_library_folder\nmap_Kd images/a.png\n"
        "newmtl in_obj_folder\nmap_Kd b.png\n"
        "newmtl windows_path\nmap_Kd images\\a.png\n"
        "newmtl other_case\nmap_Kd images\\A.PNG\n"
        "newmtl authors_folder\nmap_Kd C:\\Users\\someone\\tex\\b.png\n"
        "newmtl with_options\nmap_Kd -s 1 1 1 -o 0 0 0 images/a.png\n"
        "newmtl with_a_blank\nmap_Kd my texture.png\n");
  write("materials/images/a.png", tiny_png());
  write("b.png", tiny_png());
  write("my texture.png", tiny_png());
  const struct {
    const char* material;
    std::string path;
  } cases[] = {
      {"in_library_folder", path("materials/images/a.png")}, {"in_obj_folder", path("b.png")},
      {"windows_path", path("materials/images/a.png")},      {"other_case", path("materials/images/a.png")},
      {"authors_folder", path("b.png")},                     {"with_options", path("materials/images/a.png")},
      {"with_a_blank", path("my texture.png")},
  };
  std::string obj = "mtllib materials/lib.mtl\n" + triangle;
  // Materials are listed in the order of their first use, so naming them in the order of `cases`
  // lets materials[i] be compared with cases[i] below.
  for (const auto& c : cases) obj += "usemtl " + std::string(c.material) + "\n" + textured_face;
  const auto result = convert(obj);
  ASSERT_TRUE(result.ok) << result.report.message;
  const json& materials = result.model.at("materials");
  // An ASSERT, since the loop below indexes `materials` up to the number of cases.
  ASSERT_EQ(materials.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(materials[i].at("texture").at("path"), cases[i].path) << cases[i].material;
  EXPECT_TRUE(result.report.warnings.empty());
}

TEST_F(ConvertTest, ConfinedConversionsReadNothingFromOutsideTheObjFolder) {
  // The model sits in model/; next to it, outside, a library and an image
  // that a hostile file names by "..", by an absolute path and through a
  // symbolic link inside the folder.
  write("outside.mtl", "newmtl stolen\nKd 1 0 0\n");
  write("secret.png", tiny_png());
  write("model/inside.mtl", "newmtl own\nmap_Kd textures/own.png\nnewmtl linked\nmap_Kd link.png\n"
                           "newmtl absolute\nmap_Kd " + path("secret.png") + "\nnewmtl up\nmap_Kd ../secret.png\n");
  write("model/textures/own.png", tiny_png());
  std::error_code link_error;
  // The overload with an error code does not throw, so a system without symbolic links gets to the
  // fallback below.
  fs::create_symlink(path("secret.png"), path("model/link.png"), link_error);
  // Where no symbolic link can be made (wine has none), link.png is a file
  // of the folder's own, and the other ways out are checked without it.
  const bool linked = !link_error;
  if (!linked) {
    std::printf("[ SKIPPED  ] the symbolic link: %s\n", link_error.message().c_str());
    write("model/link.png", tiny_png());
  }
  const std::string obj = "mtllib ../outside.mtl inside.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n"
                          "usemtl own\nf 1/1 2/1 3/1\nusemtl linked\nf 1/1 2/1 3/1\nusemtl absolute\nf 1/1 2/1 3/1\n"
                          "usemtl up\nf 1/1 2/1 3/1\nusemtl stolen\nf 1/1 2/1 3/1\n";
  // The materials are used in the order own, linked, absolute, up, stolen. The first texture that
  // is refused is thus the link's, or the absolute path's where link.png is a plain file.
  const std::string input = write("model/model.obj", obj);

  // Unconfined, everything is read.
  ConversionReport open;
  ASSERT_TRUE(ConvertObjFile(inches(), input, path("open.json"), nullptr, &open)) << open.message;
  // own, linked, absolute and up have a texture each; "stolen" has only a colour. This run shows
  // that the files are there and readable, so what is refused below is refused for its place
  // alone.
  EXPECT_EQ(open.stats.textures, 4u);

  ConversionChoices confined;
  confined.confine_to_obj_folder = true;
  ConversionReport failed;
  EXPECT_FALSE(ConvertObjFile(inches(), input, path("confined.json"), nullptr, &failed, confined));
  EXPECT_TRUE(failed.texture_failed);
  EXPECT_NE(failed.message.find(linked ? "'link.png' of material 'linked'" : "of material 'absolute'"),
            std::string::npos)
      << failed.message;
  // The message names the folder with its symbolic links resolved, hence canonical(): the test's
  // folder may itself be reached through a link.
  EXPECT_NE(failed.message.find("lies outside " + fs::canonical(path("model")).string()), std::string::npos)
      << failed.message;

  confined.missing_textures = MissingTextures::skip;
  ConversionReport report;
  ASSERT_TRUE(ConvertObjFile(inches(), input, path("confined.json"), nullptr, &report, confined)) << report.message;
  // Of the four textures three lead outside and are dropped, which leaves 1; without the link,
  // link.png is an inside file and 2 are left.
  EXPECT_EQ(report.stats.textures, linked ? 1u : 2u);  // own.png only (and the plain link.png)
  const json model = json::parse(read_file(path("confined.json")));
  // "stolen" is still made, since a face uses it, but white instead of the red of outside.mtl.
  for (const json& material : model.at("materials")) {
    if (material.at("name") == "stolen") {
      EXPECT_EQ(material.at("color"), json::parse("[255,255,255,255]"));  // its library was not read
    }
  }
  // One warning for the library and one for each texture refused: link, absolute and up make 4, or
  // 3 without the link. The library's comes first, since libraries are read before the materials
  // are made.
  ASSERT_EQ(report.warnings.size(), linked ? 4u : 3u);
  EXPECT_EQ(report.warnings[0], input + ":1: the material library '../outside.mtl' lies outside the folder that the "
                                        "conversion is confined to read from; faces that use its materials will be white");
}

// A link inside the folder swapped back and forth between a file inside and
// one outside while confined conversions run: each conversion reads the
// inside file or refuses the link, and never reads the one outside, which
// a check of the path and a later open of it again would let in.
TEST_F(ConvertTest, ALinkSwappedDuringConfinedConversionsNeverLetsTheOutsideIn) {
  // The two sides are made easy to tell apart in the result: the outside image is 64 pixels wide
  // and the inside one 2, and the outside library is red and the inside one green.
  write("outside.png", read_file(std::string(ORVANE_SOURCE_DIR) + "/examples/cottage/textures/wood.png"));  // 64 x 64
  write("outside.mtl", "newmtl m\nKd 1 0 0\nmap_Kd link.png\n");
  write("model/inside.png", tiny_png());  // 2 x 2
  write("model/inside.mtl", "newmtl m\nKd 0 1 0\nmap_Kd link.png\n");
  // Both the library and its texture are reached through a link that is being swapped, so the two
  // ways of opening a file are tried in each conversion.
  const std::string input = write("model/model.obj", "mtllib link.mtl\n" + triangle + "usemtl m\n" + textured_face);
  struct link_t {
    std::string path, temporary, inside, outside;
  };
  // A relative target is resolved from the folder that holds the link: "../outside.png" in model/
  // leads to the folder above it.
  const link_t links[] = {{path("model/link.png"), path("model/link.png.new"), "inside.png", "../outside.png"},
                          {path("model/link.mtl"), path("model/link.mtl.new"), "inside.mtl", "../outside.mtl"}};
  // Both links exist and point inside before the thread starts, so the first conversion cannot
  // find them missing.
  for (const link_t& link : links) {
    std::error_code link_error;
    fs::create_symlink(link.inside, link.path, link_error);
    if (link_error) GTEST_SKIP() << "no symbolic link can be made here: " << link_error.message();
  }
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // The limit on swaps ends the loop even if `stop` is never set.
    for (std::size_t swap = 0; !stop && swap < 10'000'000; ++swap) {
      for (const link_t& link : links) {
        std::error_code ignored;
        // create_symlink fails when the name is taken, so what an earlier round may have left is
        // removed first.
        fs::remove(link.temporary, ignored);
        // Even rounds point outside and odd ones inside, so the target changes with each round.
        fs::create_symlink(swap % 2 == 0 ? link.outside : link.inside, link.temporary, ignored);
        fs::rename(link.temporary, link.path, ignored);  // in one step: the link is always there
      }
    }
  });
  ConversionChoices confined;
  confined.confine_to_obj_folder = true;
  confined.missing_textures = MissingTextures::skip;
  std::size_t textured = 0, refused = 0;
  for (int run = 0; run < 200; ++run) {
    ConversionReport report;
    const std::string output = path("confined.json");
    // With textures skipped, a refused link is no failure: every run must succeed, whatever the
    // link pointed to at that moment.
    ASSERT_TRUE(ConvertObjFile(inches(), input, output, nullptr, &report, confined)) << report.message;
    const json material = json::parse(read_file(output)).at("materials").at(0);
    // Green means that inside.mtl was read, white that the library was refused. Red can only come
    // from outside.mtl.
    EXPECT_NE(material.at("color"), json::parse("[255,0,0,255]")) << "run " << run << " read outside.mtl";
    const json& texture = material.at("texture");
    // No texture means that the library or the image was refused; both are right answers here.
    if (texture.is_null()) {
      ++refused;
      continue;
    }
    EXPECT_EQ(texture.at("width"), 2) << "run " << run << " read outside.png";
    ++textured;
  }
  stop = true;
  swapper.join();
  // The two counts are printed and not checked, since they depend on how the threads happen to
  // run.
  std::printf("[          ] %zu conversions with the inside texture, %zu without\n", textured, refused);
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// Memory running out while a texture is read is said as such. The child
// process that converts may hold little more memory than it has.
TEST_F(ConvertTest, ATextureThatMemoryCannotHoldSaysSo) {
  // A PNG whose first chunk after its header is a private one of 1 GiB: a
  // hole in the file, which takes no disk.
  const std::string png = tiny_png();
  // 1 << 30 is 0x40000000, the length written below as the bytes 40 00 00 00, as PNG stores its
  // numbers with the high byte first.
  const std::uint64_t hole = std::uint64_t{1} << 30;
  {
    std::ofstream out(path("huge.png"), std::ios::binary);
    // The first 33 bytes are the 8 of the signature and the 25 of the IHDR chunk (length 4, type
    // 4, data 13, checksum 4). The 8 given to the string's constructor is needed, since the
    // literal holds zero bytes at which it would otherwise end.
    out << png.substr(0, 33) << std::string("\x40\x00\x00\x00prIv", 8);
    // Seeking past the end and writing there leaves the hole. The four zero bytes that follow take
    // the place of the chunk's checksum, and after them comes the rest of the small PNG.
    out.seekp(static_cast<std::streamoff>(33 + 8 + hole));
    out << std::string(4, '\0') << png.substr(33);
  }
  write("lib.mtl", "newmtl huge\nmap_Kd huge.png\n");
  const std::string input = write("model.obj", "mtllib lib.mtl\n" + triangle + "usemtl huge\n" + textured_face);
  // The child's message comes back through this pipe, since memory that it changes after the fork
  // is not seen by the parent.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // The memory limit holds for the whole process and would stay for the tests that follow, so a
  // child takes it and ends with it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ends[0]);
    // The first number in statm is the size of the process's address space in pages, the same
    // quantity that RLIMIT_AS limits.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    // What the child has already, and 256 MiB more: enough for an ordinary conversion, but far
    // less than the 1 GiB chunk.
    const rlimit limit{pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + (256 << 20), RLIM_INFINITY};
    // _Exit ends the child at once, without running destructors or exit handlers that belong to
    // the parent's test run. The codes 2 and 3 tell in the parent's `status` which step failed.
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    ConversionReport report;
    ConvertObjFile(inches(), input, path("huge.json"), nullptr, &report, {MissingTextures::skip});
    const std::string& text = report.message;
    if (::write(ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
    std::_Exit(0);
  }
  ::close(ends[1]);
  std::string message;
  char block[1024];
  // read() returns 0 only once every writing end is closed. That is why the parent closes its own
  // copy before this loop; with it open, the loop would wait forever after the child had ended.
  for (ssize_t got; (got = ::read(ends[0], block, sizeof block)) > 0;)
    message.append(block, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Checked before the message, so that a child that was killed or could not set its limit is not
  // taken for a wrong message.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Not the file's fault: skipping textures does not pass over it.
  EXPECT_EQ(message, "The texture 'huge.png' of material 'huge' cannot be used: " + path("huge.png") +
                         " cannot be read (out of memory)");
}
#endif

TEST_F(ConvertTest, TheGltfHoldsEachImageOnce) {
  // Three materials of one image file, one of them spelling it otherwise.
  write("lib.mtl", "newmtl a\nmap_Kd t.png\nnewmtl b\nmap_Kd t.png\nnewmtl c\nmap_Kd ./T.PNG\n");
  write("t.png", tiny_png());
  std::string shared = "mtllib lib.mtl\n" + triangle;
  // Each of the three materials is used by a textured face; without one it would be made without
  // its texture and there would be nothing to share.
  for (const char* name : {"a", "b", "c"}) shared += "usemtl " + std::string(name) + "\n" + textured_face;
  // A thousand groups, each with its own white material and checker.
  std::string groups = triangle;
  // The groups name no material, so under `new_material_per_group` each gets its own, with the
  // checker because its face has texture coordinates.
  for (int group = 0; group < 1000; ++group) groups += "g part" + std::to_string(group) + "\n" + textured_face;
  FixedImportOptions per_group = inches();
  per_group.new_material_per_group = "Yes";
  const struct {
    const char* what;
    std::string obj;
    const FixedImportOptions options;
    std::size_t materials;
  } cases[] = {
      {"one file, three materials", shared, inches(), 3},
      {"a checker per group", groups, per_group, 1000},
  };
  for (const auto& c : cases) {
    const std::string input = write("model.obj", c.obj);
    const std::string glb = path("model.glb");
    ConversionReport report;
    ASSERT_TRUE(ConvertObjFile(c.options, input, glb, nullptr, &report)) << report.message;
    // The sharing happens only when the glTF is written: the model counts 3 and 1000 textures,
    // while the file holds a single image and a single texture that all its materials point to
    // with index 0.
    EXPECT_EQ(report.stats.textures, c.materials) << c.what;  // the model still has a texture per material
    const auto gltf = model_test::read_glb(glb);
    EXPECT_EQ(gltf.doc.at("images").size(), 1u) << c.what;
    EXPECT_EQ(gltf.doc.at("textures").size(), 1u) << c.what;
    ASSERT_EQ(gltf.doc.at("materials").size(), c.materials) << c.what;
    for (const json& material : gltf.doc.at("materials"))
      EXPECT_EQ(material.at("pbrMetallicRoughness").at("baseColorTexture").at("index"), 0) << c.what;
    EXPECT_TRUE(model_test::gltf_valid({glb})) << c.what;
  }
  // female02 of the corpus: six materials over three image files.
  const std::string glb = path("female02.glb");
  ConversionReport report;
  ASSERT_TRUE(ConvertObjFile(FixedImportOptions(), std::string(ORVANE_CORPUS_DIR) + "/WWOBJLoader/female02/female02.obj",
                             glb, nullptr, &report));
  const auto gltf = model_test::read_glb(glb);
  EXPECT_EQ(gltf.doc.at("materials").size(), 6u);
  // Sharing goes by the image and does not melt everything into one: three different files stay
  // three images.
  EXPECT_EQ(gltf.doc.at("images").size(), 3u);
}

TEST_F(ConvertTest, NamesFromWindowsCodePagesReachTheModelAsUtf8) {
  // A Danish architecture export: Latin-1 names in the OBJ file and in its
  // library, and a library record in UTF-8 that the OBJ names in Latin-1.
  write("lib.mtl", "newmtl Terraind\xE6k\nKd 0 1 0\nnewmtl caf\xC3\xA9\nKd 1 0 0\n");
  // In Latin-1 one byte stands for a letter that takes two in UTF-8: E6 becomes C3 A6, F8 becomes
  // C3 B8 and E9 becomes C3 A9. The letters after the escapes (k, j, g) are not hexadecimal
  // digits, which a \x escape would otherwise take in as well.
  const std::string obj = "mtllib lib.mtl\n" + triangle + "o H\xF8jhus\ng V\xE6g\nusemtl Terraind\xE6k\nf 1 2 3\n" +
                          "usemtl caf\xE9\nf 1 2 3\n";
  const auto result = convert(obj);
  ASSERT_TRUE(result.ok) << result.report.message;
  EXPECT_EQ(material_names(result.model), (std::vector<std::string>{"Terraind\xC3\xA6k", "caf\xC3\xA9"}));
  EXPECT_EQ(result.model.at("materials")[0].at("color"), json::parse("[0,255,0,255]"));
  // Red shows that the record was found: the OBJ file spells the name with E9 and the library with
  // C3 A9, so the two match only once both are UTF-8. Without a match the material would be white.
  EXPECT_EQ(result.model.at("materials")[1].at("color"), json::parse("[255,0,0,255]"));
  EXPECT_EQ(entities_at(result.model, {"H\xC3\xB8jhus", "V\xC3\xA6g"}).at("faces").size(), 2u);

  const std::string glb = path("model.glb");
  ConversionReport report;
  // Uses the model.obj that convert() above has left in the test's folder, this time with a glTF
  // file as the output.
  ASSERT_TRUE(ConvertObjFile(inches(), path("model.obj"), glb, nullptr, &report)) << report.message;
  const auto gltf = model_test::read_glb(glb);
  std::vector<std::string> nodes, materials;
  for (const json& node : gltf.doc.at("nodes")) nodes.push_back(node.at("name"));
  for (const json& material : gltf.doc.at("materials")) materials.push_back(material.at("name"));
  EXPECT_EQ(nodes, (std::vector<std::string>{"H\xC3\xB8jhus", "V\xC3\xA6g"}));
  EXPECT_EQ(materials, (std::vector<std::string>{"Terraind\xC3\xA6k", "caf\xC3\xA9"}));
  EXPECT_TRUE(model_test::gltf_valid({glb}));
}

TEST_F(ConvertTest, PerGroupMaterialsAreWhiteWithTheCheckerWhereTheGroupHasTextureCoordinates) {
  write("lib.mtl", "newmtl red\nKd 1 0 0\n");
  FixedImportOptions options = inches();
  options.new_material_per_group = "Yes";
  // "roof" has two chunks, one with texture coordinates and one without, and gets one material for
  // both. The name "wall" comes twice and gives two materials of the same name, one for each
  // group. "empty" has no faces and gives none. The red of the library must appear nowhere.
  const auto result = convert("mtllib lib.mtl\n" + triangle + "g roof\nusemtl red\n" + textured_face +
                              "usemtl red\n" + plain_face + "g wall\nusemtl red\n" + plain_face + "g wall\n" +
                              plain_face + "g empty\n",
                              options);
  ASSERT_TRUE(result.ok) << result.report.message;
  // The texture of 10 x 10 pixels at 32 bits is the checker, made in memory and not read from a
  // file, so its source is "pixels".
  const json expected = json::parse(R"([
    {"name":"roof_mat","color":[255,255,255,255],"opacity":1,"use_opacity":false,
     "texture":{"source":"pixels","width":10,"height":10,"bits_per_pixel":32}},
    {"name":"wall_mat","color":[255,255,255,255],"opacity":1,"use_opacity":false,"texture":null},
    {"name":"wall_mat","color":[255,255,255,255],"opacity":1,"use_opacity":false,"texture":null}])");
  EXPECT_EQ(result.model.at("materials"), expected);
  const json& roof = entities_at(result.model, {"default_object", "roof"}).at("faces");
  // Both faces of "roof" use material 0, also the second, which has no texture coordinates of its
  // own. One is checked on its front and the other on its back, as the material goes on both
  // sides.
  EXPECT_EQ(roof[0].at("front").at("material"), 0);
  EXPECT_EQ(roof[1].at("back").at("material"), 0);
}

}  // namespace
}  // namespace convert_test

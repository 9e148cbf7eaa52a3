// Every face that the conversion leaves out, or makes without what the file
// gives it, is said: one warning per reason, with how many and the line of
// the first.

#include "tests/convert/convert_support.hpp"

namespace convert_test {
namespace {

// A square (1-4), a point outside it (5), a point on the line of 1 and 2
// (6), and a point at the place of point 1 (7).
const std::string points = "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nv 20 20 0\nv 5 0 0\nv 0 0 0\nvt 0 0\n";

TEST_F(ConvertTest, EachReasonAFaceIsLeftOutForIsSaidWithItsFirstLine) {
  const struct {
    const char* what;
    std::string faces;  // after the 8 lines of `points`
    std::vector<std::string> warnings;  // after "model.obj"
  } cases[] = {
      {"a vertex index that does not exist", "f 1 2 3\nf 1 2 99\nf 1 2 -99\n",
       {":10: 2 faces have a vertex index that does not exist and are left out"}},
      {"two corners at the same point", "f 1 2 3\nf 1 2 1\nf 7 2 1\n",
       {":10: 2 faces have two corners at the same point and are left out"}},
      {"fewer than three corners", "f 1 2\nf 1 2 3\nf\n",
       {":9: 2 faces have fewer than three corners and are left out"}},
      {"all corners on one line", "f 1 6 2\n", {":9: 1 face has all their corners on one line and is left out"}},
      // A loop inside the square from its first corner on, but not all of it.
      {"a hole outside the face", "v 5 5 0\nv 6 5 0\nf 1 2 3 4 1 8 9 5 8\n",
       {":11: 1 face has a hole outside the face and is left out"}},
      {"texture coordinates that do not exist", "f 1/1 2/1 3/1\nf 1/1 2/2 3/1\nf 1/3 3/3 4/3\n",
       {":10: 2 faces have texture coordinate indices that do not exist and are made without texture "
        "coordinates"}},
      {"several reasons, in the list's order", "f 1 2\nf 1 2 99\ng other\nf 1 2 1\nf 1 2\n",
       {":10: 1 face has a vertex index that does not exist and is left out",
        ":9: 2 faces have fewer than three corners and are left out",
        ":12: 1 face has two corners at the same point and is left out"}},
      {"none", "f 1 2 3 4\n", {}},
  };
  for (const auto& c : cases) {
    const auto result = convert(points + c.faces);
    ASSERT_TRUE(result.ok) << c.what << ": " << result.report.message;
    std::vector<std::string> expected;
    for (const std::string& warning : c.warnings) expected.push_back(path("model.obj") + warning);
    EXPECT_EQ(result.report.warnings, expected) << c.what;
  }
}

TEST_F(ConvertTest, TheFirstFaceLeftOutIsFoundAcrossGroupsAndContinuedLines) {
  // The file's first bad face is in the second group, on a line continued
  // from the one before; the model's and the builder's counts add up.
  const auto result = convert(points + "g a\nf 1 2 3\nf 1 \\\n 2 1\ng b\nusemtl m\nf 7 1 2\n",
                              [] {
                                FixedImportOptions options = ConvertTest::inches();
                                options.triangulate = "Yes";
                                return options;
                              }());
  ASSERT_TRUE(result.ok) << result.report.message;
  EXPECT_EQ(result.report.warnings,
            (std::vector<std::string>{path("model.obj") +
                                      ":11: 2 faces have two corners at the same point and are left out"}));
}

}  // namespace
}  // namespace convert_test

namespace convert_test {
namespace {

TEST_F(ConvertTest, AFileWithNoObjDataFailsAndLeavesTheOutputAsItWas) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"an empty file", ""},
      {"comments and blank lines", "# made by hand\n\n   \n# nothing else\n"},
      {"a PNG", tiny_png()},
      {"random bytes", std::string("\x13\xfe\x02\x99 zq\x01\n\x7f\x80\xc3(\x00\x05", 16)},
      {"a material library", "newmtl brick\nKd 1 0 0\nmap_Kd brick.png\n"},
  };
  for (const auto& c : cases) {
    write("model.json", "an earlier model");
    const std::string input = write("model.obj", c.bytes);
    ConversionReport report;
    EXPECT_FALSE(ConvertObjFile(inches(), input, path("model.json"), nullptr, &report)) << c.what;
    EXPECT_EQ(report.message, input + ": no OBJ data (is it an OBJ file?)") << c.what;
    EXPECT_EQ(read_file(folder_ / "model.json"), "an earlier model") << c.what;
  }
  // Anything read at all is a model, however bare.
  for (const char* bytes : {"usemtl wood\n", "v 1 2 3\n", "vt 0 0\n", "g empty\n"}) {
    ConversionReport report;
    EXPECT_TRUE(ConvertObjFile(inches(), write("model.obj", bytes), path("model.json"), nullptr, &report))
        << bytes << ": " << report.message;
  }
}

}  // namespace
}  // namespace convert_test

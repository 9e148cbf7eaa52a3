// Groups, positions, triangulation and texture pairs, seen in the model the
// conversion saves.

#include "tests/convert/convert_support.hpp"

namespace convert_test {
namespace {

// Vertices 1 to 4 are a unit square, 5 is a peak above its top edge in the same plane, and 6 lies
// outside that plane. With six in all, 7 is the first index past the end and -7 the first relative
// index before the start, since -6 still reaches vertex 1.
const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 1.5 0\nv 2 2 2\n";

json vertices_of(const json& face) { return face.at("vertices"); }

// Neither an object without groups nor a group without faces is dropped: empty_object and the
// second walls both appear, in file order.
TEST_F(ConvertTest, ObjectsAndGroupsBecomeNestedNamedGroupsFacesOrNone) {
  const auto result = convert(square + "o empty_object\no house\ng walls\nf 1 2 3\ng walls\ng roof\nf 1 3 4\n");
  ASSERT_TRUE(result.ok) << result.report.message;
  const json& top = result.model.at("entities");
  ASSERT_EQ(top.at("groups").size(), 2u);
  EXPECT_EQ(top.at("groups")[0].at("name"), "empty_object");
  EXPECT_TRUE(top.at("groups")[0].at("entities").at("groups").empty());
  const json& house = top.at("groups")[1].at("entities");
  std::vector<std::string> names;
  for (const json& group : house.at("groups")) names.push_back(group.at("name"));
  EXPECT_EQ(names, (std::vector<std::string>{"walls", "walls", "roof"}));  // equal names stay apart
  EXPECT_EQ(house.at("groups")[0].at("entities").at("faces").size(), 1u);
  EXPECT_TRUE(house.at("groups")[1].at("entities").at("faces").empty());
  EXPECT_EQ(house.at("groups")[2].at("entities").at("faces").size(), 1u);
  // An empty group asks for no material; the two with faces share one.
  EXPECT_EQ(material_names(result.model), (std::vector<std::string>{"null_material"}));
}

// Coordinates are read as floats and multiplied as doubles. The float for 0.1 is
// 0.10000000149011612, and twelve times that is 1.2000000178813934; a product rounded to float
// would be 1.2000000476837158. The comparison is exact, so the difference shows.
TEST_F(ConvertTest, PositionsAreScaledInDoubleFromFloatsAndFlipped) {
  // The flip sends (x, y, z) to (x, -z, y), so 1 2 3 becomes 1 -3 2, and 1 0 -1 becomes 1 1 0
  // before it is scaled.
  const struct {
    const char* unit;
    const char* flip;
    std::string vertex;
    json expected;
  } cases[] = {
      {"Inches", "Yes", "v 1 2 3", json::parse("[1,-3,2]")},
      {"Inches", "No", "v 1 2 3", json::parse("[1,2,3]")},
      {"Millimeters", "No", "v 1000 0 0", json::parse("[39.37007859349251,0,0]")},
      {"Meters", "Yes", "v 1 0 -1", json::parse("[39.370079040527344,39.370079040527344,0]")},
      {"Feet", "No", "v 0.1 0 0", json::parse("[1.2000000178813934,0,0]")},  // the float 0.1 times 12
  };
  for (const auto& c : cases) {
    FixedImportOptions options;
    options.unit_name = c.unit;
    options.flip_yz = c.flip;
    // Two more vertices and a face are added because a position is seen in the saved model only as
    // a corner of a face.
    const auto result = convert(c.vertex + "\nv 5 0 0\nv 0 5 0\nf 1 2 3\n", options);
    ASSERT_TRUE(result.ok) << result.report.message;
    EXPECT_EQ(vertices_of(default_faces(result.model)[0])[0], c.expected) << c.unit << " " << c.vertex;
  }
}

TEST_F(ConvertTest, TriangulationFansFromTheFirstCornerAndCarriesTexturePairs) {
  FixedImportOptions options = inches();
  options.triangulate = "Yes";
  const auto result = convert(square + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 1.5\n"
                                       "f 1/1 2/2 3/3 4/4\nf 1 2 3 5 4\n",
                              options);
  ASSERT_TRUE(result.ok) << result.report.message;
  const json& faces = default_faces(result.model);
  // A fan makes two triangles fewer than the face has corners: two from the quad and three from
  // the pentagon, in file order. The checks below index by that order, so a wrong count has to
  // stop the test here.
  ASSERT_EQ(faces.size(), 5u);
  EXPECT_EQ(vertices_of(faces[0]), json::parse("[[0,0,0],[1,0,0],[1,1,0]]"));
  EXPECT_EQ(vertices_of(faces[1]), json::parse("[[0,0,0],[1,1,0],[0,1,0]]"));
  // Texture pairs stay with their corners: this triangle takes corners 1, 3 and 4 of the quad, so
  // the pair of corner 2 is absent.
  EXPECT_EQ(faces[1].at("front").at("uv"), json::parse("[[0,0],[1,1],[0,1]]"));
  EXPECT_EQ(faces[1].at("back"), faces[1].at("front"));
  // The pentagon: three triangles, all from its first corner.
  EXPECT_EQ(vertices_of(faces[2]), json::parse("[[0,0,0],[1,0,0],[1,1,0]]"));
  EXPECT_EQ(vertices_of(faces[3]), json::parse("[[0,0,0],[1,1,0],[0.5,1.5,0]]"));
  EXPECT_EQ(vertices_of(faces[4]), json::parse("[[0,0,0],[0.5,1.5,0],[0,1,0]]"));
  EXPECT_TRUE(faces[4].at("front").at("uv").empty());
}

TEST_F(ConvertTest, TexturePairsGoToTheFirstFourCornersThatHaveThem) {
  const auto result = convert(
      "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 2 2 0\nv 0 2 0\nv -1 1 0\n"
      "vt 0 0\nvt 0.1 0\nvt 0.2 0\nvt 0.3 0\nvt 0.4 0\nvt 0.5 0\n"
      "f 1/1 2/2 3/3 4/4 5/5 6/6\n"    // six corners: pairs for the first four
      "f 1 2 3\n"                      // none: no pairs, the material still on both sides
      "f 1/1 2 3/3\n"                  // fewer texture indices than corners: no pairs
      "f 1/1 2/9 3/3\n"                // an index past the texture coordinates: no pairs
      "f 1/-7 2/2 3/3\n");             // a relative index before the first one: no pairs
  ASSERT_TRUE(result.ok) << result.report.message;
  const json& faces = default_faces(result.model);
  ASSERT_EQ(faces.size(), 5u);
  // The expected numbers are the floats nearest to 0.1, 0.2 and 0.3, widened to double without
  // rounding.
  EXPECT_EQ(faces[0].at("front").at("uv"), json::parse("[[0,0],[0.10000000149011612,0],[0.20000000298023224,0],"
                                                       "[0.30000001192092896,0]]"));
  EXPECT_EQ(faces[0].at("front").at("uv_corners"), json::parse("[0,1,2,3]"));
  // One missing or unusable index costs the face all its pairs, but never the face itself or its
  // material. There are six texture coordinates, so 9 is past the last and -7 comes before the
  // first.
  for (std::size_t f = 1; f < 5; ++f) {
    EXPECT_TRUE(faces[f].at("front").at("uv").empty()) << f;
    EXPECT_EQ(faces[f].at("front").at("material"), 0) << f;
    EXPECT_EQ(faces[f].at("back").at("material"), 0) << f;
  }
}

TEST_F(ConvertTest, FacesThatCannotBeBuiltAreLeftOutAndCounted) {
  // The four numbers are faces built, bad indices, repeated vertices and too few corners. Index 0
  // counts as bad because OBJ indices start at 1, and the sound face after it is still built.
  const struct {
    const char* name;
    std::string faces;
    bool triangulate;
    std::size_t built, bad_index, repeated, too_few;
  } cases[] = {
      // Taken apart where it touches itself: nothing of three corners is left.
      {"a vertex named twice", "f 1 2 1\nf 1 2 3\n", false, 1, 0, 1, 0},
      // A triangle and a spike; a quad written twice, once (box_longline.obj).
      {"a vertex named twice, triangulated", "f 1 2 3 1 4\nf 1 2 3 4 1 2 3 4\n", true, 3, 0, 0, 0},
      {"index 0", "f 0 1 2\nf 1 2 3\n", false, 1, 1, 0, 0},
      {"index past the end", "f 1 2 7\n", false, 0, 1, 0, 0},
      {"relative index before the first", "f -7 1 2\n", false, 0, 1, 0, 0},
      {"two corners go to the model", "f 1 2\n", false, 0, 0, 0, 1},
      {"two corners make no triangle", "f 1 2\n", true, 0, 0, 0, 1},
      {"no corners in a group without points", "g lone\nf\n", false, 0, 0, 0, 1},
      {"no corners, handed to the model", "f 1 2 3\nf\n", false, 1, 0, 0, 1},
  };
  for (const auto& c : cases) {
    FixedImportOptions options = inches();
    options.triangulate = c.triangulate ? "Yes" : "No";
    const auto result = convert(square + c.faces, options);
    // Faces that are left out do not fail the conversion, even when none remains; they show only
    // in the counts.
    ASSERT_TRUE(result.ok) << c.name << ": " << result.report.message;
    const ConversionStats& stats = result.report.stats;
    // In the triangulated row, 1 2 3 1 4 comes apart at vertex 1 into the triangle 1 2 3 and the
    // spike 1 4, which gives one face. The quad written twice counts once and gives two, so three
    // are built.
    EXPECT_EQ(stats.faces_built, c.built) << c.name;
    EXPECT_EQ(stats.skipped_bad_vertex_index, c.bad_index) << c.name;
    EXPECT_EQ(stats.skipped.repeated_vertex, c.repeated) << c.name;
    EXPECT_EQ(stats.skipped.too_few_vertices, c.too_few) << c.name;
  }
}

TEST_F(ConvertTest, FacesWithAVertexTheModelCannotHoldAreLeftOutAndNamed) {
  // 1e13 metres is 3.9e14 inches, past what the model holds.
  const std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\n# far\nv 1e13 0 0\nvt 0 0\nvt 1e13 0\nvt 1 1\n"
                          "f 1 2 3\nf 1 2 4\nf 4 3 2\nf 1/1 2/2 3/3\n";
  // The faces are triangles already, so triangulating must change neither the counts nor the
  // warning.
  for (const char* triangulate : {"No", "Yes"}) {
    FixedImportOptions options;
    options.triangulate = triangulate;
    const auto result = convert(obj, options);
    ASSERT_TRUE(result.ok) << result.report.message;
    EXPECT_EQ(result.report.stats.faces_built, 2u) << triangulate;
    EXPECT_EQ(result.report.stats.skipped_vertex_out_of_model, 2u) << triangulate;
    EXPECT_EQ(result.report.warnings,
              (std::vector<std::string>{path("model.obj") +
                                        ":5: 2 faces use a vertex that the model cannot hold (farther than 1e12 "
                                        "inches, or not a number; the first such vertex is on this line) and are "
                                        "left out"}));
    // A texture coordinate that the model cannot hold: the face has no pairs.
    const json& faces = default_faces(result.model);
    // The second face built is the one with texture indices. Its second pair is the 1e13 one, so
    // it loses all its pairs but is kept.
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_TRUE(faces[1].at("front").at("uv").empty()) << triangulate;
  }
}



TEST_F(ConvertTest, AFileWithoutFacesOrGroupsSavesAnEmptyModel) {
  // The file has data, so it is not refused, but vertices without a face call for neither a
  // default object nor a default material.
  const auto result = convert("v 1 2 3\nvt 0 0\n# nothing else\n");
  ASSERT_TRUE(result.ok) << result.report.message;
  EXPECT_TRUE(result.model.at("entities").at("groups").empty());
  EXPECT_TRUE(result.model.at("materials").empty());
}

TEST_F(ConvertTest, ManySmallGroupsEachGetTheirOwnPoints) {
  // Each group numbers its own points; a group far down the file reaches
  // vertices from its start.
  std::string obj;
  // Piece g has vertices 2g + 1 and 2g + 2, at (g, 0, 0) and (g, 1, 0).
  for (int g = 0; g < 2000; ++g) obj += "v " + std::to_string(g) + " 0 0\nv " + std::to_string(g) + " 1 0\n";
  // Each face joins its piece's own two vertices to vertex 1 at the origin, so the later the
  // group, the wider the range of indices that its few points come from.
  for (int g = 0; g < 2000; ++g)
    obj += "g piece" + std::to_string(g) + "\nf " + std::to_string(2 * g + 1) + " " + std::to_string(2 * g + 2) +
           " 1\n";
  const auto result = convert(obj);
  ASSERT_TRUE(result.ok) << result.report.message;
  EXPECT_EQ(result.report.stats.faces_built, 1999u);  // the first group's face repeats vertex 1
  // Piece 1999 names vertices 3999, 4000 and 1, which gives these three corners in that order. It
  // lies under default_object because the file has no o line.
  EXPECT_EQ(vertices_of(entities_at(result.model, {"default_object", "piece1999"}).at("faces")[0]),
            json::parse("[[1999,0,0],[1999,1,0],[0,0,0]]"));
}

}  // namespace
}  // namespace convert_test

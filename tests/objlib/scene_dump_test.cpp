/*
 * Checks the JSON text and the one-line count summary made from a scene. The scenes come from
 * short OBJ texts, go through a C stream into a string, and are compared as raw text where
 * spelling and line breaks matter, and as parsed JSON where structure matters. String escaping is
 * tested on its own, with bytes that are not valid UTF-8.
 */
#include "objlib/scene_dump.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "tests/objlib/scene_text.hpp"

namespace objlib {
namespace {

using namespace std::string_literals;

TEST(JsonString, KeepsValidUtf8AndEscapesEverythingElse) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"quote\" back\\slash", "\"quote\\\" back\\\\slash\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82\""},
      {"Terraind\xe6k", "\"Terraind\\u00e6k\""},             // Latin-1 byte
      {"tab\tnul\0del\x7f"s, "\"tab\\u0009nul\\u0000del\\u007f\""},
      {"\xc3", "\"\\u00c3\""},                                // truncated sequence
      {"\xe2\x82", "\"\\u00e2\\u0082\""},
      {"\xc0\xaf", "\"\\u00c0\\u00af\""},                     // overlong
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},          // surrogate
      {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    std::string out;
    // A byte outside a valid sequence is escaped alone, as the code point of the same number: E2
    // 82 gives two escapes, not one.
    append_json_string(out, c.text);
    EXPECT_EQ(out, c.json) << ::testing::PrintToString(c.text);
  }
}

std::string dump(const scene_t& scene) {
#ifdef _WIN32
  // No open_memstream: a temporary file, read back.
  std::FILE* out = std::tmpfile();
  EXPECT_TRUE(write_scene_json(out, scene));
  // The position after the write is the text's length, so it must be taken before the rewind.
  std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
  std::fclose(out);
  return text;
#else
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  EXPECT_TRUE(write_scene_json(out, scene));
  // The buffer and size are up to date only after a flush or close, so the close must come first;
  // the buffer is then the caller's to free.
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
#endif
}

TEST(SceneJson, WritesEveryContainerWithShortestFloats) {
  auto scene = test_support::read_text(
      "v 0.1 -0 1e-7\nvn 0 0 1\nvt 0.5 0.25\ng a\xff\nusemtl m\ns 3\nf 1/1/1 1/1 1//1\n");
  // Added by hand because usemtl names a material without defining it; the last field must not
  // show up in the JSON.
  scene.materials.push_back({"m", {1.0f, 0.5f, 0.3f}, "t.png", 0.25f, "ignored"});
  const std::string text = dump(scene);
  // Looked for in the raw text, since parsing would lose how the numbers were spelled.
  EXPECT_NE(text.find("[0.1,-0,1e-07]"), std::string::npos) << text;
  const auto json = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  // ordered_json keeps the keys as written, so this checks their order too.
  EXPECT_EQ(keys, (std::vector<std::string>{"vertices", "normals", "texcoords", "materials", "objects"}));
  EXPECT_EQ(json["texcoords"], nlohmann::ordered_json::parse("[[0.5,0.25]]"));
  EXPECT_EQ(json["materials"], nlohmann::ordered_json::parse(
      R"([{"name":"m","diffuse":[1,0.5,0.3],"texture_path":"t.png","dissolve":0.25}])"));
  EXPECT_EQ(json["objects"], nlohmann::ordered_json::parse(
      R"([{"name":"default_object","groups":[{"name":"a\u00ff","chunks":[{"material":"m","smoothing_group":3,
          "faces":[{"v":[1,1,1],"vt":[1,1],"vn":[1,1]}]}]}]}])"));
}

TEST(SceneJson, GivesAChunkLinesOnlyWhenItHasThem) {
  // With three vertices read, -1/1 means vertex 3, and its texture index is dropped. The face
  // after the lines still joins their chunk.
  const auto scene = test_support::read_text(
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nusemtl m\nl 1 2 3\nl -1/1 1\nf 3 2 1\ng b\nl 2 3\n");
  const std::string text = dump(scene);
  // Lines come after the faces, one to a line of text as faces are.
  const std::string faces_then_lines = "\"faces\":[\n{\"v\":[3,2,1],\"vt\":[],\"vn\":[]}],\"lines\":[\n[1,2,3],\n[3,1]]}";
  EXPECT_NE(text.find(faces_then_lines), std::string::npos) << text;
  const auto json = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(json["objects"][0]["groups"], nlohmann::ordered_json::parse(R"([
      {"name":"default_group","chunks":[
        {"material":"null_material","smoothing_group":-1,"faces":[{"v":[1,2,3],"vt":[],"vn":[]}]},
        {"material":"m","smoothing_group":-1,"faces":[{"v":[3,2,1],"vt":[],"vn":[]}],"lines":[[1,2,3],[3,1]]}]},
      {"name":"b","chunks":[{"material":"m","smoothing_group":-1,"faces":[],"lines":[[2,3]]}]}])"));
}

TEST(SceneCounts, CountsEveryLevelOfTheTree) {
  // The bare f is a face without corners, so the corners are 3 + 4 + 0 = 7. usemtl x starts a
  // second chunk in group b but defines no material.
  const auto scene = test_support::read_text("v 0 0 0\nvt 0 0\no a\ng b\nf 1 1 1\nusemtl x\nf 1 1 1 1\ng c\nf\n");
  const auto counts = count_scene(scene);
  EXPECT_EQ(format_counts(counts),
            "vertices=1 normals=0 texcoords=1 objects=1 groups=2 chunks=3 faces=3 corners=7 materials=0");
  // Lines are counted after the rest, and only in a scene that has them.
  const auto with_lines = test_support::read_text("v 0 0 0\nl 1 1\ng c\nl 1 1 1\nl 1\nf 1 1 1\n");
  // Three l lines give lines=2: the one with a single vertex is not counted. Corners are those of
  // faces alone.
  EXPECT_EQ(format_counts(count_scene(with_lines)),
            "vertices=1 normals=0 texcoords=0 objects=1 groups=2 chunks=2 faces=1 corners=3 materials=0 lines=2");
}

}  // namespace
}  // namespace objlib

// Giving a scene's memory back while its groups are read in order: nothing a
// later group needs may go, and what the groups done held must go.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "objlib/scene.hpp"
#include "support/bulk_vector.hpp"
#include "tests/objlib/scene_text.hpp"

namespace objlib {
namespace {

using test_support::read_text;

// Pages are given back only where blocks are pages of their own.
constexpr bool pages_given_back = !support::platform::windows_paths;

// A consumer as the model builder is one: every object's name, then each of
// its groups' name, material names, face and line indices and the vertex
// data those faces and lines name, read just before the group is done. With
// `release`, each group is given back as soon as it is read.
std::string read_in_order(scene_t& scene, bool release) {
  std::string out;
  scene_release_t* releaser = nullptr;
  std::optional<scene_release_t> made;
  if (release) releaser = &made.emplace(scene);
  const auto number = [&](float value) { out += std::to_string(value) + ' '; };
  const auto point = [&](const vec3_list_t& list, std::int32_t index) {
    if (index < 1 || static_cast<std::size_t>(index) > list.size()) {
      out += "bad ";
      return;
    }
    const vec3_t& p = list[static_cast<std::size_t>(index) - 1];
    number(p.x), number(p.y), number(p.z);
  };
  for (const object_t& object : scene.objects) {
    out += "O " + std::string(object.name) + '\n';
    for (const group_t& group : object.groups) {
      out += "G " + std::string(group.name) + '\n';
      for (const chunk_t& chunk : group.chunks) {
        out += "C " + std::string(chunk.material) + '\n';
        for (const face_t face : chunk.faces) {
          for (const std::int32_t v : face.vertex_indices) point(scene.vertices, v);
          for (const std::int32_t t : face.texcoord_indices) {
            const vec2_t& uv = scene.texcoords[static_cast<std::size_t>(t) - 1];
            number(uv.u), number(uv.v);
          }
          for (const std::int32_t n : face.normal_indices) point(scene.normals, n);
          out += '\n';
        }
        for (const std::span<const std::int32_t> line : chunk.lines) {
          out += "L ";
          for (const std::int32_t v : line) point(scene.vertices, v);
          out += '\n';
        }
      }
      if (releaser != nullptr) releaser->group_done(object, group);
    }
  }
  return out;
}

struct release_case_t {
  const char* name;
  std::string text;
};

// What each small group holds besides its four vertices.
enum class piece_t { face, textured_face, face_with_normals, lines };

std::string many_small_groups(int count, piece_t piece) {
  std::string text;
  for (int g = 0; g < count; ++g) {
    text += "g piece_" + std::to_string(g) + "\nusemtl m" + std::to_string(g % 3) + "\n";
    for (int k = 0; k < 4; ++k) text += "v " + std::to_string(g) + " " + std::to_string(k) + " 0.5\n";
    switch (piece) {
      case piece_t::face: text += "f -4 -3 -2 -1\n"; break;
      case piece_t::textured_face:
        for (int k = 0; k < 4; ++k) text += "vt 0." + std::to_string(k) + " " + std::to_string(g % 7) + "\n";
        text += "f -4/-4 -3/-3 -2/-2 -1/-1\n";
        break;
      case piece_t::face_with_normals:
        for (int k = 0; k < 4; ++k) text += "vn " + std::to_string(k) + " " + std::to_string(g % 7) + " 1\n";
        text += "f -4//-4 -3//-3 -2//-2 -1//-1\n";
        break;
      // Enough lines that their arrays have pages of their own too.
      case piece_t::lines: text += "l -4 -3\nl -3 -2\nl -2 -1\nl -1 -4\nl -4 -2\n"; break;
    }
  }
  return text;
}

// Big enough for the reader's arrays to have pages of their own.
constexpr int groups = 30000;

TEST(SceneRelease, LaterGroupsReadWhatTheyWouldWithoutIt) {
  const std::string long_name(20000, 'n');
  std::string objects_with_long_names;
  for (int o = 0; o < 300; ++o) {
    objects_with_long_names += "o obj_" + std::to_string(o) + (o % 7 == 0 ? long_name : "") + "\n";
    objects_with_long_names += many_small_groups(o % 3 == 0 ? 0 : 40, piece_t::face);
    if (o % 5 == 0) objects_with_long_names += "g " + long_name + "\ng\n";
  }
  const release_case_t cases[] = {
      {"many small groups", many_small_groups(groups, piece_t::face)},
      {"textured groups", many_small_groups(groups, piece_t::textured_face)},
      {"the last group names the first vertices and texture coordinates",
       many_small_groups(groups, piece_t::textured_face) + "g last\nf 1/1 2/2 3/3\n"},
      {"the last group names the first normals", many_small_groups(groups, piece_t::face_with_normals) +
                                                    "g last\nf 1//1 2//2 3//3\n"},
      {"groups of lines", many_small_groups(groups, piece_t::lines)},
      {"the last group's line names the first vertices",
       many_small_groups(groups, piece_t::textured_face) + "g last\nl 1 2 3\n"},
      {"lines and faces in chunks of their own and together",
       many_small_groups(groups / 2, piece_t::lines) + many_small_groups(groups / 2, piece_t::face) +
           "g late\nf 1 2 3\nl 4 5\nusemtl b\nl 3 1\n"},
      {"a group in the middle names the whole list",
       many_small_groups(groups / 2, piece_t::face) + "g wide\nf 1 2 " + std::to_string(4 * groups / 2) + "\n" +
           many_small_groups(groups / 2, piece_t::face) + "g late\nf 1 2 3\n"},
      {"invalid indices, empty groups and objects without groups",
       many_small_groups(groups, piece_t::face) + "g bad\nf 0 -999999 1\ng\no empty\no\ng x\nf 99999999 1 2\n"},
      {"long names among objects with and without groups", objects_with_long_names},
  };
  for (const release_case_t& c : cases) {
    SCOPED_TRACE(c.name);
    scene_t plain = read_text(c.text);
    scene_t released = read_text(c.text);
    const std::string expected = read_in_order(plain, false);
    const std::string got = read_in_order(released, true);
    const auto [at, ignored] = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
    const auto line_start = expected.rfind('\n', static_cast<std::size_t>(at - expected.begin()));
    EXPECT_EQ(got.size(), expected.size());
    ASSERT_EQ(at, expected.end()) << "first difference in the line: "
                                  << expected.substr(line_start == std::string::npos ? 0 : line_start + 1, 200);
    EXPECT_EQ(released.objects.size(), plain.objects.size());
  }
}

TEST(SceneRelease, GivesBackTheGroupsDoneAndTheVerticesNoLaterGroupNames) {
  if (!pages_given_back) GTEST_SKIP() << "this system's big blocks are not pages of their own";
  // The last group names the first vertex: everything from the first span
  // of vertices on is needed to the end, but the records go group by group.
  scene_t scene = read_text(many_small_groups(groups, piece_t::face) + "g last\nf 1 2 3\n");
  scene_t keep = read_text(many_small_groups(groups, piece_t::face));
  {
    scene_release_t release(scene);
    scene_release_t release_all(keep);
    const object_t& object = scene.objects[0];
    for (const group_t& group : object.groups) {
      if (group.name == "last") {
        // At the last group: the first vertex is there, the first groups'
        // records are not.
        EXPECT_EQ(scene.vertices[0].z, 0.5f);
        EXPECT_EQ(scene.vertices[1].y, 1.0f);
        EXPECT_EQ(object.groups[0].name.size(), 0u) << "the first group's record was kept";
        EXPECT_EQ(object.groups[0].chunks.size(), 0u);
      }
      release.group_done(object, group);
    }
    for (const group_t& group : keep.objects[0].groups) release_all.group_done(keep.objects[0], group);
  }
  // Where no later group names them, the vertices went as the build went.
  EXPECT_EQ(keep.vertices[4].z, 0.0f) << "written as 0.5";
  EXPECT_EQ(keep.vertices[keep.vertices.size() / 2].z, 0.0f);
}

TEST(SceneRelease, GivesBackTheNormalsNoLaterGroupNames) {
  if (!pages_given_back) GTEST_SKIP() << "this system's big blocks are not pages of their own";
  scene_t scene = read_text(many_small_groups(groups, piece_t::face_with_normals) + "g last\nf 1//1 2//2 3//3\n");
  scene_t keep = read_text(many_small_groups(groups, piece_t::face_with_normals));
  {
    scene_release_t release(scene);
    scene_release_t release_all(keep);
    for (const group_t& group : scene.objects[0].groups) {
      if (group.name == "last") {
        EXPECT_EQ(scene.normals[1].x, 1.0f) << "a normal the last group names was given back";
      }
      release.group_done(scene.objects[0], group);
    }
    for (const group_t& group : keep.objects[0].groups) release_all.group_done(keep.objects[0], group);
  }
  EXPECT_EQ(keep.normals[4].z, 0.0f) << "written as 1";
  EXPECT_EQ(keep.normals[keep.normals.size() / 2].z, 0.0f);
}

TEST(BulkVector, DiscardInStepsSmallerThanAPageGivesBackEveryWholePage) {
  support::bulk_vector<std::uint32_t> values;
  constexpr std::size_t count = 1 << 20;  // 4 MiB: pages of its own
  for (std::size_t i = 0; i < count; ++i) values.push_back(static_cast<std::uint32_t>(i + 1));
  // A consumer that is done with 100 elements at a time, as a builder with
  // one small group at a time.
  std::size_t from = 0;
  const std::size_t done = count / 2 + 77;
  for (std::size_t to = 100; to <= done; to += 100) from = values.discard(from, to);
  ASSERT_LE(from, done);
  EXPECT_GT(from, done - 4096 / sizeof(std::uint32_t)) << "pages were held back";
  for (std::size_t i = from; i < count; ++i) ASSERT_EQ(values[i], i + 1) << "element " << i << " is not done with";
  if (pages_given_back) {
    EXPECT_EQ(values[0], 0u);
    EXPECT_EQ(values[from - 1], 0u);
  }
  // A small block is never given back: nothing waits for it.
  support::bulk_vector<std::uint32_t> small{1, 2, 3};
  EXPECT_EQ(small.discard(0, 2), 2u);
  EXPECT_EQ(small[0], 1u);
}

}  // namespace
}  // namespace objlib

#pragma once
// Shared by the model API tests: a session per test, a short way to build
// geometry, readers for what the savers write, and the glTF validator.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>

#include <nlohmann/json.hpp>

#include "sketchup/model_api.h"
#include "sketchup/model_stats.h"
#include "sketchup/testing.h"

namespace model_test {

// Throws with the operation's name unless the result is SU_RESULT_OK, so a
// helper fails the test that called it with a message that says where.
void ok(su_result_t result, const char* what);
#define SU_OK(call) ::model_test::ok((call), #call)

// A session for each test, and a fresh folder for its files.
class api_test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The test's own folder under the build tree; emptied at the start.
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  [[nodiscard]] std::string file(const std::string& name) const { return (folder_ / name).string(); }

 private:
  std::filesystem::path folder_;
};

// One face for build_faces: its loop, and what each side gets.
struct face_spec {
  using uv_list = std::vector<std::pair<std::size_t, std::array<double, 2>>>;
  face_spec(std::vector<std::size_t> loop_in, su_material_t front_in = {}, su_material_t back_in = {},
            uv_list uv_in = {})
      : loop(std::move(loop_in)), front(front_in), back(back_in), uv(std::move(uv_in)) {}
  std::vector<std::size_t> loop;
  su_material_t front{};
  su_material_t back{};
  uv_list uv;  // (vertex index, (u, v)) pairs, given to both sides
};

// Faces with holes and marked edges, and loose edges, for build_shapes.
// Marks are per edge (edge k from corner k to k + 1): 1 soft, 2 smooth, 3
// both; none when empty.
struct loop_spec {
  std::vector<std::size_t> corners;
  std::vector<unsigned char> marks = {};
};
struct shape_spec {
  loop_spec outer;
  std::vector<loop_spec> holes = {};
  su_material_t material{};  // both sides
  face_spec::uv_list uv = {};  // pairs for outer corners, given to both sides
};
struct edge_spec {
  std::size_t from, to;
  unsigned char marks = 0;
};

// Makes a model and returns it with its top-level entities.
std::pair<su_model_t, su_entities_t> make_model();
// A named group added to `parent`; returns the group's entities.
su_entities_t add_group(su_entities_t parent, const char* name, su_group_t* group = nullptr);
// One geometry input with the points and faces, filled into `target`.
su_geometry_input_t build_faces(su_entities_t target, const std::vector<su_point3d_t>& points,
                                const std::vector<face_spec>& faces);
// One geometry input with the points, faces and loose edges, filled into
// `target`.
su_geometry_input_t build_shapes(su_entities_t target, const std::vector<su_point3d_t>& points,
                                 const std::vector<shape_spec>& shapes, const std::vector<edge_spec>& edges = {});
su_material_t make_material(const char* name, su_color_t color = {255, 255, 255, 255});
su_texture_t make_pixel_texture(std::size_t width, std::size_t height, std::size_t bits_per_pixel,
                                const std::vector<unsigned char>& pixels);
su_model_statistics_t statistics(su_model_t model);

// Saves and reads back.
nlohmann::json save_json(su_model_t model, const std::string& path);

// A GLB file taken apart.
struct glb_t {
  nlohmann::json doc;
  std::vector<unsigned char> bin;
  [[nodiscard]] std::vector<std::array<float, 3>> vec3s(std::size_t accessor) const;
  [[nodiscard]] std::vector<std::array<float, 2>> vec2s(std::size_t accessor) const;
  [[nodiscard]] std::vector<std::uint32_t> indices(std::size_t accessor) const;
  [[nodiscard]] std::vector<unsigned char> view_bytes(std::size_t view) const;
};
glb_t read_glb(const std::string& path);

std::vector<unsigned char> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes);

#ifndef _WIN32
// POSIX means: a file-size limit, and the COLLADA checks, which are Linux
// programs.

// Writing fails half-way when the process may not write files that big:
// the write returns EFBIG, as it would on a full disk, also for root (to
// whom a read-only folder is writable).
class file_size_limit {
 public:
  explicit file_size_limit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit smaller = saved_;
    smaller.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &smaller);
  }
  ~file_size_limit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  file_size_limit(const file_size_limit&) = delete;
  file_size_limit& operator=(const file_size_limit&) = delete;

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

// COLLADA files: OpenCOLLADA's validator (schema, references, unique ids)
// says the file is valid; the message holds what it says otherwise.
::testing::AssertionResult collada_valid(const std::string& path);
// The file as pycollada reads it (tests/tools/check_collada.py --dump):
// {"unit":[name, metres, axis], "images":[path, ...], "nodes":[N, ...]}
//   N: {"attribute":s|null, "name":s|null, "triangles":[[M|null, count], ...],
//       "polygons":[[M|null, count], ...], "holed":[[M|null, count], ...], "lines":n,
//       "positions":n, "normals":n, "children":[N, ...]}
//   M: [name, [r, g, b] | null when textured, opacity, [width, height] | null]
// Per material: "triangles" its faces split into, "polygons" the entries of
// its <polylist> (faces without holes), "holed" the triangles of its
// <triangles> (faces with holes). "lines" counts the lines, "positions" and
// "normals" what the node's geometry lists (0 without one).
nlohmann::json read_collada(const std::string& path);
// Whether the COLLADA file holds the GLB's faces, normals, texture
// coordinates and lines, corner by corner (check_collada.py --compare).
::testing::AssertionResult collada_matches_glb(const std::string& dae_path, const std::string& glb_path);
#endif

// Runs the Khronos validator over the files: success when none has an
// error. The message holds the validator's report.
::testing::AssertionResult gltf_valid(const std::vector<std::string>& paths);
// Whether the validator finds an error in the file (for checking the check).
::testing::AssertionResult gltf_rejected(const std::string& path);

}  // namespace model_test

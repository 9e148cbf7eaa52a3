/*
 * Builds small models through the SU C interface, saves them, and reads or checks the results as
 * JSON, GLB or COLLADA. The fixture initializes the interface and empties a folder for each test,
 * so the builders are meant to run between its SetUp and TearDown. A test usually makes a model,
 * fills the entities handles it gets back, and then saves. Readers throw on a file they cannot
 * use, while the checks that start an outside program return an assertion result carrying that
 * program's report.
 */
#include "tests/sketchup/model_test_support.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#ifdef _WIN32
#include <filesystem>

#include "tests/windows_process.hpp"
#else
#include <sys/wait.h>
#endif

namespace model_test {

// Throwing stops a helper at the first failed call even when it returns a value, where a fatal
// gtest assertion would not compile. The test framework reports the exception as a failure of the
// running test.
void ok(su_result_t result, const char* what) {
  if (result != SU_RESULT_OK) throw std::runtime_error(std::string(what) + " gave " + std::to_string(result));
}

void api_test::SetUp() {
  su_testing_clear_failures();
  SUInitialize();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Parameterized tests have slashes in their names, which would turn into nested folders:
  // Sizes/Suite.Case/0 becomes Sizes_Suite.Case_0.
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  folder_ = std::filesystem::path(ORVANE_BINARY_DIR) / "test-output" / "model" / name;
  // Output of an earlier run goes first, so a test cannot pass by reading a stale file when its
  // own save wrote nothing.
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
}

void api_test::TearDown() {
  // The loop below ends initialization however many times the test started it, and does nothing if
  // the test already ended it, so the next SetUp starts from the same state.
  su_testing_clear_failures();
  while (su_testing_is_initialized()) SUTerminate();
}

std::pair<su_model_t, su_entities_t> make_model() {
  su_model_t model{};
  SU_OK(SUModelCreate(&model));
  su_entities_t top{};
  SU_OK(SUModelGetEntities(model, &top));
  return {model, top};
}

// Returns the new group's contents rather than the group, so calls nest: the result for house is
// the parent for roof. Pass group_out when the group handle itself is needed; null skips it.
su_entities_t add_group(su_entities_t parent, const char* name, su_group_t* group_out) {
  su_group_t group{};
  SU_OK(SUGroupCreate(&group));
  SU_OK(SUGroupSetName(group, name));
  SU_OK(SUEntitiesAddGroup(parent, group));
  su_entities_t contents{};
  SU_OK(SUGroupGetEntities(group, &contents));
  if (group_out != nullptr) *group_out = group;
  return contents;
}

su_geometry_input_t build_faces(su_entities_t target, const std::vector<su_point3d_t>& points,
                                const std::vector<face_spec>& faces) {
  su_geometry_input_t input{};
  SU_OK(SUGeometryInputCreate(&input));
  SU_OK(SUGeometryInputSetVertices(input, points.size(), points.data()));
  for (const face_spec& face : faces) {
    su_loop_input_t loop{};
    SU_OK(SULoopInputCreate(&loop));
    // Loops are passed on unchecked. One with two corners gets through these calls and is counted
    // as a skipped face, which lets tests exercise bad faces.
    for (std::size_t vertex : face.loop) SU_OK(SULoopInputAddVertexIndex(loop, vertex));
    std::size_t index = 0;
    SU_OK(SUGeometryInputAddFace(input, &loop, &index));
    // Both sides share the UVs, so the struct is filled once and just its material changes between
    // the two calls below. A null material is still set, which keeps the UVs of an unpainted side.
    su_material_input_t side{};
    side.num_uv_coords = face.uv.size();
    for (std::size_t k = 0; k < face.uv.size(); ++k) {
      side.vertex_indices[k] = face.uv[k].first;
      side.uv_coords[k][0] = face.uv[k].second[0];
      side.uv_coords[k][1] = face.uv[k].second[1];
    }
    side.material = face.front;
    SU_OK(SUGeometryInputFaceSetFrontMaterial(input, index, &side));
    side.material = face.back;
    SU_OK(SUGeometryInputFaceSetBackMaterial(input, index, &side));
  }
  SU_OK(SUEntitiesFill(target, input, false));
  return input;
}

namespace {

su_loop_input_t make_loop(const loop_spec& spec) {
  su_loop_input_t loop{};
  SU_OK(SULoopInputCreate(&loop));
  for (std::size_t vertex : spec.corners) SU_OK(SULoopInputAddVertexIndex(loop, vertex));
  // Marks go by edge position: bit 1 is soft, bit 2 smooth, 3 both. With marks {0, 3}, edge 0
  // stays plain and edge 1 gets both. The list may be shorter than the corners, leaving the
  // remaining edges unmarked.
  for (std::size_t k = 0; k < spec.marks.size(); ++k) {
    if (spec.marks[k] & 1) SU_OK(SULoopInputEdgeSetSoft(loop, k, true));
    if (spec.marks[k] & 2) SU_OK(SULoopInputEdgeSetSmooth(loop, k, true));
  }
  return loop;
}

}  // namespace

su_geometry_input_t build_shapes(su_entities_t target, const std::vector<su_point3d_t>& points,
                                 const std::vector<shape_spec>& shapes, const std::vector<edge_spec>& edges) {
  su_geometry_input_t input{};
  SU_OK(SUGeometryInputCreate(&input));
  SU_OK(SUGeometryInputSetVertices(input, points.size(), points.data()));
  for (const shape_spec& shape : shapes) {
    su_loop_input_t outer = make_loop(shape.outer);
    std::size_t index = 0;
    SU_OK(SUGeometryInputAddFace(input, &outer, &index));
    // Holes attach through the index that adding the outer loop returned, so the face has to be
    // added first.
    for (const loop_spec& hole : shape.holes) {
      su_loop_input_t inner = make_loop(hole);
      SU_OK(SUGeometryInputFaceAddInnerLoop(input, index, &inner));
    }
    su_material_input_t side{};
    side.material = shape.material;
    side.num_uv_coords = shape.uv.size();
    for (std::size_t k = 0; k < shape.uv.size(); ++k) {
      side.vertex_indices[k] = shape.uv[k].first;
      side.uv_coords[k][0] = shape.uv[k].second[0];
      side.uv_coords[k][1] = shape.uv[k].second[1];
    }
    SU_OK(SUGeometryInputFaceSetFrontMaterial(input, index, &side));
    SU_OK(SUGeometryInputFaceSetBackMaterial(input, index, &side));
  }
  for (const edge_spec& edge : edges) {
    std::size_t index = 0;
    SU_OK(SUGeometryInputAddEdge(input, edge.from, edge.to, &index));
    // Loose edges use the same mark bits as loop edges, applied through the index just returned
    // for this edge.
    if (edge.marks & 1) SU_OK(SUGeometryInputEdgeSetSoft(input, index, true));
    if (edge.marks & 2) SU_OK(SUGeometryInputEdgeSetSmooth(input, index, true));
  }
  SU_OK(SUEntitiesFill(target, input, false));
  return input;
}

// Opacity is left at its default, so a color's alpha does not change it: the JSON test expects
// opacity 1 for a color with alpha 40.
su_material_t make_material(const char* name, su_color_t color) {
  su_material_t material{};
  SU_OK(SUMaterialCreate(&material));
  SU_OK(SUMaterialSetName(material, name));
  SU_OK(SUMaterialSetColor(material, &color));
  return material;
}

su_texture_t make_pixel_texture(std::size_t width, std::size_t height, std::size_t bits_per_pixel,
                                const std::vector<unsigned char>& pixels) {
  su_texture_t texture{};
  // The vector's size is not passed along, so the caller must supply enough bytes for the
  // dimensions: 2 by 1 at 24 bits needs 6.
  SU_OK(SUTextureCreateFromImageData(&texture, width, height, bits_per_pixel, pixels.data()));
  return texture;
}

su_model_statistics_t statistics(su_model_t model) {
  su_model_statistics_t counts{};
  SU_OK(SUModelGetStatistics(model, &counts));
  // The count without edges must agree with the full one.
  std::size_t faces = 0;
  su_skipped_faces_t skipped{};
  SU_OK(SUModelGetFaceCounts(model, &faces, &skipped));
  EXPECT_EQ(faces, counts.faces);
  // Comparing the whole struct covers each skip reason at once. These are non-fatal checks, so the
  // counts are returned even after a mismatch.
  EXPECT_EQ(std::memcmp(&skipped, &counts.skipped_faces, sizeof skipped), 0);
  return counts;
}

std::vector<unsigned char> read_bytes(const std::string& path) {
  // Binary mode keeps Windows from translating line ends, which would change offsets in a GLB. An
  // empty file gives an empty vector, while one that cannot be opened throws.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // This also catches a failed open, since writing to a failed stream leaves it failed.
  if (!out) throw std::runtime_error("cannot write " + path);
}

nlohmann::json save_json(su_model_t model, const std::string& path) {
  SU_OK(SUModelSaveToFile(model, path.c_str()));
  const auto bytes = read_bytes(path);
  return nlohmann::json::parse(bytes.begin(), bytes.end());
}

namespace {

std::uint32_t u32_at(const std::vector<unsigned char>& bytes, std::size_t offset) {
  if (offset + 4 > bytes.size()) throw std::runtime_error("GLB cut short");
  // Assembles the bytes lowest first whatever the host's own order: 02 01 00 00 gives 258. The
  // casts come before the shifts because a promoted byte of 0x80 or more, shifted by 24, would not
  // fit an int.
  return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

}  // namespace

glb_t read_glb(const std::string& path) {
  const auto bytes = read_bytes(path);
  if (u32_at(bytes, 0) != 0x46546C67 || u32_at(bytes, 4) != 2) throw std::runtime_error("not a glTF 2 GLB");
  if (u32_at(bytes, 8) != bytes.size()) throw std::runtime_error("GLB length does not match the file");
  glb_t glb;
  // The header is three 4-byte fields: magic, version and total length. Each chunk then has an
  // 8-byte head and its data, so a first chunk of 100 bytes puts the next at 12 + 8 + 100 = 120.
  std::size_t offset = 12;
  while (offset < bytes.size()) {
    const std::uint32_t length = u32_at(bytes, offset), type = u32_at(bytes, offset + 4);
    // Must come before the iterators below are formed, as they would otherwise run past the
    // buffer. A chunk of another type passes this check and is stepped over.
    if (offset + 8 + length > bytes.size() || length % 4 != 0) throw std::runtime_error("bad GLB chunk");
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset + 8);
    if (type == 0x4E4F534A) glb.doc = nlohmann::json::parse(begin, begin + length);
    if (type == 0x004E4942) glb.bin.assign(begin, begin + length);
    offset += 8 + length;
  }
  return glb;
}

std::vector<unsigned char> glb_t::view_bytes(std::size_t view) const {
  const auto& v = doc.at("bufferViews").at(view);
  const std::size_t offset = v.value("byteOffset", std::size_t{0}), length = v.at("byteLength");
  return {bin.begin() + static_cast<std::ptrdiff_t>(offset), bin.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

namespace {

// Reads count elements of N floats; the accessor's component type is not looked at, so the caller
// must pick a float accessor. Without a byteStride the elements are packed, 12 bytes apart for N =
// 3. With a stride of 20, 12 bytes are copied and 8 skipped. Copying with memcpy avoids depending
// on alignment.
template <std::size_t N>
std::vector<std::array<float, N>> read_floats(const glb_t& glb, std::size_t accessor) {
  const auto& a = glb.doc.at("accessors").at(accessor);
  const auto& v = glb.doc.at("bufferViews").at(a.at("bufferView").get<std::size_t>());
  const std::size_t stride = v.value("byteStride", N * 4);
  const std::size_t start = v.value("byteOffset", std::size_t{0}) + a.value("byteOffset", std::size_t{0});
  std::vector<std::array<float, N>> out(a.at("count").get<std::size_t>());
  for (std::size_t i = 0; i < out.size(); ++i) std::memcpy(out[i].data(), glb.bin.data() + start + i * stride, N * 4);
  return out;
}

}  // namespace

std::vector<std::array<float, 3>> glb_t::vec3s(std::size_t accessor) const { return read_floats<3>(*this, accessor); }
std::vector<std::array<float, 2>> glb_t::vec2s(std::size_t accessor) const { return read_floats<2>(*this, accessor); }

std::vector<std::uint32_t> glb_t::indices(std::size_t accessor) const {
  const auto& a = doc.at("accessors").at(accessor);
  const auto& v = doc.at("bufferViews").at(a.at("bufferView").get<std::size_t>());
  const std::size_t start = v.value("byteOffset", std::size_t{0}) + a.value("byteOffset", std::size_t{0});
  // Component type 5125 is read as 4-byte indices and any other as 2-byte ones, widened to 32
  // bits. Callers must therefore not pass 8-bit indices.
  const bool wide = a.at("componentType") == 5125;
  std::vector<std::uint32_t> out(a.at("count").get<std::size_t>());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (wide) {
      std::memcpy(&out[i], bin.data() + start + 4 * i, 4);
    } else {
      std::uint16_t narrow = 0;
      std::memcpy(&narrow, bin.data() + start + 2 * i, 2);
      out[i] = narrow;
    }
  }
  return out;
}

namespace {

#ifndef _WIN32
// Runs `command`; its exit status, and what it wrote in `output`.
int run_command(const std::string& command, std::string& output) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    output = "cannot run " + command;
    return -1;
  }
  char block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
  const int status = ::pclose(pipe);
  // A command ended by a signal has no exit status and gives -1, so it cannot be taken for success
  // or for the validator's 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The COLLADA checks, run by Debian's python3, which has pycollada.
std::string collada_tool(const char* mode, const std::string& path) {
  // The command is left open at its end so that callers can append a second path or a redirection.
  return "/usr/bin/python3 '" + std::string(ORVANE_SOURCE_DIR) + "/tests/tools/check_collada.py' " + mode + " '" +
         path + "'";
}

#endif

// Runs the validator script; its exit status, and its report in `report`.
int run_validator(const std::vector<std::string>& paths, std::string& report) {
  const std::string node = ORVANE_NODE;
  // Returning -1 makes both gltf_valid and gltf_rejected fail when node is missing, instead of
  // passing without a check.
  if (node.empty()) {
    report = "node was not found when the build was configured";
    return -1;
  }
  const std::string script = std::string(ORVANE_SOURCE_DIR) + "/tests/tools/validate_gltf.js";
#ifdef _WIN32
  // A Windows node.exe: its exit status is the validator's.
  std::vector<std::string> command = {node, script};
  command.insert(command.end(), paths.begin(), paths.end());
  static int runs = 0;
  // The process id and run counter keep test processes running side by side, and repeated runs
  // within one, from sharing a log.
  const std::filesystem::path log = std::filesystem::temp_directory_path() /
                                    ("orvane-validator-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                     std::to_string(runs++) + ".log");
  const int status = orvane::test_support::run_process(command, log.string(), log.string());
  const std::vector<unsigned char> text = read_bytes(log.string());
  report.assign(text.begin(), text.end());
  std::filesystem::remove(log);
  return status;
#else
  std::string command = "'" + node + "' '" + script + "'";
  for (const std::string& path : paths) command += " '" + path + "'";
  // Error output is joined in so that the report holds whatever the script printed.
  return run_command(command + " 2>&1", report);
#endif
}

}  // namespace

::testing::AssertionResult gltf_valid(const std::vector<std::string>& paths) {
  std::string report;
  const int status = run_validator(paths, report);
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "validator exit status " << status << ":\n" << report;
}

::testing::AssertionResult gltf_rejected(const std::string& path) {
  std::string report;
  const int status = run_validator({path}, report);
  // Exactly 1 counts as a rejection. Accepting any nonzero status would let a validator that never
  // ran, -1, pass as one that found errors.
  if (status == 1) return ::testing::AssertionSuccess() << report;
  return ::testing::AssertionFailure() << "validator exit status " << status << ", expected 1:\n" << report;
}

#ifndef _WIN32
::testing::AssertionResult collada_valid(const std::string& path) {
  std::string report;
  const int status = run_command(collada_tool("--validate", path) + " 2>&1", report);
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << ": exit status " << status << ":\n" << report;
}

::testing::AssertionResult collada_matches_glb(const std::string& dae_path, const std::string& glb_path) {
  std::string report;
  const int status = run_command(collada_tool("--compare", dae_path) + " '" + glb_path + "' 2>&1", report);
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << dae_path << " against " << glb_path << ": exit status " << status << ":\n"
                                       << report;
}

nlohmann::json read_collada(const std::string& path) {
  std::string text;
  // Unlike the checks above, this leaves error output out of the text, since a warning mixed into
  // the dump would break the JSON parse.
  const int status = run_command(collada_tool("--dump", path), text);
  if (status != 0) throw std::runtime_error("pycollada could not read " + path + " (exit status " + std::to_string(status) + ")");
  return nlohmann::json::parse(text);
}
#endif

}  // namespace model_test

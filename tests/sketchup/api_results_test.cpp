// Result codes of every operation: outside a session, for outputs, for
// handles, and for the arguments each one checks.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "sketchup/model_texture.h"
#include "tests/sketchup/model_test_support.hpp"

namespace {

using namespace model_test;

// A handle of another kind: the registry must tell kinds apart.
template <class To, class From>
To as(From handle) {
  return To{handle.ptr};
}

// Gives a test one object of each kind, still free to use: a model with one unfilled group, an
// input holding a unit square as its one face, a triangle loop not yet added, and a material and a
// texture not yet joined. The tests rely on that loose state: the loop can still be taken over,
// and the texture can still be set on a material.
class ApiResults : public api_test {
 protected:
  void SetUp() override {
    // Has to come first: creating an object fails outside a session, and this class opens none
    // itself, so it depends on the base for that.
    api_test::SetUp();
    std::tie(model, top) = make_model();
    contents = add_group(top, "g", &group);
    SU_OK(SUGeometryInputCreate(&input));
    const su_point3d_t points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    SU_OK(SUGeometryInputSetVertices(input, 4, points));
    // This loop stays out of the input, so tests have a live one to pass, to misuse, or to watch
    // being taken over.
    SU_OK(SULoopInputCreate(&loop));
    for (std::size_t v : {0, 1, 2}) SU_OK(SULoopInputAddVertexIndex(loop, v));
    // A separate loop becomes the face, because adding a face takes its loop and leaves the handle
    // zero.
    su_loop_input_t added{};
    SU_OK(SULoopInputCreate(&added));
    for (std::size_t v : {0, 1, 2, 3}) SU_OK(SULoopInputAddVertexIndex(added, v));
    // The first face of the input, so the index written here is 0 and face + 1 is the first index
    // out of range.
    SU_OK(SUGeometryInputAddFace(input, &added, &face));
    material = make_material("m");
    // Two by two pixels of four bytes make 16 bytes, enough for the 32-bit texture made next and
    // for the smaller 24-bit one in ArgumentsAreChecked.
    pixels.assign(2 * 2 * 4, 200);
    texture = make_pixel_texture(2, 2, 32, pixels);
    png_path = file("t.png");
  }

  su_model_t model{};
  // The model's own entities and those inside the group: two different handles, so a test can fill
  // or nest at either level.
  su_entities_t top{}, contents{};
  su_group_t group{};
  su_geometry_input_t input{};
  su_loop_input_t loop{};
  std::size_t face = 0;
  su_material_t material{};
  su_texture_t texture{};
  std::vector<unsigned char> pixels;
  std::string png_path;
};

// One row of a result table. The call is stored and run later, so what its lambda captures by
// reference must outlive the table and is read as it stands when the row runs.
struct call_case {
  const char* what;
  std::function<su_result_t()> call;
  su_result_t expected;
};

// Runs the rows in table order against shared objects, so an accepted call can affect the rows
// after it. A mismatch is reported with the row's label and the remaining rows still run.
void expect_results(const std::vector<call_case>& cases) {
  for (const call_case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
}

// Uses no fixture, because it has to control the session itself. Every row expects the same code,
// although many pass zero handles that would be SU_RESULT_INVALID_HANDLE within a session: the
// missing session is reported ahead of bad arguments.
TEST(ApiSession, EveryOperationFailsOutsideASession) {
  su_testing_clear_failures();
  // Sessions nest, so if one were still open, the SUTerminate below would only undo its own
  // SUInitialize and the stale handles would still be live. Hence an assertion that stops the
  // test.
  ASSERT_FALSE(su_testing_is_initialized());
  // Handles from a session that has ended, and zeroed outputs.
  SUInitialize();
  // Handles that were good until SUTerminate. The table passes them on, so a failure there cannot
  // be put down to a handle that was never valid.
  auto [model, top] = make_model();
  su_material_t material = make_material("m");
  SUTerminate();
  ASSERT_FALSE(su_testing_is_initialized());

  // Outputs start at zero, as a successful call would require; the checks after the table can then
  // tell whether a refused call wrote to one.
  su_model_t out_model{};
  su_group_t out_group{};
  su_entities_t out_entities{};
  su_geometry_input_t out_input{};
  su_loop_input_t out_loop{};
  su_material_t out_material{};
  su_texture_t out_texture{};
  su_model_statistics_t counts{};
  su_fill_report_t fill_report{};
  su_material_input_t side{};
  std::size_t face = 0;
  const unsigned char pixel[3] = {1, 2, 3};
  su_image_file_t no_file{};
  const su_color_t color{1, 2, 3, 4};
  const std::vector<call_case> cases = {
      {"SUModelCreate", [&] { return SUModelCreate(&out_model); }, SU_RESULT_GENERIC_FAILURE},
      {"SUModelRelease", [&] { return SUModelRelease(&model); }, SU_RESULT_GENERIC_FAILURE},
      {"SUModelGetEntities", [&] { return SUModelGetEntities(model, &out_entities); }, SU_RESULT_GENERIC_FAILURE},
      {"SUModelSaveToFile", [&] { return SUModelSaveToFile(model, "/tmp/never.glb"); }, SU_RESULT_GENERIC_FAILURE},
      {"SUModelGetStatistics", [&] { return SUModelGetStatistics(model, &counts); }, SU_RESULT_GENERIC_FAILURE},
      {"SUModelGetFaceCounts", [&] { return SUModelGetFaceCounts(model, &face, &counts.skipped_faces); },
       SU_RESULT_GENERIC_FAILURE},
      {"SUGroupCreate", [&] { return SUGroupCreate(&out_group); }, SU_RESULT_GENERIC_FAILURE},
      {"SUGroupSetName", [&] { return SUGroupSetName(out_group, "n"); }, SU_RESULT_GENERIC_FAILURE},
      {"SUEntitiesAddGroup", [&] { return SUEntitiesAddGroup(top, out_group); }, SU_RESULT_GENERIC_FAILURE},
      {"SUGroupGetEntities", [&] { return SUGroupGetEntities(out_group, &out_entities); }, SU_RESULT_GENERIC_FAILURE},
      {"SUGeometryInputCreate", [&] { return SUGeometryInputCreate(&out_input); }, SU_RESULT_GENERIC_FAILURE},
      {"SUGeometryInputRelease", [&] { return SUGeometryInputRelease(&out_input); }, SU_RESULT_GENERIC_FAILURE},
      {"SUGeometryInputSetVertices", [&] { return SUGeometryInputSetVertices(out_input, 0, nullptr); },
       SU_RESULT_GENERIC_FAILURE},
      {"SULoopInputCreate", [&] { return SULoopInputCreate(&out_loop); }, SU_RESULT_GENERIC_FAILURE},
      {"SULoopInputAddVertexIndex", [&] { return SULoopInputAddVertexIndex(out_loop, 0); }, SU_RESULT_GENERIC_FAILURE},
      {"SULoopInputEdgeSetSoft", [&] { return SULoopInputEdgeSetSoft(out_loop, 0, true); }, SU_RESULT_GENERIC_FAILURE},
      {"SULoopInputEdgeSetSmooth", [&] { return SULoopInputEdgeSetSmooth(out_loop, 0, true); },
       SU_RESULT_GENERIC_FAILURE},
      {"SUGeometryInputAddFace", [&] { return SUGeometryInputAddFace(out_input, &out_loop, &face); },
       SU_RESULT_GENERIC_FAILURE},
      {"SUGeometryInputFaceAddInnerLoop", [&] { return SUGeometryInputFaceAddInnerLoop(out_input, 0, &out_loop); },
       SU_RESULT_GENERIC_FAILURE},
      {"SUGeometryInputAddEdge", [&] { return SUGeometryInputAddEdge(out_input, 0, 1, &face); },
       SU_RESULT_GENERIC_FAILURE},
      {"SUGeometryInputEdgeSetSoft", [&] { return SUGeometryInputEdgeSetSoft(out_input, 0, true); },
       SU_RESULT_GENERIC_FAILURE},
      {"SUGeometryInputEdgeSetSmooth", [&] { return SUGeometryInputEdgeSetSmooth(out_input, 0, true); },
       SU_RESULT_GENERIC_FAILURE},
      {"SUGeometryInputFaceSetFrontMaterial", [&] { return SUGeometryInputFaceSetFrontMaterial(out_input, 0, &side); },
       SU_RESULT_GENERIC_FAILURE},
      {"SUGeometryInputFaceSetBackMaterial", [&] { return SUGeometryInputFaceSetBackMaterial(out_input, 0, &side); },
       SU_RESULT_GENERIC_FAILURE},
      {"SUEntitiesFill", [&] { return SUEntitiesFill(top, out_input, false); }, SU_RESULT_GENERIC_FAILURE},
      {"SUEntitiesFillWithReport", [&] { return SUEntitiesFillWithReport(top, out_input, false, &fill_report); },
       SU_RESULT_GENERIC_FAILURE},
      {"SUMaterialCreate", [&] { return SUMaterialCreate(&out_material); }, SU_RESULT_GENERIC_FAILURE},
      {"SUMaterialSetName", [&] { return SUMaterialSetName(material, "n"); }, SU_RESULT_GENERIC_FAILURE},
      {"SUMaterialSetColor", [&] { return SUMaterialSetColor(material, &color); }, SU_RESULT_GENERIC_FAILURE},
      {"SUMaterialSetOpacity", [&] { return SUMaterialSetOpacity(material, 0.5); }, SU_RESULT_GENERIC_FAILURE},
      {"SUMaterialSetUseOpacity", [&] { return SUMaterialSetUseOpacity(material, true); }, SU_RESULT_GENERIC_FAILURE},
      {"SUTextureCreateFromFile", [&] { return SUTextureCreateFromFile(&out_texture, "x.png", 1, 1); },
       SU_RESULT_GENERIC_FAILURE},
      {"SUTextureCreateFromImageData", [&] { return SUTextureCreateFromImageData(&out_texture, 1, 1, 24, pixel); },
       SU_RESULT_GENERIC_FAILURE},
      {"SUTextureCreateFromOpenFile",
       [&] { return SUTextureCreateFromOpenFile(&out_texture, "x.png", &no_file, 1, 1); }, SU_RESULT_GENERIC_FAILURE},
      {"SUMaterialSetTexture", [&] { return SUMaterialSetTexture(material, out_texture); }, SU_RESULT_GENERIC_FAILURE},
  };
  expect_results(cases);
  // Two of the outputs stand for the rest: a create call that fails must leave its handle at zero.
  EXPECT_EQ(out_model.ptr, nullptr);
  EXPECT_EQ(out_texture.ptr, nullptr);
  // Nothing to end: SUTerminate without a session is harmless.
  SUTerminate();
  EXPECT_FALSE(su_testing_is_initialized());
}

// The session ends with the last SUTerminate, not the first: two calls to SUInitialize and one to
// SUTerminate leave one level open, and the model made before is still valid there.
TEST(ApiSession, InitialisationNests) {
  SUInitialize();
  SUInitialize();
  su_model_t model{};
  ASSERT_EQ(SUModelCreate(&model), SU_RESULT_OK);
  SUTerminate();
  EXPECT_TRUE(su_testing_is_initialized());
  EXPECT_EQ(SUModelRelease(&model), SU_RESULT_OK);
  SUTerminate();
  EXPECT_FALSE(su_testing_is_initialized());
}

// Keeps handles across the end of one session and tries them in the next. Being non-zero and
// pointing at a slot in use is not enough; a handle must also come from the current session.
TEST(ApiSession, HandlesFromAnEarlierSessionAreInvalid) {
  SUInitialize();
  auto [model, top] = make_model();
  const su_material_t material = make_material("old");
  SUTerminate();
  SUInitialize();
  // The new session's first objects sit in the same slots as the old ones.
  auto [new_model, new_top] = make_model();
  // Made in the same order as in the first session, a model and then a material, so that old and
  // new objects meet in the same slots.
  const su_material_t new_material = make_material("new");
  EXPECT_EQ(SUMaterialSetName(material, "x"), SU_RESULT_INVALID_HANDLE);
  su_entities_t entities{};
  EXPECT_EQ(SUModelGetEntities(model, &entities), SU_RESULT_INVALID_HANDLE);
  EXPECT_EQ(SUEntitiesFill(top, su_geometry_input_t{}, false), SU_RESULT_INVALID_HANDLE);
  // The counterpart to the refusals above: the new handle works, so it is the old handle that was
  // refused and not the slot.
  EXPECT_EQ(SUMaterialSetName(new_material, "x"), SU_RESULT_OK);
  EXPECT_EQ(SUModelRelease(&new_model), SU_RESULT_OK);
  SUTerminate();
}

// Every operation that fills a handle: null address, and a handle that is
// already set (which must stay as it was).
TEST_F(ApiResults, OutputsMustBeGivenAndEmpty) {
  // Lets one table cover outputs of different handle types by treating the address of a handle as
  // the address of a plain pointer. That holds as long as ptr is the first member of each handle
  // struct.
  struct output_case {
    const char* what;
    std::function<su_result_t(void**)> call;  // null: pass no address
  };
  const std::vector<output_case> cases = {
      {"SUModelCreate", [](void** p) { return SUModelCreate(reinterpret_cast<su_model_t*>(p)); }},
      {"SUModelGetEntities",
       [&](void** p) { return SUModelGetEntities(model, reinterpret_cast<su_entities_t*>(p)); }},
      {"SUGroupCreate", [](void** p) { return SUGroupCreate(reinterpret_cast<su_group_t*>(p)); }},
      {"SUGroupGetEntities",
       [&](void** p) { return SUGroupGetEntities(group, reinterpret_cast<su_entities_t*>(p)); }},
      {"SUGeometryInputCreate",
       [](void** p) { return SUGeometryInputCreate(reinterpret_cast<su_geometry_input_t*>(p)); }},
      {"SULoopInputCreate", [](void** p) { return SULoopInputCreate(reinterpret_cast<su_loop_input_t*>(p)); }},
      {"SUMaterialCreate", [](void** p) { return SUMaterialCreate(reinterpret_cast<su_material_t*>(p)); }},
      {"SUTextureCreateFromImageData",
       [&](void** p) {
         return SUTextureCreateFromImageData(reinterpret_cast<su_texture_t*>(p), 2, 2, 32, pixels.data());
       }},
      {"SUTextureCreateFromFile",
       [&](void** p) { return SUTextureCreateFromFile(reinterpret_cast<su_texture_t*>(p), "no-such.png", 1, 1); }},
      {"SUTextureCreateFromOpenFile",
       [&](void** p) {
         // The file does not exist and the open file is zeroed, yet the row must answer with the
         // output codes. The output is therefore checked before the image is looked at, as in the
         // row above.
         su_image_file_t nothing{};
         return SUTextureCreateFromOpenFile(reinterpret_cast<su_texture_t*>(p), "no-such.png", &nothing, 1, 1);
       }},
  };
  for (const output_case& c : cases) {
    EXPECT_EQ(c.call(nullptr), SU_RESULT_NULL_OUTPUT) << c.what;
    // Any non-zero value makes the output count as taken. The material's pointer is copied into a
    // local, so a call that did overwrite it would show in the last comparison without harming the
    // fixture.
    void* taken = material.ptr;
    EXPECT_EQ(c.call(&taken), SU_RESULT_OUTPUT_NOT_EMPTY) << c.what;
    EXPECT_EQ(taken, material.ptr) << c.what;
  }
  std::size_t index = 0;
  // The loop counts as an output too, since a successful call sets it to zero. A null address for
  // it gives SU_RESULT_NULL_OUTPUT, whereas the address of a zero handle gives
  // SU_RESULT_INVALID_HANDLE, as the next test shows.
  EXPECT_EQ(SUGeometryInputAddFace(input, nullptr, &index), SU_RESULT_NULL_OUTPUT);
  EXPECT_EQ(SUGeometryInputAddFace(input, &loop, nullptr), SU_RESULT_NULL_OUTPUT);
  EXPECT_NE(loop.ptr, nullptr) << "a failed call must not take the loop";
  // Release calls take the address of the handle so that they can zero it; a missing address is
  // therefore a missing output and not an invalid handle.
  EXPECT_EQ(SUModelRelease(nullptr), SU_RESULT_NULL_OUTPUT);
  EXPECT_EQ(SUGeometryInputRelease(nullptr), SU_RESULT_NULL_OUTPUT);
  EXPECT_EQ(SUModelGetStatistics(model, nullptr), SU_RESULT_NULL_OUTPUT);
  su_skipped_faces_t skipped{};
  // Both outputs are required, so each is left out in turn while the other is good.
  EXPECT_EQ(SUModelGetFaceCounts(model, nullptr, &skipped), SU_RESULT_NULL_OUTPUT);
  EXPECT_EQ(SUModelGetFaceCounts(model, &index, nullptr), SU_RESULT_NULL_OUTPUT);
}

// Every handle parameter refuses zero and handles of other kinds.
TEST_F(ApiResults, HandlesMustNameLiveObjectsOfTheirKind) {
  su_material_input_t side{};
  su_entities_t out_entities{};
  su_model_statistics_t counts{};
  std::size_t index = 0;
  const su_color_t color{1, 2, 3, 4};
  // For each parameter: the call with that parameter replaced by `bad`.
  struct handle_case {
    // The last word must be spelled exactly like a kind in bad_handles, because the loop below
    // reads it to skip the right kind. With a misspelt word the matching live handle would be
    // passed and the call accepted, possibly releasing or changing a fixture object.
    const char* what;
    std::function<su_result_t(void*)> call;
    // Set for a parameter where a zero handle is a valid choice; here that is the material of a
    // face side, which may have none.
    bool zero_means_none = false;
  };
  const std::vector<handle_case> cases = {
      {"SUModelGetEntities model", [&](void* bad) { return SUModelGetEntities({bad}, &out_entities); }},
      {"SUModelSaveToFile model", [&](void* bad) { return SUModelSaveToFile({bad}, file("x.glb").c_str()); }},
      {"SUModelGetStatistics model", [&](void* bad) { return SUModelGetStatistics({bad}, &counts); }},
      {"SUModelGetFaceCounts model",
       [&](void* bad) { return SUModelGetFaceCounts({bad}, &index, &counts.skipped_faces); }},
      {"SUModelRelease model",
       [&](void* bad) {
         // Release needs an address, so the bad value goes into a local. The fixture's own handles
         // cannot be zeroed by way of it.
         su_model_t m{bad};
         return SUModelRelease(&m);
       }},
      {"SUGroupSetName group", [&](void* bad) { return SUGroupSetName({bad}, "n"); }},
      {"SUEntitiesAddGroup entities", [&](void* bad) { return SUEntitiesAddGroup({bad}, group); }},
      {"SUEntitiesAddGroup group", [&](void* bad) { return SUEntitiesAddGroup(top, {bad}); }},
      {"SUGroupGetEntities group", [&](void* bad) { return SUGroupGetEntities({bad}, &out_entities); }},
      {"SUGeometryInputRelease input",
       [&](void* bad) {
         su_geometry_input_t in{bad};
         return SUGeometryInputRelease(&in);
       }},
      {"SUGeometryInputSetVertices input", [&](void* bad) { return SUGeometryInputSetVertices({bad}, 0, nullptr); }},
      {"SULoopInputAddVertexIndex loop", [&](void* bad) { return SULoopInputAddVertexIndex({bad}, 0); }},
      {"SULoopInputEdgeSetSoft loop", [&](void* bad) { return SULoopInputEdgeSetSoft({bad}, 0, true); }},
      {"SULoopInputEdgeSetSmooth loop", [&](void* bad) { return SULoopInputEdgeSetSmooth({bad}, 0, true); }},
      {"SUGeometryInputFaceAddInnerLoop input",
       [&](void* bad) { return SUGeometryInputFaceAddInnerLoop({bad}, face, &loop); }},
      {"SUGeometryInputFaceAddInnerLoop loop",
       [&](void* bad) {
         su_loop_input_t l{bad};
         return SUGeometryInputFaceAddInnerLoop(input, face, &l);
       }},
      {"SUGeometryInputAddEdge input", [&](void* bad) { return SUGeometryInputAddEdge({bad}, 0, 1, &index); }},
      {"SUGeometryInputEdgeSetSoft input", [&](void* bad) { return SUGeometryInputEdgeSetSoft({bad}, 0, true); }},
      {"SUGeometryInputEdgeSetSmooth input", [&](void* bad) { return SUGeometryInputEdgeSetSmooth({bad}, 0, true); }},
      {"SUGeometryInputAddFace input", [&](void* bad) { return SUGeometryInputAddFace({bad}, &loop, &index); }},
      {"SUGeometryInputAddFace loop",
       [&](void* bad) {
         su_loop_input_t l{bad};
         return SUGeometryInputAddFace(input, &l, &index);
       }},
      {"SUGeometryInputFaceSetFrontMaterial input",
       [&](void* bad) { return SUGeometryInputFaceSetFrontMaterial({bad}, face, &side); }},
      {"SUGeometryInputFaceSetBackMaterial input",
       [&](void* bad) { return SUGeometryInputFaceSetBackMaterial({bad}, face, &side); }},
      {"SUGeometryInputFaceSetFrontMaterial material",
       [&](void* bad) {
         // No coordinate pairs are given, which leaves the material as the one part of the input
         // that can be refused.
         su_material_input_t s{};
         s.material = {bad};
         return SUGeometryInputFaceSetFrontMaterial(input, face, &s);
       },
       true},
      {"SUEntitiesFill entities", [&](void* bad) { return SUEntitiesFill({bad}, input, false); }},
      {"SUEntitiesFill input", [&](void* bad) { return SUEntitiesFill(contents, {bad}, false); }},
      {"SUEntitiesFillWithReport entities",
       [&](void* bad) {
         su_fill_report_t report{};
         return SUEntitiesFillWithReport({bad}, input, false, &report);
       }},
      {"SUMaterialSetName material", [&](void* bad) { return SUMaterialSetName({bad}, "n"); }},
      {"SUMaterialSetColor material", [&](void* bad) { return SUMaterialSetColor({bad}, &color); }},
      {"SUMaterialSetOpacity material", [&](void* bad) { return SUMaterialSetOpacity({bad}, 0.5); }},
      {"SUMaterialSetUseOpacity material", [&](void* bad) { return SUMaterialSetUseOpacity({bad}, true); }},
      {"SUMaterialSetTexture material", [&](void* bad) { return SUMaterialSetTexture({bad}, texture); }},
      {"SUMaterialSetTexture texture", [&](void* bad) { return SUMaterialSetTexture(material, {bad}); }},
  };
  // Zero; a live object of another kind; a pointer that is no handle at all.
  int not_a_handle = 0;
  // Each name has to match the last word of the rows for that kind. The names zero and stack
  // address match none, so those two are tried on every row.
  const std::vector<std::pair<const char*, void*>> bad_handles = {
      {"zero", nullptr},          {"model", model.ptr},       {"entities", top.ptr},     {"group", group.ptr},
      {"input", input.ptr},       {"loop", loop.ptr},         {"material", material.ptr}, {"texture", texture.ptr},
      {"stack address", &not_a_handle},
  };
  // All combinations share the same fixture objects, which works because refused calls leave them
  // alone. If a call is accepted by mistake, later rows may fail as well, so look at the first
  // failure.
  for (const handle_case& c : cases) {
    for (const auto& [kind, bad] : bad_handles) {
      const std::string parameter = c.what;
      // Skip the one handle of the right kind.
      const std::string wanted = parameter.substr(parameter.rfind(' ') + 1);
      if (wanted == kind) continue;
      // Zero is accepted on the one row that allows it; a non-zero bad handle is refused on that
      // row as well.
      const su_result_t expected = c.zero_means_none && bad == nullptr ? SU_RESULT_OK : SU_RESULT_INVALID_HANDLE;
      EXPECT_EQ(c.call(bad), expected) << c.what << " given " << kind;
    }
  }
}

// Walks through the argument checks by trying values on both sides of a limit where there is one.
// In general, an argument that is missing, malformed or not finite gives
// SU_RESULT_INVALID_ARGUMENT, and a finite value past a limit gives SU_RESULT_OUT_OF_RANGE;
// opacities and texture scales answer the latter for NaN too.
TEST_F(ApiResults, ArgumentsAreChecked) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // The two bad points differ in the coordinate that is wrong, y here and x in the next, so
  // checking x alone would not pass.
  const su_point3d_t bad_point[] = {{0, nan, 0}};
  const su_point3d_t infinite_point[] = {{inf, 0, 0}};
  // Starts with the first four bytes of a PNG signature and then goes wrong, so the file exists
  // and can be read but not decoded.
  write_bytes(file("garbage.png"), {0x89, 'P', 'N', 'G', 1, 2, 3});
  write_bytes(file("empty.png"), {});
  // Builds a face side whose stated number of pairs is separate from the slots that are filled.
  // Each filled slot gets the same u and a v of zero; vertices must not hold more entries than the
  // struct has slots.
  const auto side = [&](std::size_t pairs, std::vector<std::size_t> vertices, double u = 0.5) {
    su_material_input_t s{};
    s.num_uv_coords = pairs;
    for (std::size_t k = 0; k < vertices.size(); ++k) {
      s.vertex_indices[k] = vertices[k];
      s.uv_coords[k][0] = u;
    }
    s.material = material;
    return s;
  };
  su_texture_t out{};
  const auto texture_from = [&](std::size_t w, std::size_t h, std::size_t bits, const unsigned char* data) {
    // Cleared before each call: a texture left by an accepted row would make the next one answer
    // SU_RESULT_OUTPUT_NOT_EMPTY instead of the code under test.
    out = {};
    return SUTextureCreateFromImageData(&out, w, h, bits, data);
  };
  // The rows with a bad scale name a missing file and still expect SU_RESULT_OUT_OF_RANGE, not
  // SU_RESULT_FILE_ERROR, so the scales must be checked before the file is opened.
  const auto texture_file = [&](const std::string& path, double s, double t) {
    out = {};
    return SUTextureCreateFromFile(&out, path.c_str(), s, t);
  };
  // One full row of 70000 pixels at three bytes each, 210000 bytes, so the buffer matches the size
  // passed and the width alone is at fault.
  std::vector<unsigned char> big(70000 * 3, 0);
  const std::vector<call_case> cases = {
      {"group name null", [&] { return SUGroupSetName(group, nullptr); }, SU_RESULT_INVALID_ARGUMENT},
      {"material name null", [&] { return SUMaterialSetName(material, nullptr); }, SU_RESULT_INVALID_ARGUMENT},
      {"colour null", [&] { return SUMaterialSetColor(material, nullptr); }, SU_RESULT_INVALID_ARGUMENT},
      {"opacity 0", [&] { return SUMaterialSetOpacity(material, 0.0); }, SU_RESULT_OK},
      {"opacity 1", [&] { return SUMaterialSetOpacity(material, 1.0); }, SU_RESULT_OK},
      {"opacity below 0", [&] { return SUMaterialSetOpacity(material, -0.01); }, SU_RESULT_OUT_OF_RANGE},
      {"opacity above 1", [&] { return SUMaterialSetOpacity(material, 1.01); }, SU_RESULT_OUT_OF_RANGE},
      {"opacity NaN", [&] { return SUMaterialSetOpacity(material, nan); }, SU_RESULT_OUT_OF_RANGE},
      {"vertices null with count", [&] { return SUGeometryInputSetVertices(input, 2, nullptr); },
       SU_RESULT_INVALID_ARGUMENT},
      {"vertices NaN", [&] { return SUGeometryInputSetVertices(input, 1, bad_point); }, SU_RESULT_INVALID_ARGUMENT},
      {"vertices infinite", [&] { return SUGeometryInputSetVertices(input, 1, infinite_point); },
       SU_RESULT_INVALID_ARGUMENT},
      {"vertices beyond 1e12 inches",
       [&] {
         // The offending value is negative and sits in the second point: the limit applies to the
         // magnitude, and checking the first point would not be enough.
         const su_point3d_t far[] = {{0, 0, 0}, {0, -1.5e12, 0}};
         return SUGeometryInputSetVertices(input, 2, far);
       },
       SU_RESULT_OUT_OF_RANGE},
      {"vertices at 1e12 inches",
       [&] {
         // Exactly at the limit, with both signs: the bound is inclusive.
         const su_point3d_t far[] = {{1e12, 0, -1e12}};
         return SUGeometryInputSetVertices(input, 1, far);
       },
       SU_RESULT_OK},
#if SIZE_MAX > UINT32_MAX  // a count that 32-bit sizes cannot hold
      {"vertices too many", [&] { return SUGeometryInputSetVertices(input, std::size_t{1} << 33, bad_point); },
       SU_RESULT_OUT_OF_RANGE},
#endif
      {"material input null", [&] { return SUGeometryInputFaceSetFrontMaterial(input, face, nullptr); },
       SU_RESULT_INVALID_ARGUMENT},
      {"face index past the end",
       [&] {
         // The input holds one face, with index 0, so this asks for index 1, the first that does
         // not exist.
         const auto s = side(0, {});
         return SUGeometryInputFaceSetBackMaterial(input, face + 1, &s);
       },
       SU_RESULT_OUT_OF_RANGE},
      {"five pairs",
       [&] {
         auto s = side(0, {});
         // The count is raised by hand because the struct has no fifth slot to fill. The slots all
         // name vertex 0, which would be a duplicate, yet SU_RESULT_OUT_OF_RANGE is expected: the
         // count is checked before the pairs are read.
         s.num_uv_coords = 5;
         return SUGeometryInputFaceSetFrontMaterial(input, face, &s);
       },
       SU_RESULT_OUT_OF_RANGE},
      {"pair for a vertex not in the face",
       [&] {
         // The face has the corners 0 to 3, so vertex 7 belongs to none of them.
         const auto s = side(1, {7});
         return SUGeometryInputFaceSetFrontMaterial(input, face, &s);
       },
       SU_RESULT_INVALID_ARGUMENT},
      {"two pairs for one corner",
       [&] {
         // Both pairs name vertex 1 with equal coordinates; repeating a corner is refused even
         // when the two agree.
         const auto s = side(2, {1, 1});
         return SUGeometryInputFaceSetFrontMaterial(input, face, &s);
       },
       SU_RESULT_INVALID_ARGUMENT},
      {"pair not finite",
       [&] {
         const auto s = side(1, {2}, inf);
         return SUGeometryInputFaceSetFrontMaterial(input, face, &s);
       },
       SU_RESULT_INVALID_ARGUMENT},
      {"pair not a number",
       [&] {
         const auto s = side(1, {2}, nan);
         return SUGeometryInputFaceSetBackMaterial(input, face, &s);
       },
       SU_RESULT_INVALID_ARGUMENT},
      {"pair beyond 1e12",
       [&] {
         // Finite but too large, so the code differs from that of the infinite and NaN pairs
         // above. As with vertices, the sign does not matter.
         const auto s = side(1, {2}, -2e12);
         return SUGeometryInputFaceSetFrontMaterial(input, face, &s);
       },
       SU_RESULT_OUT_OF_RANGE},
      {"pair at 1e12",
       [&] {
         const auto s = side(1, {2}, 1e12);
         return SUGeometryInputFaceSetFrontMaterial(input, face, &s);
       },
       SU_RESULT_OK},
      {"four good pairs",
       [&] {
         // The corners are listed backwards: pairs are matched by vertex index and need not follow
         // the order of the loop.
         const auto s = side(4, {3, 2, 1, 0});
         return SUGeometryInputFaceSetFrontMaterial(input, face, &s);
       },
       SU_RESULT_OK},
      {"pixels 16 bits", [&] { return texture_from(2, 2, 16, pixels.data()); }, SU_RESULT_INVALID_ARGUMENT},
      {"pixels null", [&] { return texture_from(2, 2, 32, nullptr); }, SU_RESULT_INVALID_ARGUMENT},
      {"pixels zero wide", [&] { return texture_from(0, 2, 32, pixels.data()); }, SU_RESULT_OUT_OF_RANGE},
      {"pixels zero high", [&] { return texture_from(2, 0, 32, pixels.data()); }, SU_RESULT_OUT_OF_RANGE},
      {"pixels too wide", [&] { return texture_from(70000, 1, 24, big.data()); }, SU_RESULT_OUT_OF_RANGE},
      {"pixels 24 bits", [&] { return texture_from(2, 2, 24, pixels.data()); }, SU_RESULT_OK},
      {"texture path null",
       [&] {
         // Cleared here directly, since the helper takes a std::string and cannot pass on a null
         // path.
         out = {};
         return SUTextureCreateFromFile(&out, nullptr, 1, 1);
       },
       SU_RESULT_INVALID_ARGUMENT},
      {"texture file missing", [&] { return texture_file(file("missing.png"), 1, 1); }, SU_RESULT_FILE_ERROR},
      {"texture file undecodable", [&] { return texture_file(file("garbage.png"), 1, 1); }, SU_RESULT_FILE_ERROR},
      {"texture file empty", [&] { return texture_file(file("empty.png"), 1, 1); }, SU_RESULT_FILE_ERROR},
      {"texture file is a folder", [&] { return texture_file(folder().string(), 1, 1); }, SU_RESULT_FILE_ERROR},
      {"texture scale 0", [&] { return texture_file(file("missing.png"), 0, 1); }, SU_RESULT_OUT_OF_RANGE},
      {"texture scale negative", [&] { return texture_file(file("missing.png"), 1, -2); }, SU_RESULT_OUT_OF_RANGE},
      {"texture scale NaN", [&] { return texture_file(file("missing.png"), nan, 1); }, SU_RESULT_OUT_OF_RANGE},
      {"texture scale infinite", [&] { return texture_file(file("missing.png"), 1, inf); }, SU_RESULT_OUT_OF_RANGE},
      {"save path null", [&] { return SUModelSaveToFile(model, nullptr); }, SU_RESULT_INVALID_ARGUMENT},
      {"save path empty", [&] { return SUModelSaveToFile(model, ""); }, SU_RESULT_INVALID_ARGUMENT},
  };
  expect_results(cases);
  // Speaks for the last texture row, an infinite scale, because each texture row clears the output
  // before its call.
  EXPECT_EQ(out.ptr, nullptr) << "a refused texture must leave the output zero";
}

// A group can be placed once, and placing it must not form a cycle. The set-up nests inner within
// g within the model, and leaves a second group loose, with entities of its own but no parent.
TEST_F(ApiResults, AGroupLivesInOneEntitiesAndNeverInsideItself) {
  su_group_t inner{};
  const su_entities_t inner_contents = add_group(contents, "inner", &inner);
  su_group_t loose{};
  SU_OK(SUGroupCreate(&loose));
  su_entities_t loose_contents{};
  SU_OK(SUGroupGetEntities(loose, &loose_contents));
  // The accepted row has to stay last: it gives the loose group a parent, after which the rows
  // that use it as an unplaced group would no longer test what they say.
  const std::vector<call_case> cases = {
      {"added again to the same entities", [&] { return SUEntitiesAddGroup(top, group); }, SU_RESULT_INVALID_ARGUMENT},
      {"added again elsewhere", [&] { return SUEntitiesAddGroup(loose_contents, group); }, SU_RESULT_INVALID_ARGUMENT},
      {"into its own entities", [&] { return SUEntitiesAddGroup(loose_contents, loose); }, SU_RESULT_INVALID_ARGUMENT},
      {"a group into one inside it", [&] { return SUEntitiesAddGroup(inner_contents, group); },
       SU_RESULT_INVALID_ARGUMENT},
      {"a loose group into a nested one", [&] { return SUEntitiesAddGroup(inner_contents, loose); }, SU_RESULT_OK},
  };
  expect_results(cases);
  // Counts g, inner and the group that was loose; the four refused additions must not have added
  // to the total.
  EXPECT_EQ(statistics(model).groups, 3u);
}

// Asking again for the entities of a model or group must give the same handle, so callers may keep
// one or fetch it anew.
TEST_F(ApiResults, EntitiesHandlesAreStable) {
  su_entities_t again{};
  SU_OK(SUModelGetEntities(model, &again));
  EXPECT_EQ(again.ptr, top.ptr);
  // Emptied because an output that still holds a handle is refused.
  again = {};
  SU_OK(SUGroupGetEntities(group, &again));
  EXPECT_EQ(again.ptr, contents.ptr);
  EXPECT_NE(contents.ptr, top.ptr);
}

TEST_F(ApiResults, AddingAFaceTakesTheLoopOver) {
  // A value no face here can have, so the check below proves that the call wrote the index.
  std::size_t index = 99;
  // The call sets loop to zero, so its old value is kept here to show that the handle itself is
  // dead and not just the caller's variable.
  const su_loop_input_t taken = loop;
  ASSERT_EQ(SUGeometryInputAddFace(input, &loop, &index), SU_RESULT_OK);
  EXPECT_EQ(index, face + 1) << "face indices count from 0 in the order added";
  EXPECT_EQ(loop.ptr, nullptr);
  EXPECT_EQ(SULoopInputAddVertexIndex(taken, 3), SU_RESULT_INVALID_HANDLE);
  // A non-const copy, since the call takes the address of the loop. Adding the same loop twice has
  // to fail, as the input already owns it.
  su_loop_input_t again = taken;
  EXPECT_EQ(SUGeometryInputAddFace(input, &again, &index), SU_RESULT_INVALID_HANDLE);
  // A new loop reuses storage but never the old handle.
  su_loop_input_t fresh{};
  SU_OK(SULoopInputCreate(&fresh));
  EXPECT_NE(fresh.ptr, taken.ptr);
  EXPECT_EQ(SULoopInputAddVertexIndex(taken, 3), SU_RESULT_INVALID_HANDLE);
}

TEST_F(ApiResults, ReleasingAModelEndsItsHandlesAndTheGroupsInside) {
  // Release zeroes the variable it is given. The copy keeps the old value, so the second release
  // tests a stale handle and not merely a zero one.
  su_model_t copy = model;
  ASSERT_EQ(SUModelRelease(&model), SU_RESULT_OK);
  EXPECT_EQ(model.ptr, nullptr);
  EXPECT_EQ(SUModelRelease(&copy), SU_RESULT_INVALID_HANDLE);
  EXPECT_EQ(SUGroupSetName(group, "gone"), SU_RESULT_INVALID_HANDLE);
  // The input is still live, so the refusal can come only from the entities, which ended with the
  // model: first those of the group inside it, then its own.
  EXPECT_EQ(SUEntitiesFill(contents, input, false), SU_RESULT_INVALID_HANDLE);
  EXPECT_EQ(SUEntitiesFill(top, input, false), SU_RESULT_INVALID_HANDLE);
  // Session objects outside the model live on.
  EXPECT_EQ(SUMaterialSetName(material, "kept"), SU_RESULT_OK);
  EXPECT_EQ(SULoopInputAddVertexIndex(loop, 3), SU_RESULT_OK);
}

// Follows one texture through its owner: set on a material, refused to a second one while the
// first still has it, and accepted there once the first has been given another.
TEST_F(ApiResults, ATextureBelongsToOneMaterial) {
  const su_material_t other = make_material("other");
  SU_OK(SUMaterialSetTexture(material, texture));
  EXPECT_EQ(SUMaterialSetTexture(material, texture), SU_RESULT_OK) << "setting it again changes nothing";
  EXPECT_EQ(SUMaterialSetTexture(other, texture), SU_RESULT_INVALID_ARGUMENT);
  // Replacing it frees it for another material.
  const su_texture_t second = make_pixel_texture(2, 2, 32, pixels);
  SU_OK(SUMaterialSetTexture(material, second));
  EXPECT_EQ(SUMaterialSetTexture(other, texture), SU_RESULT_OK);
  // One texture on each material: the replacement on the first and the original on the other.
  EXPECT_EQ(statistics(model).textures, 2u);
}

// Sets known good values, makes calls that must be refused, then saves the model and reads the
// file back, so a change made before an error was noticed would show.
TEST_F(ApiResults, RefusedCallsChangeNothing) {
  SU_OK(SUMaterialSetOpacity(material, 0.25));
  SU_OK(SUMaterialSetName(material, "kept"));
  ASSERT_EQ(SUMaterialSetOpacity(material, 2.0), SU_RESULT_OUT_OF_RANGE);
  ASSERT_EQ(SUMaterialSetName(material, nullptr), SU_RESULT_INVALID_ARGUMENT);
  const su_point3d_t nan_point[] = {{std::nan(""), 0, 0}};
  ASSERT_EQ(SUGeometryInputSetVertices(input, 1, nan_point), SU_RESULT_INVALID_ARGUMENT);
  su_material_input_t side{};
  side.material = material;
  // The first pair is good and the second names vertex 9, which the face lacks. A call that
  // applied its input while still checking it would leave the material or the first pair behind.
  side.num_uv_coords = 2;
  side.vertex_indices[0] = 0;
  side.vertex_indices[1] = 9;
  ASSERT_EQ(SUGeometryInputFaceSetFrontMaterial(input, face, &side), SU_RESULT_INVALID_ARGUMENT);
  // Comes after all the refusals, so the face is built from whatever vertices and side material
  // they left in the input.
  SU_OK(SUEntitiesFill(contents, input, false));
  const auto doc = save_json(model, file("m.json"));
  EXPECT_EQ(doc["materials"][0]["name"], "kept");
  EXPECT_EQ(doc["materials"][0]["opacity"], 0.25);
  // The group made in the fixture is the first in the model's entities, and its face is the one
  // just filled in.
  const auto& faces = doc["entities"]["groups"][0]["entities"]["faces"];
  ASSERT_EQ(faces.size(), 1u) << "the vertices stayed, so the face was made";
  // JSON null means the front has no material: the refused side input did not get even its valid
  // material through.
  EXPECT_EQ(faces[0]["front"]["material"], nullptr);
}

}  // namespace

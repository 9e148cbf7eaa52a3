// The hooks of testing.h: armed failures, call counts, session and model
// counts.

#include <string>
#include <vector>

#include "tests/sketchup/model_test_support.hpp"

namespace {

using namespace model_test;

using FailureInjection = api_test;

// Makes exactly one counted call of SUMaterialCreate and passes on its result; the tests use it to
// step towards an armed failure.
su_result_t make_material_result() {
  su_material_t material{};
  return SUMaterialCreate(&material);
}

TEST_F(FailureInjection, TheNthCallFromArmingFailsOnceWithTheCodeGiven) {
  ASSERT_EQ(make_material_result(), SU_RESULT_OK) << "calls before arming do not count";
  // Counting starts at the arming: the call above is not included, calls 1 and 2 succeed, call 3
  // fails, and 4 and 5 succeed because the failure is used up. Had the earlier call counted, the
  // failure would come second in the list.
  ASSERT_EQ(su_testing_fail_nth_call("SUMaterialCreate", 3, SU_RESULT_OUT_OF_RANGE), SU_RESULT_OK);
  std::vector<su_result_t> results;
  for (int i = 0; i < 5; ++i) results.push_back(make_material_result());
  EXPECT_EQ(results, (std::vector<su_result_t>{SU_RESULT_OK, SU_RESULT_OK, SU_RESULT_OUT_OF_RANGE, SU_RESULT_OK,
                                               SU_RESULT_OK}));
}

TEST_F(FailureInjection, AFailedCallDoesNothing) {
  auto [model, top] = make_model();
  ASSERT_EQ(su_testing_fail_nth_call("SUModelCreate", 1, SU_RESULT_GENERIC_FAILURE), SU_RESULT_OK);
  // Taken after make_model, so the model already alive is in the baseline and only a model made by
  // the failing call could change it.
  const std::size_t live = su_testing_live_model_count();
  su_model_t failed{};
  EXPECT_EQ(SUModelCreate(&failed), SU_RESULT_GENERIC_FAILURE);
  EXPECT_EQ(failed.ptr, nullptr);
  EXPECT_EQ(su_testing_live_model_count(), live);

  const su_material_t material = make_material("before");
  // The failed rename is checked at the end through the saved file: the name there must still be
  // "before".
  ASSERT_EQ(su_testing_fail_nth_call("SUMaterialSetName", 1, SU_RESULT_INVALID_ARGUMENT), SU_RESULT_OK);
  EXPECT_EQ(SUMaterialSetName(material, "after"), SU_RESULT_INVALID_ARGUMENT);

  ASSERT_EQ(su_testing_fail_nth_call("SUModelSaveToFile", 1, SU_RESULT_FILE_ERROR), SU_RESULT_OK);
  EXPECT_EQ(SUModelSaveToFile(model, file("m.json").c_str()), SU_RESULT_FILE_ERROR);
  EXPECT_FALSE(std::filesystem::exists(file("m.json")));
  // The same save now goes through, since the armed failure was spent on the call before. The
  // material is on no face, yet is expected in the saved list.
  EXPECT_EQ(save_json(model, file("m.json"))["materials"][0]["name"], "before");
}

TEST_F(FailureInjection, OperationsAreArmedSeparatelyAndReArmingReplaces) {
  ASSERT_EQ(su_testing_fail_nth_call("SUGroupCreate", 2, SU_RESULT_GENERIC_FAILURE), SU_RESULT_OK);
  ASSERT_EQ(su_testing_fail_nth_call("SUMaterialCreate", 1, SU_RESULT_INVALID_HANDLE), SU_RESULT_OK);
  // Replaces the arming above as a whole, both position and code. The first material call
  // therefore succeeds instead of giving INVALID_HANDLE, and the second gives OUT_OF_RANGE.
  ASSERT_EQ(su_testing_fail_nth_call("SUMaterialCreate", 2, SU_RESULT_OUT_OF_RANGE), SU_RESULT_OK);
  su_group_t group{};
  EXPECT_EQ(SUGroupCreate(&group), SU_RESULT_OK);
  EXPECT_EQ(make_material_result(), SU_RESULT_OK);
  EXPECT_EQ(make_material_result(), SU_RESULT_OUT_OF_RANGE);
  group = {};
  // This is the second group call since arming. The two material calls in between did not move its
  // count.
  EXPECT_EQ(SUGroupCreate(&group), SU_RESULT_GENERIC_FAILURE);
  // The material failure was already spent, so a fresh one is armed next and cleared before it can
  // fire. That is what shows clearing works.
  su_testing_clear_failures();
  ASSERT_EQ(su_testing_fail_nth_call("SUMaterialCreate", 1, SU_RESULT_OUT_OF_RANGE), SU_RESULT_OK);
  su_testing_clear_failures();
  EXPECT_EQ(make_material_result(), SU_RESULT_OK);
}

TEST_F(FailureInjection, ArmingOutlivesTheSession) {
  ASSERT_EQ(su_testing_fail_nth_call("SUModelCreate", 1, SU_RESULT_GENERIC_FAILURE), SU_RESULT_OK);
  // Ending and restarting the session must not drop the arming: the first create still fails, and
  // the second succeeds as usual.
  SUTerminate();
  SUInitialize();
  su_model_t model{};
  EXPECT_EQ(SUModelCreate(&model), SU_RESULT_GENERIC_FAILURE);
  EXPECT_EQ(SUModelCreate(&model), SU_RESULT_OK);
}

TEST_F(FailureInjection, ArmingRefusesWhatCannotFail) {
  struct arm_case {
    const char* operation;
    std::size_t n;
    su_result_t result;
  };
  // Refused are an unknown name, null, the two session calls, position 0 (positions start at 1),
  // SU_RESULT_OK (which is no failure) and a name in the wrong case, as names must match exactly.
  const std::vector<arm_case> refused = {
      {"SUModelMakeCoffee", 1, SU_RESULT_GENERIC_FAILURE}, {nullptr, 1, SU_RESULT_GENERIC_FAILURE},
      {"SUInitialize", 1, SU_RESULT_GENERIC_FAILURE},      {"SUTerminate", 1, SU_RESULT_GENERIC_FAILURE},
      {"SUMaterialCreate", 0, SU_RESULT_GENERIC_FAILURE},  {"SUMaterialCreate", 1, SU_RESULT_OK},
      {"sumaterialcreate", 1, SU_RESULT_GENERIC_FAILURE},
  };
  for (const arm_case& c : refused) {
    EXPECT_EQ(su_testing_fail_nth_call(c.operation, c.n, c.result), SU_RESULT_INVALID_ARGUMENT)
        << (c.operation ? c.operation : "null") << " " << c.n;
  }
  // The list includes valid names with a bad position or code, so this call would fail if such a
  // request had been stored anyway.
  EXPECT_EQ(make_material_result(), SU_RESULT_OK) << "a refused arming arms nothing";
}

TEST_F(FailureInjection, EveryOperationWithAResultCanBeArmed) {
  // Kept by hand: an operation added to the API is covered here only once its name is added. All
  // are armed at the same time, which works because each operation has its own arming.
  const std::vector<std::string> operations = {
      "SUModelCreate", "SUModelRelease", "SUModelGetEntities", "SUModelSaveToFile", "SUModelGetStatistics",
      "SUModelGetFaceCounts",
      "SUGroupCreate", "SUGroupSetName", "SUEntitiesAddGroup", "SUGroupGetEntities", "SUGeometryInputCreate",
      "SUGeometryInputSetVertices", "SULoopInputCreate", "SULoopInputAddVertexIndex", "SUGeometryInputAddFace",
      "SUGeometryInputFaceSetFrontMaterial", "SUGeometryInputFaceSetBackMaterial", "SUEntitiesFill",
      "SUMaterialCreate", "SUMaterialSetName", "SUMaterialSetColor", "SUMaterialSetOpacity",
      "SUMaterialSetUseOpacity", "SUTextureCreateFromFile", "SUTextureCreateFromImageData", "SUMaterialSetTexture"};
  for (const std::string& name : operations) {
    EXPECT_EQ(su_testing_fail_nth_call(name.c_str(), 1, SU_RESULT_GENERIC_FAILURE), SU_RESULT_OK) << name;
  }
  // Each armed failure fires in a build that goes through every operation.
  su_model_t model{};
  // The calls below come in pairs: the first uses up the armed failure, and the second does the
  // real work that the next step needs, such as a model for SUModelGetEntities.
  EXPECT_EQ(SUModelCreate(&model), SU_RESULT_GENERIC_FAILURE);
  EXPECT_EQ(SUModelCreate(&model), SU_RESULT_OK);
  su_entities_t top{};
  EXPECT_EQ(SUModelGetEntities(model, &top), SU_RESULT_GENERIC_FAILURE);
  EXPECT_EQ(SUModelGetEntities(model, &top), SU_RESULT_OK);
  su_loop_input_t loop{};
  EXPECT_EQ(SULoopInputCreate(&loop), SU_RESULT_GENERIC_FAILURE);
  EXPECT_EQ(SULoopInputCreate(&loop), SU_RESULT_OK);
  EXPECT_EQ(SULoopInputAddVertexIndex(loop, 0), SU_RESULT_GENERIC_FAILURE);
  su_model_statistics_t counts{};
  EXPECT_EQ(SUModelGetStatistics(model, &counts), SU_RESULT_GENERIC_FAILURE);
  EXPECT_EQ(SUModelRelease(&model), SU_RESULT_GENERIC_FAILURE);
  // A failed release must leave the caller's handle alone, or the model could not be released by
  // the next call.
  EXPECT_NE(model.ptr, nullptr);
  EXPECT_EQ(SUModelRelease(&model), SU_RESULT_OK);
}

// Uses no fixture, so that the first call really happens with no session open. Counts belong to
// the process and include earlier tests, hence the reset before anything is counted.
TEST(TestingHooks, CallsAreCountedFailedOnesAndThoseOutsideASessionIncluded) {
  su_testing_clear_failures();
  su_testing_reset_call_counts();
  su_material_t material{};
  EXPECT_EQ(SUMaterialCreate(&material), SU_RESULT_GENERIC_FAILURE);
  SUInitialize();
  EXPECT_EQ(SUMaterialCreate(nullptr), SU_RESULT_NULL_OUTPUT);
  EXPECT_EQ(SUMaterialCreate(&material), SU_RESULT_OK);
  SUTerminate();
  // The three are the call without a session, the one with a null output and the one that
  // succeeded. Calls are thus counted whatever their result.
  EXPECT_EQ(su_testing_call_count("SUMaterialCreate"), 3u);
  EXPECT_EQ(su_testing_call_count("SUInitialize"), 1u);
  EXPECT_EQ(su_testing_call_count("SUTerminate"), 1u);
  EXPECT_EQ(su_testing_call_count("SUGroupCreate"), 0u);
  // An unknown name or null reads as 0 calls and is not an error.
  EXPECT_EQ(su_testing_call_count("no such operation"), 0u);
  EXPECT_EQ(su_testing_call_count(nullptr), 0u);
  su_testing_reset_call_counts();
  EXPECT_EQ(su_testing_call_count("SUMaterialCreate"), 0u);
}

TEST(TestingHooks, LiveModelsCountUntilReleasedEvenPastTheSession) {
  su_testing_clear_failures();
  // Models left by earlier tests may still be counted, so the checks compare with this number and
  // not with zero.
  const std::size_t before = su_testing_live_model_count();
  SUInitialize();
  su_model_t kept{}, released{};
  ASSERT_EQ(SUModelCreate(&kept), SU_RESULT_OK);
  ASSERT_EQ(SUModelCreate(&released), SU_RESULT_OK);
  EXPECT_EQ(su_testing_live_model_count(), before + 2);
  ASSERT_EQ(SUModelRelease(&released), SU_RESULT_OK);
  EXPECT_EQ(su_testing_live_model_count(), before + 1);
  // The second release of the same handle is refused and must not lower the count again, or it
  // would hide the model that is still kept.
  EXPECT_EQ(SUModelRelease(&released), SU_RESULT_INVALID_HANDLE);
  EXPECT_EQ(su_testing_live_model_count(), before + 1);
  // One model is deliberately kept past the end of the session. It stays in the count for the rest
  // of the process, so tests that run later need their own baseline too.
  SUTerminate();
  EXPECT_EQ(su_testing_live_model_count(), before + 1) << "a model never released stays counted";
}

}  // namespace

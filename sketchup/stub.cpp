// Placeholder bodies so that code written against the headers links; every
// operation fails until the model is in.
#include "sketchup/model_api.h"
#include "sketchup/model_stats.h"
#include "sketchup/testing.h"

extern "C" {
// Defines the model API and the test hooks with bodies that keep no state and read no argument.
// Operations that return su_result_t answer SU_RESULT_GENERIC_FAILURE, the rest do nothing or
// answer false or 0, so the order of calls makes no difference. sketchup/testing_hooks.cpp defines
// the same su_testing functions with C linkage, so a program links one set or the other, not both.
void SUInitialize(void) {}
void SUTerminate(void) {}
// The out handle is left as the caller had it, here and in the other create and get calls, so a
// caller must check the result before it uses the handle.
su_result_t SUModelCreate(su_model_t*) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUModelRelease(su_model_t*) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUModelGetEntities(su_model_t, su_entities_t*) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUModelSaveToFile(su_model_t, const char*) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUGroupCreate(su_group_t*) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUGroupSetName(su_group_t, const char*) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUEntitiesAddGroup(su_entities_t, su_group_t) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUGroupGetEntities(su_group_t, su_entities_t*) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUGeometryInputCreate(su_geometry_input_t*) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUGeometryInputSetVertices(su_geometry_input_t, size_t, const su_point3d_t[]) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SULoopInputCreate(su_loop_input_t*) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SULoopInputAddVertexIndex(su_loop_input_t, size_t) { return SU_RESULT_GENERIC_FAILURE; }
// Neither the loop handle nor the face index is written, so the caller's loop variable stays as it
// was.
su_result_t SUGeometryInputAddFace(su_geometry_input_t, su_loop_input_t*, size_t*) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUGeometryInputFaceSetFrontMaterial(su_geometry_input_t, size_t, const su_material_input_t*) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUGeometryInputFaceSetBackMaterial(su_geometry_input_t, size_t, const su_material_input_t*) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUEntitiesFill(su_entities_t, su_geometry_input_t, bool) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUMaterialCreate(su_material_t*) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUMaterialSetName(su_material_t, const char*) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUMaterialSetColor(su_material_t, const su_color_t*) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUMaterialSetOpacity(su_material_t, double) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUMaterialSetUseOpacity(su_material_t, bool) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUTextureCreateFromFile(su_texture_t*, const char*, double, double) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUTextureCreateFromImageData(su_texture_t*, size_t, size_t, size_t, const unsigned char[]) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUMaterialSetTexture(su_material_t, su_texture_t) { return SU_RESULT_GENERIC_FAILURE; }
su_result_t SUModelGetStatistics(su_model_t, su_model_statistics_t*) { return SU_RESULT_GENERIC_FAILURE; }
// Nothing is armed, and even arguments that testing.h calls invalid get the generic failure rather
// than SU_RESULT_INVALID_ARGUMENT.
su_result_t su_testing_fail_nth_call(const char*, size_t, su_result_t) { return SU_RESULT_GENERIC_FAILURE; }
void su_testing_clear_failures(void) {}
size_t su_testing_call_count(const char*) { return 0; }
void su_testing_reset_call_counts(void) {}
// Stays false after SUInitialize too, as no session is kept.
bool su_testing_is_initialized(void) { return false; }
// Agrees with SUModelCreate above, which never makes a model.
size_t su_testing_live_model_count(void) { return 0; }
}

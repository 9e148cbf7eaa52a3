#pragma once
// What every C operation of the model API runs inside: the list of the
// operations, the session they work in, and `guarded`, which counts the call,
// applies a failure that a test armed (testing.h), checks for a session and
// turns every exception into a result code.

#include <array>
#include <cstddef>
#include <optional>

#include "sketchup/model_api.h"
#include "sketchup/session.hpp"

namespace sketchup {

// Every operation with a name that testing.h accepts, in declaration order.
#define SKETCHUP_OPERATIONS(X)                                                                              \
  X(SUInitialize) X(SUTerminate) X(SUModelCreate) X(SUModelRelease) X(SUModelGetEntities)                  \
  X(SUModelSaveToFile) X(SUModelSaveToFileWithOptions) X(SUGroupCreate) X(SUGroupSetName)                  \
  X(SUEntitiesAddGroup) X(SUGroupGetEntities) X(SUGeometryInputCreate) X(SUGeometryInputRelease)         \
  X(SUGeometryInputSetVertices) X(SULoopInputCreate) X(SULoopInputAddVertexIndex) X(SULoopInputEdgeSetSoft)  \
  X(SULoopInputEdgeSetSmooth) X(SUGeometryInputAddFace) X(SUGeometryInputFaceAddInnerLoop)                  \
  X(SUGeometryInputAddEdge) X(SUGeometryInputEdgeSetSoft) X(SUGeometryInputEdgeSetSmooth)                  \
  X(SUGeometryInputFaceSetFrontMaterial) X(SUGeometryInputFaceSetBackMaterial) X(SUEntitiesFill)           \
  X(SUEntitiesFillWithReport)                                                                             \
  X(SUMaterialCreate) X(SUMaterialSetName) X(SUMaterialSetColor) X(SUMaterialSetOpacity)                   \
  X(SUMaterialSetUseOpacity) X(SUTextureCreateFromFile) X(SUTextureCreateFromImageData)                    \
  X(SUTextureCreateFromOpenFile) X(SUMaterialSetTexture) X(SUModelGetStatistics) X(SUModelGetFaceCounts)

enum class operation : std::size_t {
#define SKETCHUP_ENUM(name) name,
  SKETCHUP_OPERATIONS(SKETCHUP_ENUM)
#undef SKETCHUP_ENUM
      count
};
inline constexpr std::size_t operation_count = static_cast<std::size_t>(operation::count);

// The session that SUInitialize opened; null while none is. Set by
// SUInitialize and SUTerminate only.
inline session* current_session = nullptr;

// The test hooks' state (testing.h): every call is counted, and a call that
// a test armed fails with the result it chose. Process-wide, outliving
// sessions; read inline by every call, so that the hooks cost a call nothing.
struct armed_failure {
  std::size_t calls_left = 0;  // 0: not armed
  su_result_t result = SU_RESULT_OK;
};
struct testing_state {
  std::array<std::size_t, operation_count> calls{};
  std::array<armed_failure, operation_count> failures{};
  bool any_armed = false;  // spares every call a look at `failures`
  std::size_t live_models = 0;
};
inline testing_state testing_hooks;

inline void count_call(operation op) noexcept { ++testing_hooks.calls[static_cast<std::size_t>(op)]; }

inline std::optional<su_result_t> injected_failure(operation op) noexcept {
  if (!testing_hooks.any_armed) return std::nullopt;
  armed_failure& armed = testing_hooks.failures[static_cast<std::size_t>(op)];
  if (armed.calls_left == 0 || --armed.calls_left != 0) return std::nullopt;
  return armed.result;
}

template <class Body>
su_result_t guarded(operation op, Body&& body) noexcept {
  count_call(op);
  if (const auto failure = injected_failure(op)) return *failure;
  if (current_session == nullptr) return SU_RESULT_GENERIC_FAILURE;
  try {
    return body(*current_session);
  } catch (...) {
    return SU_RESULT_GENERIC_FAILURE;
  }
}

template <class Handle>
su_result_t check_output(const Handle* out) noexcept {
  if (out == nullptr) return SU_RESULT_NULL_OUTPUT;
  if (out->ptr != nullptr) return SU_RESULT_OUTPUT_NOT_EMPTY;
  return SU_RESULT_OK;
}

// Registers a new object's handle and stores it in the object; forgets it
// again if what follows fails before commit().
class handle_guard {
 public:
  handle_guard(registry& handles, kind what, void* object, void*& slot)
      : handles_(handles), handle_(handles.add(what, object)) {
    slot = handle_;
  }
  ~handle_guard() {
    if (handle_ != nullptr) handles_.remove(handle_);
  }
  handle_guard(const handle_guard&) = delete;
  handle_guard& operator=(const handle_guard&) = delete;
  void commit() noexcept { handle_ = nullptr; }

 private:
  registry& handles_;
  void* handle_;
};

}  // namespace sketchup

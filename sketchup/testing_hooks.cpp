// The test hooks of testing.h: every call of the model API is counted, and a
// test can make the n-th call of an operation fail. Their state is
// process-wide and outlives sessions.

#include <algorithm>
#include <array>
#include <string_view>

#include "sketchup/operations.hpp"
#include "sketchup/testing.h"

namespace sketchup {

namespace {

constexpr std::array<std::string_view, operation_count> operation_names = {
#define SKETCHUP_NAME(name) #name,
    SKETCHUP_OPERATIONS(SKETCHUP_NAME)
#undef SKETCHUP_NAME
};

std::optional<operation> operation_named(const char* name) {
  if (name == nullptr) return std::nullopt;
  const auto found = std::find(operation_names.begin(), operation_names.end(), std::string_view(name));
  if (found == operation_names.end()) return std::nullopt;
  return static_cast<operation>(found - operation_names.begin());
}

}  // namespace

}  // namespace sketchup

using namespace sketchup;

extern "C" {

su_result_t su_testing_fail_nth_call(const char* operation_name, size_t n, su_result_t result) {
  const auto op = operation_named(operation_name);
  if (!op || *op == operation::SUInitialize || *op == operation::SUTerminate || n == 0 || result == SU_RESULT_OK) {
    return SU_RESULT_INVALID_ARGUMENT;
  }
  testing_hooks.failures[static_cast<std::size_t>(*op)] = {n, result};
  testing_hooks.any_armed = true;
  return SU_RESULT_OK;
}

void su_testing_clear_failures(void) {
  testing_hooks.failures = {};
  testing_hooks.any_armed = false;
}

size_t su_testing_call_count(const char* operation_name) {
  const auto op = operation_named(operation_name);
  return op ? testing_hooks.calls[static_cast<std::size_t>(*op)] : 0;
}

void su_testing_reset_call_counts(void) { testing_hooks.calls = {}; }

bool su_testing_is_initialized(void) { return current_session != nullptr; }

size_t su_testing_live_model_count(void) { return testing_hooks.live_models; }

}  // extern "C"

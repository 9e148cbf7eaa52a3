#pragma once
// Calling the model API from the conversion: every result that must be 0 is
// tested, and any other value becomes the conversion's failure, with a
// sentence that says what could not be done.

#include <stdexcept>
#include <string>
#include <string_view>

#include "sketchup/model_api.h"

namespace convert {

// A failure of the conversion: its text is what the user is told.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a result code means, in a few words.
const char* DescribeResult(su_result_t result);

// Throws ConversionError("<what> failed: <meaning of result>") unless result is 0.
inline void RequireOk(su_result_t result, const char* what) {
  if (result != SU_RESULT_OK) throw ConversionError(std::string(what) + " failed: " + DescribeResult(result));
}

// The same for "<action> '<name>'", a text made only when there is a failure
// to tell: these calls come once or more for every group.
inline void RequireOk(su_result_t result, const char* action, std::string_view name) {
  if (result != SU_RESULT_OK) {
    throw ConversionError(std::string(action) + " '" + std::string(name) + "' failed: " + DescribeResult(result));
  }
}

}  // namespace convert

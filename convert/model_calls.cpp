/*
 * Puts the model API's result codes into the short phrases that end the conversion's error
 * messages.
 */
#include "convert/model_calls.hpp"

namespace convert {

const char* DescribeResult(su_result_t result) {
  switch (result) {
    case SU_RESULT_OK: return "no error";
    case SU_RESULT_NULL_OUTPUT: return "no place for the result";
    case SU_RESULT_OUTPUT_NOT_EMPTY: return "the result's place was not empty";
    case SU_RESULT_INVALID_HANDLE: return "an object that does not exist";
    case SU_RESULT_INVALID_ARGUMENT: return "a value it cannot take";
    case SU_RESULT_OUT_OF_RANGE: return "a value out of range";
    case SU_RESULT_FILE_ERROR: return "the file cannot be read or written";
    case SU_RESULT_GENERIC_FAILURE: return "out of memory or another failure";
  }
  // A value outside the listed codes leaves the switch and ends here, so callers can append the
  // text without a null test.
  return "an unknown error";
}

}  // namespace convert

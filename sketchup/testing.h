#ifndef ORVANE_SKETCHUP_TESTING_H
#define ORVANE_SKETCHUP_TESTING_H
/* Hooks for tests: make chosen calls fail, and look at how the API was used.
 * The state here belongs to the process, not to a session: it holds across
 * SUInitialize and SUTerminate, so a test can arm a failure before the code
 * under test starts the API. Operations are named as declared, for example
 * "SUMaterialSetTexture" or "SUModelGetStatistics". */

#include <stdbool.h>
#include <stddef.h>

#include "sketchup/model_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the nth call (1 for the next one) of the named operation, counted
 * from this call, answer `result` without doing anything else; later calls
 * work again. Arming an operation again replaces its earlier arming; several
 * operations can be armed at once. An unknown name, an operation without a
 * result (SUInitialize, SUTerminate), n of 0, or SU_RESULT_OK as the result
 * give SU_RESULT_INVALID_ARGUMENT and arm nothing. */
su_result_t su_testing_fail_nth_call(const char* operation, size_t n, su_result_t result);
/* Disarms every armed failure. */
void su_testing_clear_failures(void);

/* How many times the named operation has been called since the process
 * started or since su_testing_reset_call_counts, failed calls included; 0 for
 * an unknown name. */
size_t su_testing_call_count(const char* operation);
void su_testing_reset_call_counts(void);

/* Whether a session is open (SUInitialize called more often than
 * SUTerminate). */
bool su_testing_is_initialized(void);

/* Models created by SUModelCreate and not yet given to SUModelRelease, over
 * the whole process: a model that SUTerminate frees still counts, so a test
 * can tell that the code under test forgot to release it. */
size_t su_testing_live_model_count(void);

#ifdef __cplusplus
}
#endif

#endif

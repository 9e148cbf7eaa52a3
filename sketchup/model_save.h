#ifndef ORVANE_SKETCHUP_MODEL_SAVE_H
#define ORVANE_SKETCHUP_MODEL_SAVE_H
/* Saving with progress, a way to stop, and the system's reason for a failed
 * write: an extension of our own. The host's model API saves in one call that
 * cannot be watched or stopped. */

#include <stddef.h>

#include "sketchup/model_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The formats that SUModelSaveToFile writes, chosen by the path's extension:
 * how many there are, and each one's extension (".glb") and what it is
 * ("glTF 2.0, binary, images embedded"); null past the last. */
size_t SUModelSaveFormatCount(void);
const char* SUModelSaveFormatExtension(size_t index);
const char* SUModelSaveFormatDescription(size_t index);

/* Called during a save with how far it has come (0 to 100). Returning
 * nonzero stops the save. It must not throw, nor call the model API. */
typedef int (*su_save_progress_t)(void* context, double percent);

typedef struct su_save_options_t {
  su_save_progress_t progress; /* null: no reports */
  void* context;               /* handed to progress */
  /* Out: nonzero when progress stopped the save. */
  int cancelled;
  /* Out: the errno of the write, flush, rename or creation that failed
   * (ENOSPC, EACCES, EROFS, EFBIG, ...); 0 when the failure was none of those. */
  int system_error;
} su_save_options_t;

/* As SUModelSaveToFile, calling options->progress (when set) at least every
 * 100,000 faces prepared and every 64 MiB written. A save that progress
 * stops, or that fails, leaves no file and an existing one untouched; a
 * stopped save returns SU_RESULT_GENERIC_FAILURE with cancelled set. The
 * file replacing an existing one keeps that one's permission bits. A null
 * options is a plain SUModelSaveToFile. */
su_result_t SUModelSaveToFileWithOptions(su_model_t model, const char* path, su_save_options_t* options);

#ifdef __cplusplus
}
#endif

#endif

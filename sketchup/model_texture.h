#ifndef ORVANE_SKETCHUP_MODEL_TEXTURE_H
#define ORVANE_SKETCHUP_MODEL_TEXTURE_H
/* Textures from a file that the caller has opened: an extension of our own.
 * The host's SUTextureCreateFromFile opens the path it is given, so that a
 * caller who checked the file it found (a regular file, inside the folder it
 * may read from) cannot be sure that the file then read is the one checked:
 * a link or a name may change in between. Here the model opens nothing: it
 * reads the caller's open file, through the caller. */

#include <stddef.h>

#include "sketchup/model_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads up to `size` bytes from `offset` of the caller's file into `buffer`:
 * returns how many it read, 0 at the file's end, -1 when reading failed
 * (with errno set). It must not throw, nor call the model API. */
typedef long long (*su_file_read_t)(void* context, unsigned long long offset, void* buffer, size_t size);

/* An image file may go on this many bytes after the end of its image (where
 * its format says the image ends: a PNG's IEND chunk, a JPEG's end-of-image
 * marker, ...) and still be read as a texture. What follows the image is
 * never read beyond that, nor kept, nor saved. */
#define SU_IMAGE_FILE_SLACK 1048576

/* Why a file gave no texture. */
typedef enum su_image_file_problem_t {
  SU_IMAGE_FILE_NO_PROBLEM = 0,
  SU_IMAGE_FILE_NOT_AN_IMAGE,     /* no image of a format the model reads, or one it cannot decode */
  SU_IMAGE_FILE_READ_FAILED,      /* a read failed, or memory ran out: system_error says which */
  SU_IMAGE_FILE_PAST_ITS_IMAGE,   /* more than SU_IMAGE_FILE_SLACK bytes follow the image: image_size */
  SU_IMAGE_FILE_TOO_LARGE         /* more pixels than a texture takes (see SUTextureCreateFromFile) */
} su_image_file_problem_t;

typedef struct su_image_file_t {
  su_file_read_t read;
  void* context; /* handed to read */
  /* The file's size in bytes, as the caller found it when it opened the file. */
  unsigned long long size;
  /* What tells the file's contents from another's: its device and file
   * number, with the size and the modification time (in nanoseconds). A
   * file of the same four that the session has read already is not read
   * again, and its textures share one image. All zero: read every time. */
  unsigned long long device, file_number;
  long long modified_ns;
  /* Out: why the call failed; for SU_IMAGE_FILE_READ_FAILED, the errno of
   * the read (ENOMEM when memory ran out); for SU_IMAGE_FILE_PAST_ITS_IMAGE,
   * the image's length, the bytes from the file's start where its format
   * says it ends. */
  su_image_file_problem_t problem;
  int system_error;
  unsigned long long image_size;
} su_image_file_t;

/* Creates a texture from the caller's open file, as SUTextureCreateFromFile
 * does from a path: the same formats, limits and results (an image too
 * large gives SU_RESULT_OUT_OF_RANGE; no image, a failed read or a file far
 * longer than its image SU_RESULT_FILE_ERROR; memory running out
 * SU_RESULT_GENERIC_FAILURE), with file->problem saying why. `path` is not
 * opened: it is kept as where the file was found, which the saved model
 * names. The file is read through file->read, no further than its image
 * extends (see SU_IMAGE_FILE_SLACK). A null file or file->read gives
 * SU_RESULT_INVALID_ARGUMENT. */
su_result_t SUTextureCreateFromOpenFile(su_texture_t* texture, const char* path, su_image_file_t* file,
                                        double s_scale, double t_scale);

#ifdef __cplusplus
}
#endif

#endif

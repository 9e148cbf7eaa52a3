#ifndef ORVANE_SKETCHUP_MODEL_LIMITS_H
#define ORVANE_SKETCHUP_MODEL_LIMITS_H
/* What our model holds, so that a caller can keep out what it cannot: an
 * extension of our own to the host's model API. */

/* Coordinates of points (in inches) and of texture pairs stay within
 * -SU_MAX_COORDINATE to SU_MAX_COORDINATE: a double then still resolves the
 * 0.001 inch tolerance, and every saver can hold the values (floats in glTF).
 * SUGeometryInputSetVertices and the face material calls refuse others, and
 * values that are not numbers, with SU_RESULT_OUT_OF_RANGE. */
#define SU_MAX_COORDINATE 1e12

/* How far, in inches, a corner may stray from the line or plane of its face
 * and still count as on it: the modelling application's own tolerance,
 * which SUEntitiesFill judges faces by (see SU_SKIPPED_FACE_REASONS). */
#define SU_ON_TOLERANCE 0.001

#endif

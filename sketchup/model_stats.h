#ifndef ORVANE_SKETCHUP_MODEL_STATS_H
#define ORVANE_SKETCHUP_MODEL_STATS_H
/* Counts of what a model holds, for the command-line tool to report. */

#include <stddef.h>

#include "sketchup/model_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Faces that SUEntitiesFill left out, by reason. A face counts once, under
 * the first reason that applies in the order: too few vertices, vertex out
 * of range, repeated vertex, collinear, not planar. */
typedef struct su_skipped_faces_t {
  size_t too_few_vertices;    /* fewer than three corners */
  size_t repeated_vertex;     /* a vertex index twice, or two corners at one point */
  size_t vertex_out_of_range; /* a vertex index outside the input's vertex list */
  size_t collinear;           /* all corners within 0.001 inch of one line */
  size_t not_planar;          /* a corner farther than 0.001 inch from the face's plane;
                                 splitting faces into triangles avoids it */
} su_skipped_faces_t;

typedef struct su_model_statistics_t {
  size_t groups;    /* groups inside the model, at every depth */
  size_t faces;     /* faces in the model's entities and its groups' */
  size_t edges;     /* edges of those faces; one edge for each pair of points
                       joined within one entities, however many faces share it */
  size_t materials; /* materials created in the session */
  size_t textures;  /* of those materials, the ones with a texture */
  su_skipped_faces_t skipped_faces; /* over the model's entities and its groups' */
} su_model_statistics_t;

/* Fills *statistics; a null address gives SU_RESULT_NULL_OUTPUT. */
su_result_t SUModelGetStatistics(su_model_t model, su_model_statistics_t* statistics);

#ifdef __cplusplus
}
#endif

#endif

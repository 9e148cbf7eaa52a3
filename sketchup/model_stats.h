#ifndef ORVANE_SKETCHUP_MODEL_STATS_H
#define ORVANE_SKETCHUP_MODEL_STATS_H
/* Counts of what a model holds, for the command-line tool to report. */

#include <stddef.h>

#include "sketchup/model_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Why SUEntitiesFill leaves a face out: the one list, X(name, what it tells
 * a user: what such faces have), in the order they are written. A face
 * counts once, under the first reason that applies in the order: too few
 * vertices, vertex out of range, repeated vertex, hole outside, collinear,
 * not planar.
 *   too_few_vertices     fewer than three corners in a loop
 *   repeated_vertex      a vertex index twice, or two corners at one point
 *   vertex_out_of_range  a vertex index outside the input's vertex list
 *   collinear            all corners within 0.001 inch of one line
 *   not_planar           a corner farther than 0.001 inch from the face's
 *                        plane; splitting faces into triangles avoids it
 *   hole_outside         an inner loop with a corner outside the outer loop */
#define SU_SKIPPED_FACE_REASONS(X)                                      \
  X(too_few_vertices, "fewer than three corners")                      \
  X(repeated_vertex, "two corners at the same point")                  \
  X(vertex_out_of_range, "a vertex index outside the face's points")   \
  X(collinear, "all their corners on one line")                        \
  X(not_planar, "corners off their plane")                             \
  X(hole_outside, "a hole outside the face")

/* Faces that SUEntitiesFill left out, a count for each reason. */
typedef struct su_skipped_faces_t {
#define SU_SKIPPED_FACE_FIELD(name, text) size_t name;
  SU_SKIPPED_FACE_REASONS(SU_SKIPPED_FACE_FIELD)
#undef SU_SKIPPED_FACE_FIELD
} su_skipped_faces_t;

typedef struct su_model_statistics_t {
  size_t groups;    /* groups inside the model, at every depth */
  size_t faces;     /* faces in the model's entities and its groups' */
  size_t edges;     /* edges of those faces and loose edges: one for each pair
                       of points joined within one entities, however many
                       faces and loose edges share it */
  size_t soft_edges;   /* of those edges, the soft ones */
  size_t smooth_edges; /* and the smooth ones */
  size_t loose_edges;  /* edges that no face has */
  size_t materials; /* materials created in the session */
  size_t textures;  /* of those materials, the ones with a texture */
  su_skipped_faces_t skipped_faces; /* over the model's entities and its groups' */
  size_t skipped_edges; /* loose edges left out: both ends at one point, or a
                           vertex index outside the vertex list */
} su_model_statistics_t;

/* What one fill left out, for a caller that tells its user which of its
 * faces were lost: per reason, how many faces, and the index of the first
 * (as SUGeometryInputAddFace returned it; SIZE_MAX for a reason that left
 * none out); and the loose edges left out, with the first one's index (as
 * SUGeometryInputAddEdge returned it). */
typedef struct su_fill_report_t {
  su_skipped_faces_t skipped;
  su_skipped_faces_t first_skipped;
  size_t skipped_edges;
  size_t first_skipped_edge;
} su_fill_report_t;

/* SUEntitiesFill, and what it left out in *report; a null report gives
 * SU_RESULT_NULL_OUTPUT and fills nothing. */
su_result_t SUEntitiesFillWithReport(su_entities_t entities, su_geometry_input_t input, bool weld_vertices,
                                     su_fill_report_t* report);

/* Fills *statistics; a null address gives SU_RESULT_NULL_OUTPUT. Counting
 * the edges takes a pass over every face; SUModelGetFaceCounts does without. */
su_result_t SUModelGetStatistics(su_model_t model, su_model_statistics_t* statistics);

/* The faces in the model and those left out, as SUModelGetStatistics counts
 * them, without counting edges. A null address gives SU_RESULT_NULL_OUTPUT. */
su_result_t SUModelGetFaceCounts(su_model_t model, size_t* faces, su_skipped_faces_t* skipped_faces);

#ifdef __cplusplus
}
#endif

#endif

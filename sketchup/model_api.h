#ifndef ORVANE_SKETCHUP_MODEL_API_H
#define ORVANE_SKETCHUP_MODEL_API_H
/*
 * The model API that the importer builds its result through: a model of
 * nested named groups, faces with materials and textures, saved to a file.
 *
 * Conventions shared by every operation:
 * - Each operation answers with a result code and never crashes or throws:
 *   arguments are checked first, and an operation that fails changes nothing.
 * - A handle is a small struct wrapping an opaque pointer; {0} means none.
 *   Handles are checked against the live objects of the session, so a stale
 *   or foreign handle gives SU_RESULT_INVALID_HANDLE, never undefined
 *   behaviour.
 * - An operation that fills a handle ("out" handle) wants the address of a
 *   zeroed handle: a null address gives SU_RESULT_NULL_OUTPUT, a non-zero
 *   handle SU_RESULT_OUTPUT_NOT_EMPTY.
 * - Every operation except SUInitialize and SUTerminate answers
 *   SU_RESULT_GENERIC_FAILURE while the API is not initialised.
 * - Models and geometry inputs are released by the caller. Everything else
 *   created in a session (groups, loops, materials, textures) belongs to the
 *   session: groups inside a model go with SUModelRelease, the rest at
 *   SUTerminate, as do inputs not released.
 * - Names and paths are narrow, null-terminated text, taken as UTF-8;
 *   savers write bytes that are not valid UTF-8 as U+FFFD.
 * - Lengths are in inches. Not safe for concurrent use: one thread at a time.
 */

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum su_result_t {
  SU_RESULT_OK = 0,
  SU_RESULT_NULL_OUTPUT,         /* the address given for an output is null */
  SU_RESULT_OUTPUT_NOT_EMPTY,    /* the output handle given is not zero */
  SU_RESULT_INVALID_HANDLE,      /* zero, stale, or a live object of another kind */
  SU_RESULT_INVALID_ARGUMENT,    /* a null input, or a value the operation cannot take */
  SU_RESULT_OUT_OF_RANGE,        /* a number outside the values allowed */
  SU_RESULT_FILE_ERROR,          /* a file that cannot be read, decoded or written */
  SU_RESULT_GENERIC_FAILURE      /* not initialised, out of memory, or another failure */
} su_result_t;

typedef struct su_model_t { void* ptr; } su_model_t;
typedef struct su_entities_t { void* ptr; } su_entities_t;
typedef struct su_group_t { void* ptr; } su_group_t;
typedef struct su_geometry_input_t { void* ptr; } su_geometry_input_t;
typedef struct su_loop_input_t { void* ptr; } su_loop_input_t;
typedef struct su_material_t { void* ptr; } su_material_t;
typedef struct su_texture_t { void* ptr; } su_texture_t;

/* A point in inches. */
typedef struct su_point3d_t { double x, y, z; } su_point3d_t;

typedef struct su_color_t { unsigned char red, green, blue, alpha; } su_color_t;

/* The material of one side of a face, with texture coordinates for up to four
 * of its corners: pair k, (uv_coords[k][0], uv_coords[k][1]), belongs to the
 * corner whose vertex is vertex_indices[k], a position in the geometry
 * input's vertex list. A {0} material leaves the side without material. */
typedef struct su_material_input_t {
  size_t num_uv_coords; /* 0 to 4 */
  double uv_coords[4][2];
  size_t vertex_indices[4];
  su_material_t material;
} su_material_input_t;

/* Starts a session. Calls nest: the session lasts until as many SUTerminate
 * calls as SUInitialize calls have been made. */
void SUInitialize(void);
/* Ends one SUInitialize; the last one frees everything the session made,
 * models not released included. Without a session, does nothing. */
void SUTerminate(void);

/* Creates an empty model. */
su_result_t SUModelCreate(su_model_t* model);
/* Frees the model, its entities and the groups inside it, and zeroes *model.
 * A null address gives SU_RESULT_NULL_OUTPUT. */
su_result_t SUModelRelease(su_model_t* model);
/* The model's top-level entities; the same handle on every call. */
su_result_t SUModelGetEntities(su_model_t model, su_entities_t* entities);
/* Saves the model in the format that the path's extension names, compared
 * without regard to case (sketchup/model_save.h lists the formats).
 * Any other extension gives SU_RESULT_INVALID_ARGUMENT, and a model too big
 * for the format (a GLB past 4 GiB) SU_RESULT_OUT_OF_RANGE. The file is written
 * under a temporary name in the same folder and renamed over the path only
 * when complete: a failed save (SU_RESULT_FILE_ERROR, or
 * SU_RESULT_GENERIC_FAILURE when memory runs out) leaves no partial file and
 * leaves an existing file at the path untouched. */
su_result_t SUModelSaveToFile(su_model_t model, const char* path);

/* Creates a group, not yet inside any entities, with an empty name. */
su_result_t SUGroupCreate(su_group_t* group);
/* Sets the group's name; a null name gives SU_RESULT_INVALID_ARGUMENT. */
su_result_t SUGroupSetName(su_group_t group, const char* name);
/* Puts the group into the entities. A group lives in one entities only:
 * adding it a second time, or into its own entities or those of a group
 * inside it, gives SU_RESULT_INVALID_ARGUMENT. */
su_result_t SUEntitiesAddGroup(su_entities_t entities, su_group_t group);
/* The group's own entities; the same handle on every call. */
su_result_t SUGroupGetEntities(su_group_t group, su_entities_t* entities);

/* Creates an empty geometry input: a vertex list and faces on it. */
su_result_t SUGeometryInputCreate(su_geometry_input_t* input);
/* Frees the input and zeroes *input; faces filled from it stay in their
 * entities. A null address gives SU_RESULT_NULL_OUTPUT. An importer
 * releases each input once it is filled: a session of many groups then
 * keeps no input per group. */
su_result_t SUGeometryInputRelease(su_geometry_input_t* input);
/* Replaces the input's vertex list. count 0 with null points empties it;
 * null points with a non-zero count, or a coordinate that is not finite,
 * give SU_RESULT_INVALID_ARGUMENT; a coordinate beyond +-1e12 inches (where
 * a double no longer resolves the 0.001 inch tolerance), or more than
 * 2^32 - 2 points, SU_RESULT_OUT_OF_RANGE. */
su_result_t SUGeometryInputSetVertices(su_geometry_input_t input, size_t count, const su_point3d_t points[]);

/* Creates an empty loop: the corners of a face, as vertex indices. */
su_result_t SULoopInputCreate(su_loop_input_t* loop);
/* Appends a corner. Any index is taken: SUEntitiesFill judges the face. */
su_result_t SULoopInputAddVertexIndex(su_loop_input_t loop, size_t vertex_index);
/* Mark edge edge_index of the loop soft (not drawn) or smooth (shaded
 * across, so that the faces on both sides look like one curved surface),
 * or take the mark away. Edge k runs from the loop's corner k to corner
 * k + 1, the last corner's to the first; an index not below the loop's
 * corner count gives SU_RESULT_OUT_OF_RANGE. */
su_result_t SULoopInputEdgeSetSoft(su_loop_input_t loop, size_t edge_index, bool soft);
su_result_t SULoopInputEdgeSetSmooth(su_loop_input_t loop, size_t edge_index, bool smooth);

/* Adds a face whose outer loop is *outer_loop, and stores its index (0, 1,
 * 2, ... in the order added) in *face_index. The input takes the loop over
 * and zeroes *outer_loop; the loop's handle is no longer valid. The face is
 * judged only when the input is filled into entities. A null face_index
 * gives SU_RESULT_NULL_OUTPUT, a null outer_loop SU_RESULT_INVALID_ARGUMENT. */
su_result_t SUGeometryInputAddFace(su_geometry_input_t input, su_loop_input_t* outer_loop, size_t* face_index);
/* Adds a hole to face face_index: *loop becomes one of its inner loops, in
 * the order added. The input takes the loop over and zeroes *loop, as
 * SUGeometryInputAddFace does. A face index not yet returned gives
 * SU_RESULT_OUT_OF_RANGE, a null loop SU_RESULT_INVALID_ARGUMENT. The face is
 * judged with all its loops when the input is filled. */
su_result_t SUGeometryInputFaceAddInnerLoop(su_geometry_input_t input, size_t face_index, su_loop_input_t* loop);
/* Adds a loose edge from vertex0_index to vertex1_index of the input's vertex
 * list, and stores its index (0, 1, 2, ... in the order added) in
 * *edge_index; a null edge_index gives SU_RESULT_NULL_OUTPUT. Any index is
 * taken: SUEntitiesFill judges the edge. */
su_result_t SUGeometryInputAddEdge(su_geometry_input_t input, size_t vertex0_index, size_t vertex1_index,
                                   size_t* edge_index);
/* Mark a loose edge soft or smooth (see SULoopInputEdgeSetSoft), or take the
 * mark away; an edge index not yet returned gives SU_RESULT_OUT_OF_RANGE. */
su_result_t SUGeometryInputEdgeSetSoft(su_geometry_input_t input, size_t edge_index, bool soft);
su_result_t SUGeometryInputEdgeSetSmooth(su_geometry_input_t input, size_t edge_index, bool smooth);
/* Set the material and texture coordinates of a face's front or back side.
 * A face index not yet returned gives SU_RESULT_OUT_OF_RANGE, as do
 * num_uv_coords above 4 and a coordinate beyond +-1e12. A vertex index that
 * is not a corner of the face, two pairs for one corner, or a coordinate
 * that is not finite give SU_RESULT_INVALID_ARGUMENT; a non-zero material
 * that is not live gives SU_RESULT_INVALID_HANDLE; a null material_input
 * SU_RESULT_INVALID_ARGUMENT. Setting a side again replaces what it had. */
su_result_t SUGeometryInputFaceSetFrontMaterial(su_geometry_input_t input, size_t face_index,
                                                const su_material_input_t* material_input);
su_result_t SUGeometryInputFaceSetBackMaterial(su_geometry_input_t input, size_t face_index,
                                               const su_material_input_t* material_input);

/* Makes the input's faces and loose edges in the entities. A face that
 * cannot be made is left out and counted by reason (see model_stats.h), and
 * the call still succeeds. The rules apply to all the loops of a face
 * together: fewer than three corners in a loop; a vertex index outside the
 * vertex list; a point repeated (the same vertex index twice, or two corners
 * at the same point, in one loop or across its loops); an inner loop with a
 * corner outside the outer loop (by the even-odd crossing rule, in the
 * projection that drops the largest component of the outer loop's Newell
 * vector); the outer loop's corners all on one line (within 0.001 inch); a
 * corner farther than 0.001 inch from the plane through the mean of all the
 * face's corners with the outer loop's normal. A loose edge whose two ends
 * are at one point, or that names a vertex outside the list, is left out and
 * counted. Points at the same position are one vertex of the entities
 * whether or not weld_vertices is set, and an edge is a pair of them: a
 * loose edge that a face also has is that face's edge, and an edge is soft,
 * or smooth, when any loop or loose edge that makes it says so. The input
 * stays usable and unchanged. */
su_result_t SUEntitiesFill(su_entities_t entities, su_geometry_input_t input, bool weld_vertices);

/* Creates a material: empty name, opaque white, opacity 1, use-opacity off,
 * no texture. Materials belong to the session, not to a model: the .json
 * saver lists every material of the session in creation order, the glTF
 * savers only those that faces of the model use. */
su_result_t SUMaterialCreate(su_material_t* material);
/* A null name gives SU_RESULT_INVALID_ARGUMENT. */
su_result_t SUMaterialSetName(su_material_t material, const char* name);
/* A null colour gives SU_RESULT_INVALID_ARGUMENT. */
su_result_t SUMaterialSetColor(su_material_t material, const su_color_t* color);
/* Opacity from 0 (clear) to 1 (opaque); outside that, or not a number, gives
 * SU_RESULT_OUT_OF_RANGE. It shows only while use-opacity is on. */
su_result_t SUMaterialSetOpacity(su_material_t material, double opacity);
su_result_t SUMaterialSetUseOpacity(su_material_t material, bool use_opacity);

/* Creates a texture from an image file, decoded to check it: a file that
 * is not a regular file, or cannot be opened or decoded, gives
 * SU_RESULT_FILE_ERROR; an image of more than 16,384 pixels a side or 100
 * million pixels in all gives SU_RESULT_OUT_OF_RANGE (told from its header,
 * before it is decoded). The file is read only as far as its image extends
 * by its format (a PNG to its IEND chunk, a JPEG to its end-of-image
 * marker, ...; PSD, HDR and PIC files whole), and a file that goes on for
 * more than a megabyte after its image (SU_IMAGE_FILE_SLACK in
 * model_texture.h) gives SU_RESULT_FILE_ERROR; what follows an image is
 * never kept. s_scale and t_scale are the size in inches of one
 * repeat of the image across and down, used where faces give no texture
 * coordinates; not finite or not above 0 gives SU_RESULT_OUT_OF_RANGE. The
 * image is kept in memory: the file may change or go away afterwards. A file
 * that the session has read already is not read again. */
su_result_t SUTextureCreateFromFile(su_texture_t* texture, const char* path, double s_scale, double t_scale);
/* Creates a texture from pixels: rows from the top, each pixel red, green,
 * blue (24 bits per pixel) or red, green, blue, alpha (32), no padding. A
 * zero size, or more than 65535 pixels across or down, gives
 * SU_RESULT_OUT_OF_RANGE; other bit depths, or null pixels,
 * SU_RESULT_INVALID_ARGUMENT. The pixels are copied. One repeat spans one
 * inch. */
su_result_t SUTextureCreateFromImageData(su_texture_t* texture, size_t width, size_t height, size_t bits_per_pixel,
                                         const unsigned char pixel_data[]);
/* Gives the texture to the material, replacing any texture it had. A texture
 * belongs to one material: setting it on another gives
 * SU_RESULT_INVALID_ARGUMENT. */
su_result_t SUMaterialSetTexture(su_material_t material, su_texture_t texture);

#ifdef __cplusplus
}
#endif

#endif

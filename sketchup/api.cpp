// The C operations of model_api.h, model_stats.h and model_save.h over the
// in-memory model, each inside `guarded` (operations.hpp). The handle
// registry is in registry.cpp, the test hooks of testing.h in
// testing_hooks.cpp.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sketchup/edges.hpp"
#include "sketchup/geometry.hpp"
#include "sketchup/image.hpp"
#include "sketchup/model_api.h"
#include "sketchup/model_limits.h"
#include "sketchup/model_save.h"
#include "sketchup/model_stats.h"
#include "sketchup/model_texture.h"
#include "sketchup/savers.hpp"
#include "sketchup/operations.hpp"
#include "sketchup/session.hpp"

namespace sketchup {

namespace {

// The session of SUInitialize, counted: SUTerminate closes it at the last.
std::unique_ptr<session> current;
// Calls of SUInitialize not yet matched by SUTerminate. `current` holds a session exactly while
// this is above zero; a failed start is not counted.
std::size_t open_count = 0;

// Inputs up to this many faces and points are copied into the session's
// shared block when filled (see fill_part); bigger ones are shared as they
// are, without a copy.
constexpr std::size_t small_fill_limit = 4096;

// The entities of a model or of a group: one look-up for both.
template <class Owner>
su_result_t get_contents(operation op, const void* owner, su_entities_t* entities_out) noexcept {
  // The handle is judged before the output pointer, so a call with both wrong reports the handle.
  return guarded(op, [&](session& s) {
    const auto* target = s.handles.find<Owner>(owner);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    if (const su_result_t r = check_output(entities_out); r != SU_RESULT_OK) return r;
    // This handle was registered when the owner was created, so asking again gives the same one
    // and creates nothing.
    entities_out->ptr = target->contents.handle;
    return SU_RESULT_OK;
  });
}

bool is_finite(double value) noexcept { return std::isfinite(value); }

// Coordinates, of points and of texture pairs, stay within this (see
// model_limits.h).
constexpr double max_coordinate = SU_MAX_COORDINATE;
// The limits themselves pass. NaN fails both comparisons and would look merely out of range, so
// callers that tell the two apart ask is_finite as well.
bool within_range(double value) noexcept { return value >= -max_coordinate && value <= max_coordinate; }

// Serves both sides of a face. There are three ways through: no texture pairs, the same pairs as
// the last call gave for the other side, or new pairs that are checked one by one. The input is
// written after the checks, so a refused call leaves it as it was.
su_result_t set_face_material(operation op, side_t side, su_geometry_input_t input, std::size_t face_index,
                              const su_material_input_t* material_input) {
  return guarded(op, [&](session& s) {
    auto* in = s.handles.find<geometry_input>(input.ptr);
    if (in == nullptr) return SU_RESULT_INVALID_HANDLE;
    if (material_input == nullptr) return SU_RESULT_INVALID_ARGUMENT;
    if (face_index >= in->block->face_count()) return SU_RESULT_OUT_OF_RANGE;
    // Checked before the count is used as the bound for indexing the pair arrays below.
    if (material_input->num_uv_coords > 4) return SU_RESULT_OUT_OF_RANGE;
    std::uint32_t material_ref = 0;
    if (material_input->material.ptr != nullptr) {
      const auto* chosen = s.handles.find<material>(material_input->material.ptr);
      if (chosen == nullptr) return SU_RESULT_INVALID_HANDLE;
      // Zero is kept for no material, which a null handle asks for, so ids are stored one higher:
      // the first material has id 0 and is stored as 1.
      material_ref = chosen->id + 1;
    }
    // Without pairs the record of the last call must be forgotten. Otherwise a later call for the
    // other side could match the record and copy pairs that this side no longer has.
    if (material_input->num_uv_coords == 0) {
      static const uv_pairs_t no_pairs;
      in->writable().set_side(face_index, side, material_ref, no_pairs);
      s.last_given.input = nullptr;
      return SU_RESULT_OK;
    }
    // The two sides may differ in material and still share their pairs, so the material is passed
    // along even when the pairs are taken over.
    if (s.last_given.same_pairs(input.ptr, face_index, side, *material_input)) {
      // The other side's pairs, checked and stored by the last call.
      in->writable().set_side_as_other(face_index, side, material_ref);
      s.last_given.side = side;
      return SU_RESULT_OK;
    }
    // This is the outer loop: pairs can name its corners, not those of a hole.
    const auto loop = in->block->face(face_index);
    uv_pairs_t pairs;
    pairs.count = static_cast<std::uint32_t>(material_input->num_uv_coords);
    for (std::uint32_t k = 0; k < pairs.count; ++k) {
      const std::size_t vertex = material_input->vertex_indices[k];
      // A loop stores this value for an index too large to hold. Let through, it would match such
      // a corner as if it were a real vertex.
      if (vertex >= unrepresentable_index) return SU_RESULT_INVALID_ARGUMENT;
      // Importers give the pairs in loop order, so corner k is tried first.
      std::size_t corner = k;
      // With the loop 7, 3, 9 and pairs for vertices 3 and 9, neither is at its own position k, so
      // the search finds corners 1 and 2. Trying corner k first also matters when a loop repeats a
      // vertex: for 5, 6, 5 given in order, the third pair gets corner 2, where a search would
      // stop at corner 0.
      if (k >= loop.size() || loop[k] != vertex) {
        corner = static_cast<std::size_t>(std::find(loop.begin(), loop.end(), vertex) - loop.begin());
        if (corner == loop.size()) return SU_RESULT_INVALID_ARGUMENT;
      }
      // What is stored is the position in the loop, not the vertex index.
      pairs.corners[k] = static_cast<index_t>(corner);
      // Two pairs for one corner would contradict each other. With at most four pairs this takes
      // no more than six comparisons.
      for (std::uint32_t j = 0; j < k; ++j) {
        if (pairs.corners[j] == pairs.corners[k]) return SU_RESULT_INVALID_ARGUMENT;
      }
      const double u = material_input->uv_coords[k][0], v = material_input->uv_coords[k][1];
      // One test passes what is finite and in range; the rest is told apart.
      if (!(std::abs(u) <= max_coordinate && std::abs(v) <= max_coordinate)) {
        // NaN makes the comparisons above false and so lands here too, together with the
        // infinities. A finite value that is merely too large gets the other code.
        if (!is_finite(u) || !is_finite(v)) return SU_RESULT_INVALID_ARGUMENT;
        return SU_RESULT_OUT_OF_RANGE;
      }
      pairs.uv[k] = {u, v};
    }
    in->writable().set_side(face_index, side, material_ref, pairs);
    // Recorded after set_side has stored the pairs, so the record describes pairs that the input
    // really holds, and the next call may copy them unchecked.
    side_given_t& given = s.last_given;
    given.input = input.ptr;
    given.face = face_index;
    given.side = side;
    given.count = pairs.count;
    // Whole arrays: a fixed-size copy is a few moves, and only `count` of
    // them are ever compared.
    std::memcpy(given.uv, material_input->uv_coords, sizeof given.uv);
    std::memcpy(given.vertex_indices, material_input->vertex_indices, sizeof given.vertex_indices);
    return SU_RESULT_OK;
  });
}

// Adds to `out` rather than setting it, so the caller starts from zeros. It calls itself for each
// child, so groups count at every depth: a model holding A, which holds B, has two groups.
void add_statistics(const entities& contents, su_model_statistics_t& out, bool with_edges) {
  out.faces += face_count(contents);
  // Counting edges is separate work that SUModelGetFaceCounts does without.
  if (with_edges) {
    const edge_totals& edges = count_edges(contents);
    out.edges += edges.edges;
    out.soft_edges += edges.soft;
    out.smooth_edges += edges.smooth;
    out.loose_edges += edges.loose;
  }
  // The record is made by the first fill that leaves out a face; null means none was left out
  // here.
  if (contents.skipped != nullptr) out.skipped_faces += *contents.skipped;
  out.skipped_edges += contents.skipped_edges;
  for (const auto& child : contents.groups) {
    ++out.groups;
    add_statistics(child->contents, out, with_edges);
  }
}

// Shared by the soft and smooth setters, which differ in the mark they pass. `on` false takes the
// mark away again.
su_result_t mark_loop_edge(operation op, su_loop_input_t loop_in, std::size_t edge_index, edge_marks_t marks,
                           bool on) {
  return guarded(op, [&](session& s) {
    auto* loop = s.handles.find<loop_input>(loop_in.ptr);
    if (loop == nullptr) return SU_RESULT_INVALID_HANDLE;
    // The loop must already have grown past this index: with three corners added, edges 0 to 2 can
    // be marked.
    if (edge_index >= loop->size()) return SU_RESULT_OUT_OF_RANGE;
    loop->mark(edge_index, marks, on);
    return SU_RESULT_OK;
  });
}

// Marks an edge added by SUGeometryInputAddEdge, under the index that call gave out. Edges of
// faces are marked on their loop instead, before the loop is handed over.
su_result_t mark_loose_edge(operation op, su_geometry_input_t input, std::size_t edge_index, edge_marks_t marks,
                            bool on) {
  return guarded(op, [&](session& s) {
    auto* target = s.handles.find<geometry_input>(input.ptr);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    if (edge_index >= target->block->edge_count()) return SU_RESULT_OUT_OF_RANGE;
    // The range check reads the block directly; writable() is asked for once a change is certain.
    target->writable().mark_edge(edge_index, marks, on);
    return SU_RESULT_OK;
  });
}

// Judges every face and loose edge of the input and adds at most one part to the entities.
// Defective faces and edges do not fail the call: they are left out, counted and, if a report is
// wanted, reported. The input itself is not changed, so it can be filled again.
su_result_t fill(operation op, su_entities_t entities_in, su_geometry_input_t input, bool /*weld_vertices*/,
                 su_fill_report_t* report) {
  return guarded(op, [&](session& s) {
    auto* destination = s.handles.find<entities>(entities_in.ptr);
    const auto* source = s.handles.find<geometry_input>(input.ptr);
    if (destination == nullptr || source == nullptr) return SU_RESULT_INVALID_HANDLE;
    // SUEntitiesFill passes a null report on purpose, so the operation decides whether null is an
    // error.
    if (op == operation::SUEntitiesFillWithReport && report == nullptr) return SU_RESULT_NULL_OUTPUT;
    su_fill_report_t found{};
// Sets the field of each reason to SIZE_MAX for none, because 0 is the index of a real face.
#define SKETCHUP_NONE_YET(name, text) found.first_skipped.name = SIZE_MAX;
    SU_SKIPPED_FACE_REASONS(SKETCHUP_NONE_YET)
#undef SKETCHUP_NONE_YET
    found.first_skipped_edge = SIZE_MAX;
    const face_block& block = *source->block;
    fill_part part;
    // Stays empty as long as no face has been left out, so the common case allocates no list.
    bulk_vector<std::uint32_t> kept;
    std::size_t face_count = 0, triangle_count = 0;  // of the faces made
    bool all_kept = true;
    part.faces_given = static_cast<std::uint32_t>(block.face_count());
    part.point_count = static_cast<std::uint32_t>(block.points.size());
    skipped_faces_t skipped{};
    // Carried from call to call of shown_material_in_order, which this loop makes in rising face
    // order.
    std::size_t run = 0;
    // Declared outside the loop so that its memory serves all faces with holes.
    std::vector<std::span<const index_t>> holes;
    for (std::size_t f = 0; f < block.face_count(); ++f) {
      const auto loop = block.face(f);
      const face_block::hole_range hole_range = block.holes_of(f);
      face_defect defect;
      if (hole_range.empty()) {
        defect = judge_face(loop, block.points);
      } else {
        holes.clear();
        for (std::size_t h = hole_range.first; h < hole_range.last; ++h) holes.push_back(block.hole(h));
        defect = judge_face(loop, holes, block.points);
      }
      if (defect == face_defect::none) {
        // Before the first defect nothing is listed; the branch for that defect adds the earlier
        // faces afterwards.
        if (!all_kept) kept.push_back(static_cast<std::uint32_t>(f));
        const std::uint32_t shown = block.shown_material_in_order(f, run);
        // The first face kept sets the part's material. Any later face that shows another one
        // turns mixed_materials on, and it stays on: 0, 2, 2 gives material 0, mixed.
        if (face_count == 0) part.shown_material = shown;
        part.mixed_materials = part.mixed_materials || shown != part.shown_material;
        ++face_count;
        // A polygon of n corners splits into n - 2 triangles, so this relies on judge_face
        // refusing loops of fewer than three corners.
        triangle_count += loop.size() - 2;
        // A hole of h corners adds h + 2 triangles: a square with a square hole makes 2 + 6 = 8.
        // These are totalled apart from triangle_count.
        for (const auto& hole : holes) part.hole_triangles += hole.size() + 2;
        // Has to be empty for the next face: one without holes does not refill the list, yet the
        // sum above would read it.
        holes.clear();
        continue;
      }
      holes.clear();
      if (all_kept) {
        // The first face left out: from here on, list the faces kept.
        all_kept = false;
        // At least this face is missing, so one less than all is the most the list can need. If
        // face 2 of 5 is the first defect, the list starts as 0, 1, and faces 3 and 4 follow if
        // they pass.
        kept.reserve(block.face_count() - 1);
        for (std::uint32_t k = 0; k < f; ++k) kept.push_back(k);
      }
      switch (defect) {
// The count is still zero at the first face of a reason, so its index alone is recorded. Faces are
// visited in rising order, which makes it the lowest.
#define SKETCHUP_COUNT(name, text)                         \
  case face_defect::name:                                 \
    if (skipped.name++ == 0) found.first_skipped.name = f; \
    break;
        SU_SKIPPED_FACE_REASONS(SKETCHUP_COUNT)
#undef SKETCHUP_COUNT
        case face_defect::none: break;
      }
    }
    // A part of loose edges whose faces were all left out lists none kept.
    if (!all_kept) {
      // The reservation assumed a single face left out. The list lives as long as the part, so the
      // unused room is given back.
      kept.shrink_to_fit();
      // The triangle count is stored along with the list; a part that keeps all its faces gets
      // neither.
      part.kept = std::make_unique<const fill_part::kept_faces>(fill_part::kept_faces{std::move(kept), triangle_count});
    }
    // Loose edges are judged again whenever they are read (fill_part::edge_made):
    // here they are only counted.
    part.edges_given = static_cast<std::uint32_t>(block.edge_count());
    std::size_t edges_made = 0;
    for (std::size_t e = 0; e < block.edge_count(); ++e) {
      const face_block::loose_edge& edge = block.edge(e);
      // The ends were not checked when the edge was added, so they must be tested here before they
      // index the points.
      if (edge.ends[0] < block.points.size() && edge.ends[1] < block.points.size()) {
        const su_point3d_t& a = block.points[edge.ends[0]];
        const su_point3d_t& b = block.points[edge.ends[1]];
        // Compares positions, not indices: two different points at the same place make no edge
        // either.
        if (!(a.x == b.x && a.y == b.y && a.z == b.z)) {
          ++edges_made;
          continue;
        }
      }
      // Reached by an edge with a missing end as well as by one without length; the lowest index
      // is kept.
      if (found.first_skipped_edge == SIZE_MAX) found.first_skipped_edge = e;
    }
    const bool any_skipped = face_count < block.face_count();
    // Allocated before a part is added. If memory runs out here, the entities have neither the new
    // part nor new counts.
    if (any_skipped && destination->skipped == nullptr) destination->skipped = std::make_unique<skipped_faces_t>();
    // If nothing could be made there is no part, but what was left out is still counted further
    // down.
    if (face_count > 0 || edges_made > 0) {
      // Room is made first, so that the push_back below need not allocate after the shared block
      // has been extended.
      destination->parts.make_room_for_one();
      // All three counts must be within the limit: 10 faces on 4097 points are shared, not copied.
      if (block.face_count() <= small_fill_limit && block.points.size() <= small_fill_limit &&
          block.edge_count() <= small_fill_limit) {
        // Copied into the shared block, which the input then does not hold
        // on to: released, it is reused as it is.
        if (s.small_parts == nullptr || !s.small_parts->can_append(block)) s.small_parts = std::make_shared<face_block>();
        // The three offsets are read before the append, while the sizes still mark where this
        // input will begin: with 10 faces already in the block, its face 0 becomes face 10.
        part.first_face = static_cast<std::uint32_t>(s.small_parts->face_count());
        part.first_point = static_cast<std::uint32_t>(s.small_parts->points.size());
        part.first_edge = static_cast<std::uint32_t>(s.small_parts->edge_count());
        // Copies the whole input, faces left out included, so the indices in `kept` still hold
        // when counted from first_face.
        s.small_parts->append(block);
        // The part shares ownership, so the block outlives its replacement as small_parts once it
        // is full.
        part.block = s.small_parts;
      } else {
        // From here on the input and the part hold the same block. SUGeometryInputRelease sees
        // that from the use count and lets go of the block instead of emptying it.
        part.block = source->block;
      }
      destination->parts.push_back(std::move(part));
      // The edge totals held for these entities do not include the new part, so they are dropped.
      destination->edges_counted = nullptr;
    }
    if (any_skipped) *destination->skipped += skipped;
    // With 5 edges given and 3 made, this adds 2. It runs even when no part was added.
    destination->skipped_edges += block.edge_count() - edges_made;
    if (report != nullptr) {
      // The report is written at the very end, so a call that fails leaves the caller's structure
      // untouched.
      found.skipped = skipped;
      found.skipped_edges = block.edge_count() - edges_made;
      *report = found;
    }
    return SU_RESULT_OK;
  });
}

// The format follows from the path, and a path that matches none is refused before any saving
// begins. `options` is null when the call came from SUModelSaveToFile.
su_result_t save_to_file(operation op, su_model_t model_in, const char* path, su_save_options_t* options) {
  return guarded(op, [&](session& s) {
    const auto* target = s.handles.find<model>(model_in.ptr);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    if (path == nullptr || *path == '\0') return SU_RESULT_INVALID_ARGUMENT;
    const auto format = format_for_path(path);
    if (!format) return SU_RESULT_INVALID_ARGUMENT;
    // Materials belong to the session, not to a model, so the saver is given the session's whole
    // list.
    return save_model(save_input{*target, s.materials}, path, *format, options);
  });
}

// The texture of an image that load_image (or load_image_file) filled, kept
// in the session under a new handle.
su_result_t add_file_texture(session& s, std::unique_ptr<texture> made, su_texture_t* texture_out) {
  // The pattern of the creating operations: make room, register the handle under a guard, store
  // the object, then commit. An exception before the commit lets the guard withdraw the handle, so
  // none is left leading to a destroyed object.
  make_room_for_one(s.textures);
  handle_guard texture_handle(s.handles, kind::texture, made.get(), made->handle);
  // Read before the move below, which leaves `made` null.
  texture_out->ptr = made->handle;
  s.textures.push_back(std::move(made));
  texture_handle.commit();
  return SU_RESULT_OK;
}

su_result_t check_texture_arguments(const su_texture_t* texture_out, const char* path, double s_scale,
                                    double t_scale) {
  if (const su_result_t r = check_output(texture_out); r != SU_RESULT_OK) return r;
  if (path == nullptr) return SU_RESULT_INVALID_ARGUMENT;
  // Written as what must hold and then negated, so NaN is refused along with infinity, zero and
  // negative scales.
  if (!(is_finite(s_scale) && s_scale > 0 && is_finite(t_scale) && t_scale > 0)) return SU_RESULT_OUT_OF_RANGE;
  return SU_RESULT_OK;
}

// The path is set before loading because SUTextureCreateFromFile passes this very field to the
// loader.
std::unique_ptr<texture> new_file_texture(const char* path, double s_scale, double t_scale) {
  auto made = std::make_unique<texture>();
  made->from_file = true;
  made->path = path;
  made->s_scale = s_scale;
  made->t_scale = t_scale;
  return made;
}

// What load_image left in `image`, from a cached image, is overwritten:
// the texture's own fields are set again after it.
void keep_own_fields(texture& image, const char* path, double s_scale, double t_scale) {
  image.path = path;
  image.s_scale = s_scale;
  image.t_scale = t_scale;
}

}  // namespace

}  // namespace sketchup

using namespace sketchup;

extern "C" {

// Calls nest: after two of these, one SUTerminate leaves the session open with all its handles.
void SUInitialize(void) {
  count_call(operation::SUInitialize);
  if (open_count == 0) {
    try {
      current = std::make_unique<session>();
      current_session = current.get();
    } catch (...) {
      return;  // stays closed: every operation reports the failure
    }
  }
  // Reached with a session open, be it new or from an earlier call, so a failed start needs no
  // matching SUTerminate.
  ++open_count;
}

void SUTerminate(void) {
  count_call(operation::SUTerminate);
  // A surplus call does nothing; without this test the unsigned count would wrap around.
  if (open_count == 0) return;
  if (--open_count == 0) {
    // Cleared first, so that current_session does not point at a session being destroyed.
    current_session = nullptr;
    current.reset();
  }
}

su_result_t SUModelCreate(su_model_t* model_out) {
  return guarded(operation::SUModelCreate, [&](session& s) {
    if (const su_result_t r = check_output(model_out); r != SU_RESULT_OK) return r;
    auto made = std::make_unique<model>();
    make_room_for_one(s.models);
    // The model and its entities get a handle each, and both guards must be committed. The
    // registered addresses stay good after the move into the list, since moving a unique_ptr does
    // not move its object.
    handle_guard model_handle(s.handles, kind::model, made.get(), made->handle);
    handle_guard entities_handle(s.handles, kind::entities, &made->contents, made->contents.handle);
    model_out->ptr = made->handle;
    s.models.push_back(std::move(made));
    model_handle.commit();
    entities_handle.commit();
    ++testing_hooks.live_models;
    return SU_RESULT_OK;
  });
}

su_result_t SUModelRelease(su_model_t* model_io) {
  return guarded(operation::SUModelRelease, [&](session& s) {
    if (model_io == nullptr) return SU_RESULT_NULL_OUTPUT;
    auto* target = s.handles.find<model>(model_io->ptr);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    // The contents go first, while the model that holds them still exists. Then the handle is
    // removed, and the erase below destroys the model, so no handle outlives its object.
    s.release_contents(target->contents);
    s.handles.remove(target->handle);
    const auto found = std::find_if(s.models.begin(), s.models.end(), [&](const auto& m) { return m.get() == target; });
    // `found` cannot be the end: SUModelCreate stores each model it registers in this list, and
    // both entries are removed together here.
    s.models.erase(found);
    model_io->ptr = nullptr;
    // The test keeps the counter from dropping below zero.
    if (testing_hooks.live_models > 0) --testing_hooks.live_models;
    return SU_RESULT_OK;
  });
}

su_result_t SUModelGetEntities(su_model_t model_in, su_entities_t* entities_out) {
  return get_contents<model>(operation::SUModelGetEntities, model_in.ptr, entities_out);
}

// This and the two functions below read a fixed table and no session, so they also work before
// SUInitialize.
size_t SUModelSaveFormatCount(void) { return std::size(save_formats); }

const char* SUModelSaveFormatExtension(size_t index) {
  // Null marks an index past the table, so a caller may also walk the formats until it gets null.
  return index < std::size(save_formats) ? save_formats[index].extension : nullptr;
}

const char* SUModelSaveFormatDescription(size_t index) {
  return index < std::size(save_formats) ? save_formats[index].description : nullptr;
}

su_result_t SUModelSaveToFile(su_model_t model_in, const char* path) {
  return save_to_file(operation::SUModelSaveToFile, model_in, path, nullptr);
}

su_result_t SUModelSaveToFileWithOptions(su_model_t model_in, const char* path, su_save_options_t* options) {
  return save_to_file(operation::SUModelSaveToFileWithOptions, model_in, path, options);
}

// A new group is loose: it sits in loose_groups without a parent until SUEntitiesAddGroup places
// it.
su_result_t SUGroupCreate(su_group_t* group_out) {
  return guarded(operation::SUGroupCreate, [&](session& s) {
    if (const su_result_t r = check_output(group_out); r != SU_RESULT_OK) return r;
    make_room_for_one(s.loose_groups);
    group* raw = s.groups.make();
    // Back to the pool unless all of this works.
    struct unmade_t {
      // Declared before the two handle guards and therefore destroyed after them: on failure the
      // handles are withdrawn first, and then the group returns to the pool.
      group_pool& pool;
      group* made;
      ~unmade_t() {
        if (made != nullptr) pool.give_back(made);
      }
    } unmade{s.groups, raw};
    handle_guard group_handle(s.handles, kind::group, raw, raw->handle);
    handle_guard entities_handle(s.handles, kind::entities, &raw->contents, raw->contents.handle);
    // The group remembers its position in the list, so that SUEntitiesAddGroup can take it out
    // without a search.
    raw->loose_index = s.loose_groups.size();
    s.loose_groups.push_back(raw);
    // The list now holds the group, so it must no longer go back to the pool.
    unmade.made = nullptr;
    group_handle.commit();
    entities_handle.commit();
    group_out->ptr = raw->handle;
    return SU_RESULT_OK;
  });
}

su_result_t SUGroupSetName(su_group_t group_in, const char* name) {
  return guarded(operation::SUGroupSetName, [&](session& s) {
    auto* target = s.handles.find<group>(group_in.ptr);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    if (name == nullptr) return SU_RESULT_INVALID_ARGUMENT;
    target->name = name;
    return SU_RESULT_OK;
  });
}

su_result_t SUEntitiesAddGroup(su_entities_t entities_in, su_group_t group_in) {
  return guarded(operation::SUEntitiesAddGroup, [&](session& s) {
    auto* destination = s.handles.find<entities>(entities_in.ptr);
    auto* child = s.handles.find<group>(group_in.ptr);
    if (destination == nullptr || child == nullptr) return SU_RESULT_INVALID_HANDLE;
    // A group has one parent at most, and this test also guarantees that it is still in the loose
    // list, which the removal below depends on.
    if (child->parent != nullptr) return SU_RESULT_INVALID_ARGUMENT;
    // A group may not end up inside itself.
    for (const group* outer = destination->owner_group; outer != nullptr;
         outer = outer->parent == nullptr ? nullptr : outer->parent->owner_group) {
      // If B is inside A, adding A to B's entities starts at B, climbs to A and is refused here.
      // Adding a group to its own entities is caught at the first step. The climb ends at entities
      // that no group owns.
      if (outer == child) return SU_RESULT_INVALID_ARGUMENT;
    }
    // Out of the loose list: the last loose group takes its place.
    if (child->loose_index + 1 != s.loose_groups.size()) {
      // Taking A out of A, B, C moves C into slot 0 and corrects C's remembered position, which
      // leaves C, B. If the group is itself the last one, the pop is enough.
      s.loose_groups[child->loose_index] = s.loose_groups.back();
      s.loose_groups[child->loose_index]->loose_index = child->loose_index;
    }
    s.loose_groups.pop_back();
    destination->groups.push_back(child);
    // Setting the parent ends the loose state; loose_index has no meaning from here on.
    child->parent = destination;
    return SU_RESULT_OK;
  });
}

su_result_t SUGroupGetEntities(su_group_t group_in, su_entities_t* entities_out) {
  return get_contents<group>(operation::SUGroupGetEntities, group_in.ptr, entities_out);
}

// Inputs are pooled: s.inputs owns them all, and spare_inputs lists those not in use. A new one is
// made when no spare is left.
su_result_t SUGeometryInputCreate(su_geometry_input_t* input_out) {
  return guarded(operation::SUGeometryInputCreate, [&](session& s) {
    if (const su_result_t r = check_output(input_out); r != SU_RESULT_OK) return r;
    if (s.spare_inputs.empty()) {
      auto made = std::make_unique<geometry_input>();
      make_room_for_one(s.inputs);
      // The spare list gets room for every input there is, so SUGeometryInputRelease can put one
      // back without allocating.
      if (s.spare_inputs.capacity() < s.inputs.size() + 1) s.spare_inputs.reserve(s.inputs.capacity());
      s.inputs.push_back(std::move(made));
      s.spare_inputs.push_back(s.inputs.back().get());
    }
    // Stays on the spare list until the steps that may throw are done; after a failure it is
    // simply still spare.
    geometry_input* input = s.spare_inputs.back();
    // Null for a new input, and for one whose last block was left to the entities that share it.
    if (input->block == nullptr) input->block = std::make_shared<face_block>();
    // A reused input renews its retired handle; one that has had no handle yet is registered for
    // the first time.
    if (input->retired_handle != nullptr) {
      input->handle = s.handles.renew(input->retired_handle);
      input->retired_handle = nullptr;
    } else {
      handle_guard input_handle(s.handles, kind::geometry_input, input, input->handle);
      input_handle.commit();
    }
    s.spare_inputs.pop_back();
    input_out->ptr = input->handle;
    return SU_RESULT_OK;
  });
}

su_result_t SUGeometryInputRelease(su_geometry_input_t* input_io) {
  return guarded(operation::SUGeometryInputRelease, [&](session& s) {
    if (input_io == nullptr) return SU_RESULT_NULL_OUTPUT;
    auto* target = s.handles.find<geometry_input>(input_io->ptr);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    // The input goes back to the pool, as a loop does: its handle dies; its
    // block is emptied for the next input unless entities share it.
    s.handles.retire(target->handle);
    // Kept so that the next SUGeometryInputCreate can renew it instead of registering another.
    target->retired_handle = target->handle;
    target->handle = nullptr;
    // A count of one means that no part uses the block. Inputs that were copied into the shared
    // block on filling end up here, so their memory is reused.
    if (target->block.use_count() == 1) {
      target->block->clear();
    } else {
      // Gives up this input's share; the parts that hold the block keep it alive and unchanged.
      target->block = nullptr;
    }
    s.spare_inputs.push_back(target);
    input_io->ptr = nullptr;
    return SU_RESULT_OK;
  });
}

// Replaces all points. Faces and edges are not compared with them until the fill, so they may be
// added before or after.
su_result_t SUGeometryInputSetVertices(su_geometry_input_t input, size_t count, const su_point3d_t points[]) {
  return guarded(operation::SUGeometryInputSetVertices, [&](session& s) {
    auto* target = s.handles.find<geometry_input>(input.ptr);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    // A count of zero is allowed with a null array and empties the points.
    if (count != 0 && points == nullptr) return SU_RESULT_INVALID_ARGUMENT;
    if (count > max_points) return SU_RESULT_OUT_OF_RANGE;
    // Only noted during the loop, so that a value that is not finite takes precedence: if point 0
    // is too large and point 5 holds NaN, the answer is SU_RESULT_INVALID_ARGUMENT.
    bool in_range = true;
    for (std::size_t i = 0; i < count; ++i) {
      const su_point3d_t& p = points[i];
      if (!is_finite(p.x) || !is_finite(p.y) || !is_finite(p.z)) return SU_RESULT_INVALID_ARGUMENT;
      in_range = in_range && within_range(p.x) && within_range(p.y) && within_range(p.z);
    }
    if (!in_range) return SU_RESULT_OUT_OF_RANGE;
    // Into the capacity that a reused input has: reserve may throw, and
    // then nothing has changed.
    bulk_vector<su_point3d_t>& kept = target->writable().points;
    kept.reserve(count);
    kept.clear();
    kept.append(points, count);
    return SU_RESULT_OK;
  });
}

// Loops are pooled in the same way as geometry inputs, with their own spare list and renewed
// handles.
su_result_t SULoopInputCreate(su_loop_input_t* loop_out) {
  return guarded(operation::SULoopInputCreate, [&](session& s) {
    if (const su_result_t r = check_output(loop_out); r != SU_RESULT_OK) return r;
    if (s.spare_loops.empty()) {
      auto made = std::make_unique<loop_input>();
      make_room_for_one(s.loops);
      // Keeps the spare list able to hold every loop at once, as for the inputs.
      if (s.spare_loops.capacity() < s.loops.size() + 1) s.spare_loops.reserve(s.loops.capacity());
      s.loops.push_back(std::move(made));
      s.spare_loops.push_back(s.loops.back().get());
    }
    loop_input* loop = s.spare_loops.back();
    if (loop->retired_handle != nullptr) {
      loop->handle = s.handles.renew(loop->retired_handle);
      loop->retired_handle = nullptr;
    } else {
      handle_guard loop_handle(s.handles, kind::loop_input, loop, loop->handle);
      loop_handle.commit();
    }
    s.spare_loops.pop_back();
    loop_out->ptr = loop->handle;
    return SU_RESULT_OK;
  });
}

su_result_t SULoopInputAddVertexIndex(su_loop_input_t loop_in, size_t vertex_index) {
  return guarded(operation::SULoopInputAddVertexIndex, [&](session& s) {
    auto* loop = s.handles.find<loop_input>(loop_in.ptr);
    if (loop == nullptr) return SU_RESULT_INVALID_HANDLE;
    // An index too large for index_t is stored as a marker and the call still succeeds. Such a
    // corner cannot be given a texture pair: set_face_material refuses its index.
    loop->push_back(vertex_index < unrepresentable_index ? static_cast<index_t>(vertex_index) : unrepresentable_index);
    return SU_RESULT_OK;
  });
}

su_result_t SULoopInputEdgeSetSoft(su_loop_input_t loop_in, size_t edge_index, bool soft) {
  return mark_loop_edge(operation::SULoopInputEdgeSetSoft, loop_in, edge_index, soft_mark, soft);
}

su_result_t SULoopInputEdgeSetSmooth(su_loop_input_t loop_in, size_t edge_index, bool smooth) {
  return mark_loop_edge(operation::SULoopInputEdgeSetSmooth, loop_in, edge_index, smooth_mark, smooth);
}

// Takes over the loop on success: it returns to the pool and the caller's handle becomes null. On
// an error code the caller still has the loop and must deal with it.
su_result_t SUGeometryInputAddFace(su_geometry_input_t input, su_loop_input_t* outer_loop, size_t* face_index) {
  return guarded(operation::SUGeometryInputAddFace, [&](session& s) {
    auto* target = s.handles.find<geometry_input>(input.ptr);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    if (outer_loop == nullptr || face_index == nullptr) return SU_RESULT_NULL_OUTPUT;
    auto* loop = s.handles.find<loop_input>(outer_loop->ptr);
    if (loop == nullptr) return SU_RESULT_INVALID_HANDLE;
    // Asked before the block is written, so a face that does not fit changes nothing. Whether its
    // corners name existing points is not asked here.
    if (!target->block->can_add_face(loop->corners().size())) return SU_RESULT_OUT_OF_RANGE;
    *face_index = target->writable().add_face(loop->corners(), loop->marks());
    s.give_back(*loop);
    outer_loop->ptr = nullptr;
    return SU_RESULT_OK;
  });
}

// The face must have been added already, and face_index is the number SUGeometryInputAddFace gave
// out. As there, the loop is used up on success alone.
su_result_t SUGeometryInputFaceAddInnerLoop(su_geometry_input_t input, size_t face_index, su_loop_input_t* loop_io) {
  return guarded(operation::SUGeometryInputFaceAddInnerLoop, [&](session& s) {
    auto* target = s.handles.find<geometry_input>(input.ptr);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    if (loop_io == nullptr) return SU_RESULT_INVALID_ARGUMENT;
    auto* loop = s.handles.find<loop_input>(loop_io->ptr);
    if (loop == nullptr) return SU_RESULT_INVALID_HANDLE;
    if (face_index >= target->block->face_count()) return SU_RESULT_OUT_OF_RANGE;
    if (!target->block->can_add_hole(loop->corners().size())) return SU_RESULT_OUT_OF_RANGE;
    // Stored apart from the outer loop, which is why texture pairs cannot name these corners.
    target->writable().add_hole(face_index, loop->corners(), loop->marks());
    s.give_back(*loop);
    loop_io->ptr = nullptr;
    return SU_RESULT_OK;
  });
}

su_result_t SUGeometryInputAddEdge(su_geometry_input_t input, size_t vertex0_index, size_t vertex1_index,
                                   size_t* edge_index) {
  return guarded(operation::SUGeometryInputAddEdge, [&](session& s) {
    auto* target = s.handles.find<geometry_input>(input.ptr);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    if (edge_index == nullptr) return SU_RESULT_NULL_OUTPUT;
    if (!target->block->can_add_edge()) return SU_RESULT_OUT_OF_RANGE;
    // As for loop corners, an index that does not fit becomes the marker value instead of being
    // cut to a smaller, valid-looking one. The edge is judged when the input is filled.
    const auto index = [](std::size_t vertex) {
      return vertex < unrepresentable_index ? static_cast<index_t>(vertex) : unrepresentable_index;
    };
    *edge_index = target->writable().add_edge(index(vertex0_index), index(vertex1_index));
    return SU_RESULT_OK;
  });
}

su_result_t SUGeometryInputEdgeSetSoft(su_geometry_input_t input, size_t edge_index, bool soft) {
  return mark_loose_edge(operation::SUGeometryInputEdgeSetSoft, input, edge_index, soft_mark, soft);
}

su_result_t SUGeometryInputEdgeSetSmooth(su_geometry_input_t input, size_t edge_index, bool smooth) {
  return mark_loose_edge(operation::SUGeometryInputEdgeSetSmooth, input, edge_index, smooth_mark, smooth);
}

su_result_t SUGeometryInputFaceSetFrontMaterial(su_geometry_input_t input, size_t face_index,
                                                const su_material_input_t* material_input) {
  return set_face_material(operation::SUGeometryInputFaceSetFrontMaterial, front_side, input, face_index,
                           material_input);
}

su_result_t SUGeometryInputFaceSetBackMaterial(su_geometry_input_t input, size_t face_index,
                                               const su_material_input_t* material_input) {
  return set_face_material(operation::SUGeometryInputFaceSetBackMaterial, back_side, input, face_index,
                           material_input);
}

su_result_t SUEntitiesFill(su_entities_t entities_in, su_geometry_input_t input, bool weld_vertices) {
  // With this operation `fill` accepts the null report.
  return fill(operation::SUEntitiesFill, entities_in, input, weld_vertices, nullptr);
}

su_result_t SUEntitiesFillWithReport(su_entities_t entities_in, su_geometry_input_t input, bool weld_vertices,
                                     su_fill_report_t* report) {
  return fill(operation::SUEntitiesFillWithReport, entities_in, input, weld_vertices, report);
}

su_result_t SUMaterialCreate(su_material_t* material_out) {
  return guarded(operation::SUMaterialCreate, [&](session& s) {
    if (const su_result_t r = check_output(material_out); r != SU_RESULT_OK) return r;
    // Keeps the id plus one, as faces store it, within 32 bits.
    if (s.materials.size() >= UINT32_MAX - 1) return SU_RESULT_OUT_OF_RANGE;
    auto made = std::make_unique<material>();
    // The id is the position the material is about to take in s.materials.
    made->id = static_cast<std::uint32_t>(s.materials.size());
    make_room_for_one(s.materials);
    handle_guard material_handle(s.handles, kind::material, made.get(), made->handle);
    material_out->ptr = made->handle;
    s.materials.push_back(std::move(made));
    material_handle.commit();
    return SU_RESULT_OK;
  });
}

su_result_t SUMaterialSetName(su_material_t material_in, const char* name) {
  return guarded(operation::SUMaterialSetName, [&](session& s) {
    auto* target = s.handles.find<material>(material_in.ptr);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    if (name == nullptr) return SU_RESULT_INVALID_ARGUMENT;
    target->name = name;
    return SU_RESULT_OK;
  });
}

su_result_t SUMaterialSetColor(su_material_t material_in, const su_color_t* color) {
  return guarded(operation::SUMaterialSetColor, [&](session& s) {
    auto* target = s.handles.find<material>(material_in.ptr);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    if (color == nullptr) return SU_RESULT_INVALID_ARGUMENT;
    target->color = *color;
    return SU_RESULT_OK;
  });
}

su_result_t SUMaterialSetOpacity(su_material_t material_in, double opacity) {
  return guarded(operation::SUMaterialSetOpacity, [&](session& s) {
    auto* target = s.handles.find<material>(material_in.ptr);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    // Both ends are allowed; the negated form refuses NaN as well.
    if (!(opacity >= 0.0 && opacity <= 1.0)) return SU_RESULT_OUT_OF_RANGE;
    target->opacity = opacity;
    return SU_RESULT_OK;
  });
}

su_result_t SUMaterialSetUseOpacity(su_material_t material_in, bool use_opacity) {
  return guarded(operation::SUMaterialSetUseOpacity, [&](session& s) {
    auto* target = s.handles.find<material>(material_in.ptr);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    // Separate from the value: SUMaterialSetOpacity does not turn this on, and turning it off
    // keeps the opacity that was set.
    target->use_opacity = use_opacity;
    return SU_RESULT_OK;
  });
}

su_result_t SUTextureCreateFromFile(su_texture_t* texture_out, const char* path, double s_scale, double t_scale) {
  return guarded(operation::SUTextureCreateFromFile, [&](session& s) {
    if (const su_result_t r = check_texture_arguments(texture_out, path, s_scale, t_scale); r != SU_RESULT_OK)
      return r;
    auto made = new_file_texture(path, s_scale, t_scale);
    // Three different failures become one code here. SUTextureCreateFromOpenFile tells them apart
    // through its file structure.
    switch (load_image_file(made->path, *made, s.images)) {
      case image_result::loaded: break;
      case image_result::too_large: return SU_RESULT_OUT_OF_RANGE;
      case image_result::not_an_image:
      case image_result::read_failed:
      case image_result::past_its_image: return SU_RESULT_FILE_ERROR;
    }
    keep_own_fields(*made, path, s_scale, t_scale);
    return add_file_texture(s, std::move(made), texture_out);
  });
}

// Loads through the caller's read function instead of opening the path, which is merely recorded
// in the texture. Beyond the result code, the reason for a failed load is left in `file`.
su_result_t SUTextureCreateFromOpenFile(su_texture_t* texture_out, const char* path, su_image_file_t* file,
                                        double s_scale, double t_scale) {
  return guarded(operation::SUTextureCreateFromOpenFile, [&](session& s) {
    if (const su_result_t r = check_texture_arguments(texture_out, path, s_scale, t_scale); r != SU_RESULT_OK)
      return r;
    if (file == nullptr || file->read == nullptr) return SU_RESULT_INVALID_ARGUMENT;
    // Reset before loading, so that the caller does not read the outcome of an earlier call.
    // Argument errors return before this and leave the fields alone.
    file->problem = SU_IMAGE_FILE_NO_PROBLEM;
    file->system_error = 0;
    file->image_size = 0;
    const image_cache::file_key key{file->device, file->file_number, file->size, file->modified_ns};
    // A file with device, number and time all zero has no identity to look up in the cache, so no
    // key is passed. The size alone does not count as one.
    const bool identified = file->device != 0 || file->file_number != 0 || file->modified_ns != 0;
    image_file source{file->read, file->context, file->size, identified ? &key : nullptr};
    try {
      auto made = new_file_texture(path, s_scale, t_scale);
      const image_result loaded = load_image(source, *made, s.images);
      switch (loaded) {
        case image_result::loaded: break;
        case image_result::too_large: file->problem = SU_IMAGE_FILE_TOO_LARGE; return SU_RESULT_OUT_OF_RANGE;
        case image_result::not_an_image: file->problem = SU_IMAGE_FILE_NOT_AN_IMAGE; return SU_RESULT_FILE_ERROR;
        case image_result::read_failed:
          file->problem = SU_IMAGE_FILE_READ_FAILED;
          // The reader's own error code is copied out, as `source` ends with this call.
          file->system_error = source.system_error;
          return SU_RESULT_FILE_ERROR;
        case image_result::past_its_image:
          file->problem = SU_IMAGE_FILE_PAST_ITS_IMAGE;
          file->image_size = source.image_size;
          return SU_RESULT_FILE_ERROR;
      }
      keep_own_fields(*made, path, s_scale, t_scale);
      return add_file_texture(s, std::move(made), texture_out);
    } catch (const std::bad_alloc&) {
      // Running out of memory is reported in the same fields as a failed read, with ENOMEM as the
      // system error, so the caller has one place to look.
      file->problem = SU_IMAGE_FILE_READ_FAILED;
      file->system_error = ENOMEM;
      return SU_RESULT_GENERIC_FAILURE;
    }
  });
}

su_result_t SUTextureCreateFromImageData(su_texture_t* texture_out, size_t width, size_t height,
                                         size_t bits_per_pixel, const unsigned char pixel_data[]) {
  return guarded(operation::SUTextureCreateFromImageData, [&](session& s) {
    if (const su_result_t r = check_output(texture_out); r != SU_RESULT_OK) return r;
    // Bounding both sides first also keeps the later size arithmetic small.
    if (width == 0 || height == 0 || width > 65535 || height > 65535) return SU_RESULT_OUT_OF_RANGE;
    if ((bits_per_pixel != 24 && bits_per_pixel != 32) || pixel_data == nullptr) return SU_RESULT_INVALID_ARGUMENT;
    auto made = std::make_unique<texture>();
    // 24 bits become 3 bytes per pixel and 32 become 4. The pixels are loaded before a handle
    // exists, so a failure here has nothing to undo.
    load_image_pixels(width, height, static_cast<int>(bits_per_pixel / 8), pixel_data, *made);
    make_room_for_one(s.textures);
    handle_guard texture_handle(s.handles, kind::texture, made.get(), made->handle);
    texture_out->ptr = made->handle;
    s.textures.push_back(std::move(made));
    texture_handle.commit();
    return SU_RESULT_OK;
  });
}

su_result_t SUMaterialSetTexture(su_material_t material_in, su_texture_t texture_in) {
  return guarded(operation::SUMaterialSetTexture, [&](session& s) {
    auto* target = s.handles.find<material>(material_in.ptr);
    auto* image = s.handles.find<texture>(texture_in.ptr);
    if (target == nullptr || image == nullptr) return SU_RESULT_INVALID_HANDLE;
    // A texture belongs to one material at most. Setting it again on the same material is allowed
    // and changes nothing.
    if (image->owner != nullptr && image->owner != target) return SU_RESULT_INVALID_ARGUMENT;
    // The texture being replaced loses its owner and may then be given to another material. This
    // must happen before target->image is overwritten.
    if (target->image != nullptr && target->image != image) target->image->owner = nullptr;
    target->image = image;
    image->owner = target;
    return SU_RESULT_OK;
  });
}

su_result_t SUModelGetStatistics(su_model_t model_in, su_model_statistics_t* statistics) {
  return guarded(operation::SUModelGetStatistics, [&](session& s) {
    const auto* target = s.handles.find<model>(model_in.ptr);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    if (statistics == nullptr) return SU_RESULT_NULL_OUTPUT;
    su_model_statistics_t counts{};
    add_statistics(target->contents, counts, true);
    // Counts the materials of the whole session, whether or not this model uses them.
    counts.materials = s.materials.size();
    // Counts materials that have a texture. As a texture has a single owner, none is counted
    // twice; textures not set on a material are left out.
    counts.textures = static_cast<std::size_t>(
        std::count_if(s.materials.begin(), s.materials.end(), [](const auto& m) { return m->image != nullptr; }));
    *statistics = counts;
    return SU_RESULT_OK;
  });
}

su_result_t SUModelGetFaceCounts(su_model_t model_in, size_t* faces, su_skipped_faces_t* skipped_faces) {
  return guarded(operation::SUModelGetFaceCounts, [&](session& s) {
    const auto* target = s.handles.find<model>(model_in.ptr);
    if (target == nullptr) return SU_RESULT_INVALID_HANDLE;
    if (faces == nullptr || skipped_faces == nullptr) return SU_RESULT_NULL_OUTPUT;
    su_model_statistics_t counts{};
    // The same walk as for the full statistics, with the edge count switched off.
    add_statistics(target->contents, counts, false);
    *faces = counts.faces;
    *skipped_faces = counts.skipped_faces;
    return SU_RESULT_OK;
  });
}

}  // extern "C"

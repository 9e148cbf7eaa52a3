#pragma once
// Where a texture lands on a face.
//
// A face side's material input gives (u, v) for 0 to 4 of its corners. Every
// corner of the saved face needs one. Corners with a pair keep it exactly;
// the others take the mapping from the face's plane to texture space that
// the given pairs define, in the plane coordinates (a, b) of face_frame's
// u_axis and v_axis:
//   4 pairs: the projective mapping through all four. When the four corners
//            do not define one (three on a line), or it would send some
//            corner of the face through infinity, the 3-pair rule with the
//            first three.
//   3 pairs: the affine mapping through the three; the 2-pair rule when
//            their corners lie on one line.
//   2 pairs: the similarity (translation, rotation, uniform scale, no
//            mirroring) through both.
//   1 pair:  a translation of the planar projection below.
//   0 pairs: the planar projection u = a / s_scale, v = b / t_scale, the
//            scales being the inches of one repeat of the texture (one inch
//            unless the texture says otherwise). Plane coordinates are taken
//            from the model's origin, so neighbouring faces in one plane
//            line up.

#include <array>
#include <span>

#include "sketchup/geometry.hpp"

namespace sketchup {

using uv_t = std::array<double, 2>;

// Fills uv[k] for every corner k of a face that judge_face accepted.
// `given` pairs name corners below loop.size(), each at most once.
void place_texture(std::span<const index_t> loop, std::span<const su_point3d_t> points, const uv_pairs_t& given,
                   double s_scale, double t_scale, std::span<uv_t> uv);
// The same for a face with holes: `inner` lists the holes' corners one after
// another (indexing `points`), and inner_uv[k] gets what the outer loop's
// mapping gives at inner[k]'s place, so that a texture runs on across the
// holes as it would without them.
void place_texture(std::span<const index_t> loop, std::span<const index_t> inner,
                   std::span<const su_point3d_t> points, const uv_pairs_t& given, double s_scale, double t_scale,
                   std::span<uv_t> uv, std::span<uv_t> inner_uv);

}  // namespace sketchup

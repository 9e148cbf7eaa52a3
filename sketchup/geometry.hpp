#pragma once
// Geometry of one face: whether it can be made, its plane, and the axes that
// texture placement and triangulation work in.

#include <cmath>
#include <span>

#include "sketchup/model.hpp"
#include "sketchup/model_limits.h"

namespace sketchup {

struct vec3 {
  double x = 0, y = 0, z = 0;
};
inline vec3 to_vec3(const su_point3d_t& p) noexcept { return {p.x, p.y, p.z}; }
inline vec3 operator+(vec3 a, vec3 b) noexcept { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) noexcept { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator*(vec3 a, double s) noexcept { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(vec3 a, vec3 b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) noexcept { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(vec3 a) noexcept { return std::sqrt(dot(a, a)); }

// How far, in inches, a point may stray from a line or plane and still count
// as on it: the modelling application's own tolerance.
inline constexpr double on_tolerance = SU_ON_TOLERANCE;

// What keeps a loop from being a face: none, or one of the reasons of
// model_stats.h. `repeated_vertex`: the same vertex index twice, or two
// corners at one point; `collinear`: every corner within on_tolerance of the
// line through the first corner and the corner farthest from it;
// `not_planar`: a corner farther than on_tolerance from the face's plane
// (see face_frame).
enum class face_defect {
  none,
#define SKETCHUP_DEFECT(name, text) name,
  SU_SKIPPED_FACE_REASONS(SKETCHUP_DEFECT)
#undef SKETCHUP_DEFECT
};

// The first defect that keeps the loop from being a face on `points`, in the
// order: too few vertices, vertex out of range, repeated vertex, collinear,
// not planar.
face_defect judge_face(std::span<const index_t> loop, std::span<const su_point3d_t> points);
// The same for a face with holes, whose rules apply to all its loops
// together: too few vertices (in any loop), vertex out of range, repeated
// vertex (across the loops too), hole outside (a hole corner outside the
// outer loop by the even-odd rule, in the projection that drops the largest
// component of the outer loop's Newell vector), collinear (the outer loop),
// not planar (a corner farther than on_tolerance from the plane through the
// mean of all corners with the outer loop's normal).
face_defect judge_face(std::span<const index_t> outer, std::span<const std::span<const index_t>> holes,
                       std::span<const su_point3d_t> points);

// Twice the loop's area vector (Newell's method), from corners taken relative
// to the first one to keep precision far from the origin.
vec3 newell_vector(std::span<const index_t> loop, std::span<const su_point3d_t> points);

// A face's plane, with axes in it. The normal follows the loop's turn (right
// hand), from Newell's method; the plane passes through the corners'
// centroid. u_axis is horizontal where the plane is not (the normal crossed
// with Z), else the X axis, and v_axis = normal x u_axis, so a face lying
// flat and facing up has u along X and v along Y, and an upright face has v
// pointing up.
struct face_frame {
  vec3 centroid;
  vec3 normal;
  vec3 u_axis;
  vec3 v_axis;
};

// The frame of a face that judge_face accepted (three or more corners, not
// all on one line).
face_frame frame_of(std::span<const index_t> loop, std::span<const su_point3d_t> points);
// Its normal alone, which is cheaper.
vec3 normal_of(std::span<const index_t> loop, std::span<const su_point3d_t> points);

}  // namespace sketchup

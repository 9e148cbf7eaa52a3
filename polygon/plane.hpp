#pragma once
// Whether the corners of a face lie on one line or in one plane, within a
// tolerance: the tests that the model applies to every face it is given,
// here so that the conversion can tell beforehand, by the same arithmetic,
// which faces the model would leave out as bent, and split those instead.
//
// A loop is given as `at(k)` for its corners k = 0 .. count - 1, each
// anything with double members x, y and z.

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace polygon {

struct vector3_t {
  double x = 0, y = 0, z = 0;
};
inline vector3_t operator+(vector3_t a, vector3_t b) noexcept { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vector3_t operator-(vector3_t a, vector3_t b) noexcept { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vector3_t operator*(vector3_t a, double s) noexcept { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(vector3_t a, vector3_t b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vector3_t cross(vector3_t a, vector3_t b) noexcept {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(vector3_t a) noexcept { return std::sqrt(dot(a, a)); }
template <class Point>
vector3_t to_vector(const Point& p) noexcept {
  return {p.x, p.y, p.z};
}

// Twice the loop's area vector (Newell's method), from corners taken
// relative to the first one to keep precision far from the origin.
template <class At>
vector3_t newell_about_first(std::size_t count, At&& at) {
  // A quad's sum comes to its diagonals' cross product: the most common
  // face, for a fraction of the work.
  if (count == 4) return cross(to_vector(at(2)) - to_vector(at(0)), to_vector(at(3)) - to_vector(at(1)));
  const vector3_t origin = to_vector(at(0));
  vector3_t sum;
  vector3_t previous = to_vector(at(count - 1)) - origin;
  for (std::size_t k = 0; k < count; ++k) {
    const vector3_t current = to_vector(at(k)) - origin;
    sum = sum + cross(previous, current);
    previous = current;
  }
  return sum;
}

// The loop's size: the largest distance of a corner from the first, squared.
template <class At>
double reach2(std::size_t count, At&& at) {
  const vector3_t origin = to_vector(at(0));
  double most = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const vector3_t d = to_vector(at(k)) - origin;
    most = std::max(most, dot(d, d));
  }
  return most;
}

struct line_fit_t {
  vector3_t origin;
  vector3_t far_point;  // the corner farthest from origin
  vector3_t off_point;  // the corner farthest from the line origin..far_point
  double deviation2;    // the square of that corner's distance from the line
};

// The line through the first corner and the one farthest from it, and how
// far the other corners stray from it.
template <class At>
line_fit_t fit_line(std::size_t count, At&& at) {
  line_fit_t fit{to_vector(at(0)), {}, {}, 0};
  double far_distance2 = 0;
  fit.far_point = fit.origin;
  for (std::size_t k = 0; k < count; ++k) {
    const vector3_t p = to_vector(at(k));
    const vector3_t d = p - fit.origin;
    if (const double d2 = dot(d, d); d2 > far_distance2) {
      far_distance2 = d2;
      fit.far_point = p;
    }
  }
  if (far_distance2 == 0) return fit;
  const vector3_t extent = fit.far_point - fit.origin;
  double most = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const vector3_t p = to_vector(at(k));
    const vector3_t c = cross(p - fit.origin, extent);
    if (const double off2 = dot(c, c); off2 > most) {
      most = off2;
      fit.off_point = p;
    }
  }
  fit.deviation2 = most / far_distance2;
  return fit;
}

// Whether the loop's area alone shows that it is not within `tolerance` of
// a line, sparing the line fit. If every corner is within d of a line, each
// term of Newell's sum is at most 8 R d + 4 d^2 (R the reach), so the area is
// at most n (4 R d + 2 d^2).
inline bool too_wide_for_a_line(const vector3_t& twice_area, std::size_t count, double reach, double tolerance) {
  const double d = tolerance;
  return length(twice_area) / 2 > static_cast<double>(count) * (4 * reach * d + 2 * d * d);
}

// Whether every corner lies within `tolerance` of one line.
template <class At>
bool on_one_line(std::size_t count, At&& at, const vector3_t& twice_area, double reach, double tolerance) {
  if (too_wide_for_a_line(twice_area, count, reach, tolerance)) return false;
  return fit_line(count, at).deviation2 <= tolerance * tolerance;
}

// The loop's unit normal, from Newell's method; a loop whose area cancels
// out (a figure eight) still has a plane: the one through its widest
// triangle.
template <class At>
vector3_t plane_normal(std::size_t count, At&& at, const vector3_t& twice_area, double reach) {
  double size = length(twice_area);
  if (size > 1e-12 * reach * reach) return twice_area * (1 / size);
  const line_fit_t fit = fit_line(count, at);
  vector3_t normal = cross(fit.far_point - fit.origin, fit.off_point - fit.origin);
  size = length(normal);
  return size > 0 ? normal * (1 / size) : vector3_t{0, 0, 1};
}

// Whether every one of `count` points at(k) lies within `tolerance` of the
// plane through their mean with the unit normal `normal`.
template <class At>
bool within_plane(std::size_t count, At&& at, const vector3_t& normal, double tolerance) {
  vector3_t centroid;
  for (std::size_t k = 0; k < count; ++k) centroid = centroid + to_vector(at(k));
  centroid = centroid * (1.0 / static_cast<double>(count));
  for (std::size_t k = 0; k < count; ++k) {
    if (std::abs(dot(to_vector(at(k)) - centroid, normal)) > tolerance) return false;
  }
  return true;
}

}  // namespace polygon

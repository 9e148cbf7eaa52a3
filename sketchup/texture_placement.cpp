/*
 * Gives the corners of a face their texture coordinates from the few pairs the caller supplied.
 * place_texture projects the corners onto the face's plane, fits a uv_mapping to the outer loop's
 * pairs, evaluates it at outer and inner corners, and finally writes the supplied pairs back over
 * the result. The mapping tries the richest fit that the number of pairs allows and falls back to
 * simpler ones: projective for four, affine for three, similarity for two, translation for one or
 * none.
 */
#include "sketchup/texture_placement.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

namespace sketchup {

namespace {

struct plane_point {
  double a, b;
};

// The mapping in a form that evaluates any plane point.
class uv_mapping {
 public:
  uv_mapping(std::span<const plane_point> corners, const uv_pairs_t& given, double s_scale, double t_scale)
      : corners_(corners), given_(given), s_scale_(s_scale), t_scale_(t_scale) {
    // A fit that returns false may have left origin_ and h_ changed, so each later fit sets again
    // all it needs. Four pairs that allow no projective mapping go on with the first three, and
    // three in a line with the first two.
    if (given.count < 4 || !fit_projective()) {
      const std::uint32_t count = std::min<std::uint32_t>(given.count, 3);
      if (count < 3 || !fit_affine()) {
        if (count < 2 || !fit_similarity()) fit_translation(count);
      }
    }
  }

  // Reads only origin_, h_ and projective_, never the corners or pairs; place_texture relies on
  // this when it fits to a temporary uv_pairs_t that is gone by the time of this call.
  [[nodiscard]] uv_t at(const plane_point& p) const {
    const double x = p.a - origin_.a, y = p.b - origin_.b;
    const double w = projective_ ? h_[6] * x + h_[7] * y + 1 : 1;
    return {(h_[0] * x + h_[1] * y + h_[2]) / w, (h_[3] * x + h_[4] * y + h_[5]) / w};
  }

 private:
  [[nodiscard]] const plane_point& given_point(std::uint32_t k) const { return corners_[given_.corners[k]]; }

  // With s_scale 4 and one pair giving u = 0.5 at a = 10, a corner at a = 12 gets 2 / 4 + 0.5 = 1.
  // A count of 2 or 3 arrives here when the first two given corners coincide; the pairs are then
  // ignored and origin_ goes back to zero.
  void fit_translation(std::uint32_t count) {
    origin_ = {0, 0};
    h_ = {1 / s_scale_, 0, 0, 0, 1 / t_scale_, 0, 0, 0};
    if (count == 1) {
      origin_ = given_point(0);
      h_[2] = given_.uv[0][0];
      h_[5] = given_.uv[0][1];
    }
  }

  bool fit_similarity() {
    origin_ = given_point(0);
    const std::complex<double> w1(given_point(1).a - origin_.a, given_point(1).b - origin_.b);
    if (std::abs(w1) == 0) return false;
    const std::complex<double> z0(given_.uv[0][0], given_.uv[0][1]);
    const std::complex<double> z1(given_.uv[1][0], given_.uv[1][1]);
    // The complex quotient holds turn and scale in one: a step of 2 along a that should move v by
    // 1 gives c = 0.5i, so h_[3] is 0.5 and h_[1] is -0.5.
    const std::complex<double> c = (z1 - z0) / w1;
    // z = z0 + c w, written out as a real 2 x 2 matrix.
    h_ = {c.real(), -c.imag(), z0.real(), c.imag(), c.real(), z0.imag(), 0, 0};
    return true;
  }

  bool fit_affine() {
    origin_ = given_point(0);
    const double x1 = given_point(1).a - origin_.a, y1 = given_point(1).b - origin_.b;
    const double x2 = given_point(2).a - origin_.a, y2 = given_point(2).b - origin_.b;
    const double det = x1 * y2 - x2 * y1;
    // Compares the sine of the angle between the two edges with 1e-9, so the size of the face does
    // not matter; the negated form also turns down NaN and coincident corners.
    if (!(std::abs(det) > 1e-9 * std::hypot(x1, y1) * std::hypot(x2, y2))) return false;
    for (int c = 0; c < 2; ++c) {
      const double d1 = given_.uv[1][c] - given_.uv[0][c], d2 = given_.uv[2][c] - given_.uv[0][c];
      h_[3 * c + 0] = (d1 * y2 - d2 * y1) / det;
      h_[3 * c + 1] = (x1 * d2 - x2 * d1) / det;
      h_[3 * c + 2] = given_.uv[0][c];
    }
    h_[6] = h_[7] = 0;
    return true;
  }

  bool fit_projective() {
    // Solve for h0..h7 in u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1), and v
    // likewise with h3..h5, with (x, y) scaled to about unit size so that
    // the pivots mean something.
    origin_ = given_point(0);
    double extent = 0;
    for (std::uint32_t k = 1; k < 4; ++k) {
      extent = std::max({extent, std::abs(given_point(k).a - origin_.a), std::abs(given_point(k).b - origin_.b)});
    }
    if (extent == 0) return false;
    const double unit = 1 / extent;
    double m[8][9] = {};
    for (std::uint32_t k = 0; k < 4; ++k) {
      const double x = (given_point(k).a - origin_.a) * unit, y = (given_point(k).b - origin_.b) * unit;
      const double u = given_.uv[k][0], v = given_.uv[k][1];
      double* row_u = m[2 * k];
      double* row_v = m[2 * k + 1];
      // Multiplying the quotient for u by its denominator makes it linear: h0 x + h1 y + h2 - x u
      // h6 - y u h7 = u.
      row_u[0] = x, row_u[1] = y, row_u[2] = 1, row_u[6] = -x * u, row_u[7] = -y * u, row_u[8] = u;
      row_v[3] = x, row_v[4] = y, row_v[5] = 1, row_v[6] = -x * v, row_v[7] = -y * v, row_v[8] = v;
    }
    for (int col = 0; col < 8; ++col) {
      int pivot = col;
      for (int row = col + 1; row < 8; ++row) {
        if (std::abs(m[row][col]) > std::abs(m[pivot][col])) pivot = row;
      }
      if (!(std::abs(m[pivot][col]) > 1e-10)) return false;
      if (pivot != col) std::swap(m[pivot], m[col]);
      for (int row = 0; row < 8; ++row) {
        if (row == col) continue;
        const double factor = m[row][col] / m[col][col];
        for (int c = col; c < 9; ++c) m[row][c] -= factor * m[col][c];
      }
    }
    for (int k = 0; k < 8; ++k) h_[k] = m[k][8] / m[k][k];
    // The system was solved for x * unit and y * unit, so their coefficients take the factor in;
    // h_[2] and h_[5] are constants and stay.
    for (int k : {0, 1, 3, 4, 6, 7}) h_[k] *= unit;
    projective_ = true;
    // Every corner of the face must sit on the same side of the line that
    // the mapping sends to infinity.
    double smallest = INFINITY, largest = -INFINITY;
    for (const plane_point& p : corners_) {
      const double w = h_[6] * (p.a - origin_.a) + h_[7] * (p.b - origin_.b) + 1;
      smallest = std::min(smallest, w);
      largest = std::max(largest, w);
    }
    // The origin corner has w = 1, so another corner at w = -0.2 gives smallest -0.2 and largest
    // 1, and the fit is refused.
    if (!(smallest > 1e-9) && !(largest < -1e-9)) {
      projective_ = false;
      return false;
    }
    return true;
  }

  std::span<const plane_point> corners_;
  const uv_pairs_t& given_;
  double s_scale_, t_scale_;
  plane_point origin_{0, 0};
  std::array<double, 8> h_{};
  bool projective_ = false;
};

}  // namespace

void place_texture(std::span<const index_t> loop, std::span<const su_point3d_t> points, const uv_pairs_t& given,
                   double s_scale, double t_scale, std::span<uv_t> uv) {
  place_texture(loop, {}, points, given, s_scale, t_scale, uv, {});
}

void place_texture(std::span<const index_t> loop, std::span<const index_t> inner,
                   std::span<const su_point3d_t> points, const uv_pairs_t& given, double s_scale, double t_scale,
                   std::span<uv_t> uv, std::span<uv_t> inner_uv) {
  const std::size_t n = loop.size();
  if (given.count >= n && inner.empty()) {
    for (std::uint32_t k = 0; k < given.count; ++k) uv[given.corners[k]] = given.uv[k];
    return;
  }
  const face_frame frame = frame_of(loop, points);
  // The outer loop's corners, which the mapping is fitted to, then the
  // inner ones, which only take its values.
  const std::size_t all = n + inner.size();
  plane_point inline_corners[loop_input::inline_capacity];
  std::vector<plane_point> many_corners;
  std::span<plane_point> corners;
  if (all <= loop_input::inline_capacity) {
    corners = std::span<plane_point>(inline_corners, all);
  } else {
    many_corners.resize(all);
    corners = many_corners;
  }
  for (std::size_t k = 0; k < all; ++k) {
    const vec3 p = to_vec3(points[k < n ? loop[k] : inner[k - n]]);
    corners[k] = {dot(p, frame.u_axis), dot(p, frame.v_axis)};
  }
  const auto value = [&](std::size_t k) -> uv_t& { return k < n ? uv[k] : inner_uv[k - n]; };
  const uv_mapping mapping(corners.first(n), given, s_scale, t_scale);
  bool finite = true;
  for (std::size_t k = 0; k < all; ++k) {
    value(k) = mapping.at(corners[k]);
    finite = finite && std::isfinite(value(k)[0]) && std::isfinite(value(k)[1]);
  }
  if (!finite) {
    // Pairs far apart on a tiny face can overflow; the planar projection
    // cannot.
    const uv_mapping planar(corners.first(n), uv_pairs_t{}, s_scale, t_scale);
    for (std::size_t k = 0; k < all; ++k) value(k) = planar.at(corners[k]);
  }
  // A fit meets the supplied pairs only up to rounding, and a fallback may miss them, so those
  // corners get their exact values last.
  for (std::uint32_t k = 0; k < given.count; ++k) uv[given.corners[k]] = given.uv[k];
}

}  // namespace sketchup

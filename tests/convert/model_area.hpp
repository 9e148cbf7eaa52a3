#pragma once
// The area that a saved model's faces cover, from its JSON form: each face's
// outer loop less its holes, in square inches, over every group.

#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

namespace convert_test {

// Half the length of the loop's Newell vector: its area, for a plane loop.
inline double loop_area(const nlohmann::json& loop) {
  std::array<double, 3> n = {0, 0, 0};
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const auto& p = loop[k];
    const auto& q = loop[(k + 1) % loop.size()];
    const double px = p[0], py = p[1], pz = p[2], qx = q[0], qy = q[1], qz = q[2];
    n[0] += (py - qy) * (pz + qz);
    n[1] += (pz - qz) * (px + qx);
    n[2] += (px - qx) * (py + qy);
  }
  return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
}

inline double entities_area(const nlohmann::json& entities) {
  double area = 0;
  for (const auto& face : entities.at("faces")) {
    area += loop_area(face.at("vertices"));
    if (face.contains("holes"))
      for (const auto& hole : face.at("holes")) area -= loop_area(hole);
  }
  for (const auto& group : entities.at("groups")) area += entities_area(group.at("entities"));
  return area;
}

inline double model_area(const nlohmann::json& model) { return entities_area(model.at("entities")); }

}  // namespace convert_test

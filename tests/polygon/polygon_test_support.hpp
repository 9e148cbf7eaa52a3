#pragma once
// What the polygon tests share: loops in the plane of their projection, and
// one face of an OBJ file read as its corners.

#include <cstdint>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "polygon/loops.hpp"

namespace polygon_test {

using polygon::point2_t;
using polygon::point3_t;

// Twice the signed area of loop `loop` of `coords` seen along `dropped`.
inline double twice_area(std::span<const point3_t> coords, std::span<const std::uint32_t> loop, int dropped) {
  double sum = 0;
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const point2_t p = polygon::project(coords[loop[k]], dropped);
    const point2_t q = polygon::project(coords[loop[(k + 1) % loop.size()]], dropped);
    sum += p.u * q.v - q.u * p.v;
  }
  return sum;
}

// The corners of the first face line of an OBJ file: each corner's vertex
// index (as the file gives it) and position. Only what the corpus files
// with one big face need: "v x y z" and "f v/vt/vn ..." with positive indices.
struct obj_face_t {
  std::vector<std::uint32_t> vertex_ids;
  std::vector<point3_t> coords;
};

inline obj_face_t read_first_face(const std::string& path) {
  std::ifstream file(path);
  std::vector<point3_t> vertices;
  obj_face_t face;
  for (std::string line; std::getline(file, line);) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "v") {
      point3_t p;
      words >> p.x >> p.y >> p.z;
      vertices.push_back(p);
    } else if (keyword == "f") {
      for (std::string corner; words >> corner;) {
        const std::uint32_t index = static_cast<std::uint32_t>(std::stoul(corner.substr(0, corner.find('/'))));
        face.vertex_ids.push_back(index);
        face.coords.push_back(vertices.at(index - 1));
      }
      break;
    }
  }
  return face;
}

}  // namespace polygon_test

// The normals that the glTF file carries, as the conversion's smooth edges
// give them: a sphere's point outwards, a box's are its sides'.

#include <cmath>

#include "tests/convert/convert_support.hpp"
#include "tests/sketchup/model_test_support.hpp"

namespace convert_test {
namespace {

constexpr double pi = 3.141592653589793;

double degrees_between(const std::array<float, 3>& a, const std::array<double, 3>& b) {
  const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const double lengths = std::sqrt(double{a[0]} * a[0] + double{a[1]} * a[1] + double{a[2]} * a[2]) *
                         std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  return std::acos(std::clamp(dot / lengths, -1.0, 1.0)) * 180 / pi;
}

// Calls visit(positions, normals, indices) for each triangle primitive.
template <class Visit>
void for_each_triangle_primitive(const model_test::glb_t& glb, Visit&& visit) {
  for (const auto& mesh : glb.doc.at("meshes")) {
    for (const auto& primitive : mesh.at("primitives")) {
      if (primitive.value("mode", 4) != 4) continue;
      const auto& attributes = primitive.at("attributes");
      ASSERT_TRUE(attributes.contains("NORMAL"));
      visit(glb.vec3s(attributes.at("POSITION")), glb.vec3s(attributes.at("NORMAL")),
            glb.indices(primitive.at("indices")));
    }
  }
}

// A sphere of radius 1 about the origin, `rings` bands of `segments` quads
// (triangles at the poles), each corner naming the normal that points
// outwards from it, with the same index as its vertex.
std::string uv_sphere(int rings, int segments) {
  std::string obj;
  const auto vertex = [&](double theta, double phi) {
    const double x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
    const std::string text = std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
    obj += "v " + text + "vn " + text;
  };
  vertex(0, 0);  // 1: the north pole
  for (int r = 1; r < rings; ++r)
    for (int s = 0; s < segments; ++s) vertex(pi * r / rings, 2 * pi * s / segments);
  vertex(pi, 0);  // the south pole
  const auto at = [&](int r, int s) { return std::to_string(2 + (r - 1) * segments + (s % segments)); };
  const auto corner = [](const std::string& index) { return " " + index + "//" + index; };
  const std::string south = std::to_string(2 + (rings - 1) * segments);
  for (int s = 0; s < segments; ++s) {
    obj += "f" + corner("1") + corner(at(1, s + 1)) + corner(at(1, s)) + "\n";
    for (int r = 1; r + 1 < rings; ++r)
      obj += "f" + corner(at(r, s)) + corner(at(r, s + 1)) + corner(at(r + 1, s + 1)) + corner(at(r + 1, s)) + "\n";
    obj += "f" + corner(at(rings - 1, s)) + corner(at(rings - 1, s + 1)) + corner(south) + "\n";
  }
  return obj;
}

TEST_F(ConvertTest, ASpheresNormalsPointOutwards) {
  // Area-weighted normals lean towards the larger faces around a point: by
  // under two degrees next to the poles at this resolution.
  write("model.obj", uv_sphere(32, 64));
  ConversionReport report;
  ASSERT_TRUE(ConvertObjFile(FixedImportOptions{}, path("model.obj"), path("sphere.glb"), nullptr, &report))
      << report.message;
  const model_test::glb_t glb = model_test::read_glb(path("sphere.glb"));
  std::size_t vertices = 0;
  double worst = 0;
  for_each_triangle_primitive(glb, [&](const auto& positions, const auto& normals, const auto&) {
    ASSERT_EQ(positions.size(), normals.size());
    vertices += positions.size();
    for (std::size_t v = 0; v < positions.size(); ++v) {
      const auto& p = positions[v];
      worst = std::max(worst, degrees_between(normals[v], {p[0], p[1], p[2]}));
    }
  });
  EXPECT_LT(worst, 2.0);
  // Every point one vertex: the surface is smooth everywhere.
  EXPECT_EQ(vertices, 2u + 31u * 64u);
  EXPECT_TRUE(model_test::gltf_valid({path("sphere.glb")}));
}

TEST_F(ConvertTest, ABoxWithANormalPerSideHasFlatSidesAndNoSmoothEdge) {
  const std::string box =
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
      "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 1 0 0\nvn 0 1 0\nvn -1 0 0\n"
      "f 1//1 4//1 3//1 2//1\nf 5//2 6//2 7//2 8//2\nf 1//3 2//3 6//3 5//3\n"
      "f 2//4 3//4 7//4 6//4\nf 3//5 4//5 8//5 7//5\nf 4//6 1//6 5//6 8//6\n";
  const auto built = convert(box);
  ASSERT_TRUE(built.ok) << built.report.message;
  EXPECT_EQ(built.model.at("smooth_edges"), 0);
  EXPECT_EQ(built.model.at("soft_edges"), 0);
  write("model.obj", box);
  ConversionReport report;
  ASSERT_TRUE(ConvertObjFile(FixedImportOptions{}, path("model.obj"), path("box.glb"), nullptr, &report))
      << report.message;
  const model_test::glb_t glb = model_test::read_glb(path("box.glb"));
  std::size_t vertices = 0;
  for_each_triangle_primitive(glb, [&](const auto& positions, const auto& normals, const auto& indices) {
    vertices += positions.size();
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
      const auto &a = positions[indices[t]], &b = positions[indices[t + 1]], &c = positions[indices[t + 2]];
      const std::array<double, 3> ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, ac{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const std::array<double, 3> flat{ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2],
                                       ab[0] * ac[1] - ab[1] * ac[0]};
      for (std::size_t k = 0; k < 3; ++k) EXPECT_LT(degrees_between(normals[indices[t + k]], flat), 0.01);
    }
  });
  EXPECT_EQ(vertices, 24u);
}

}  // namespace
}  // namespace convert_test

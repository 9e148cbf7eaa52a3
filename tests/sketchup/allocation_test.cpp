// A face costs no allocation of its own: loops come from a pool and keep
// their corners inline, and faces go into arrays that grow geometrically.
// Counted here through operator new, which everything but the bulk arrays
// (malloc and mmap, growing by half each time) allocates with.

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "tests/sketchup/model_test_support.hpp"

namespace {

bool counting = false;
std::size_t allocations = 0;

}  // namespace

// GCC takes the free() inside these for a mismatch with operator new; they
// are the pair, built on malloc and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

using namespace model_test;

using Allocation = api_test;

// Adds `count` faces of `corners` corners (both sides set, as an importer
// does) and returns how many operator new calls that took.
std::size_t allocations_for_faces(su_geometry_input_t input, su_material_t material, std::size_t count,
                                  std::size_t corners, bool with_uv) {
  su_material_input_t side{};
  side.material = material;
  side.num_uv_coords = with_uv ? std::min<std::size_t>(corners, 4) : 0;
  for (std::size_t k = 0; k < side.num_uv_coords; ++k) {
    side.vertex_indices[k] = k;
    side.uv_coords[k][0] = 0.5 * double(k);
  }
  allocations = 0;
  counting = true;
  for (std::size_t i = 0; i < count; ++i) {
    su_loop_input_t loop{};
    SULoopInputCreate(&loop);
    for (std::size_t k = 0; k < corners; ++k) SULoopInputAddVertexIndex(loop, k);
    std::size_t face = 0;
    SUGeometryInputAddFace(input, &loop, &face);
    SUGeometryInputFaceSetFrontMaterial(input, face, &side);
    SUGeometryInputFaceSetBackMaterial(input, face, &side);
  }
  counting = false;
  return allocations;
}

TEST_F(Allocation, FacesOfUpToEightCornersAllocateNothingOfTheirOwn) {
  const su_material_t material = make_material("m");
  su_geometry_input_t input{};
  SU_OK(SUGeometryInputCreate(&input));
  std::vector<su_point3d_t> points(9, su_point3d_t{0, 0, 0});
  SU_OK(SUGeometryInputSetVertices(input, points.size(), points.data()));
  // The first face fills the loop pool and the handle table.
  allocations_for_faces(input, material, 1, 3, false);
  EXPECT_EQ(allocations_for_faces(input, material, 10000, 3, false), 0u) << "triangles";
  EXPECT_EQ(allocations_for_faces(input, material, 10000, 4, true), 0u) << "quads with texture coordinates";
  EXPECT_EQ(allocations_for_faces(input, material, 10000, 8, false), 0u) << "octagons";
  // Past the inline corners a loop spills to the heap, once: the pooled
  // loop keeps that storage for the next face.
  EXPECT_LE(allocations_for_faces(input, material, 10000, 9, false), 2u) << "nonagons";
}

}  // namespace

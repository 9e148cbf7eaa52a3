// Splitting a face costs no allocation once the working arrays have grown to
// its size. Counted through operator new, which std::vector allocates with.

#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "polygon/face_triangulation.hpp"
#include "polygon/repeated_points.hpp"
#include "tests/polygon/polygon_test_support.hpp"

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

namespace polygon_test {
namespace {

TEST(Allocation, AWarmSplitterAndTriangulatorAllocateNothing) {
  // The corpus's ring written as one loop: a loop of 66 corners that splits
  // into a face with a hole.
  const obj_face_t ring = read_first_face(ORVANE_CORPUS_DIR "/assimp/OBJ/concave_polygon.obj");
  // A quad given 234 times, and a triangle with a repeated corner.
  std::vector<std::uint32_t> quads;
  std::vector<point3_t> quad_coords;
  for (int k = 0; k < 234 * 4; ++k) {
    quads.push_back(static_cast<std::uint32_t>(k % 4));
    quad_coords.push_back({double(k % 4 == 1 || k % 4 == 2), double(k % 4 >= 2), 0});
  }
  const std::vector<std::uint32_t> corner_ids = {5, 8, 8, 1};
  const std::vector<point3_t> corner_coords = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}};

  // Two holes on a diagonal, the closest edge from the first running
  // through the second: the holes are joined the other way too.
  const std::vector<point3_t> plate = {{0, 0, 0},  {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {11, 11, 0}, {11, 17, 0},
                                       {17, 17, 0}, {17, 11, 0}, {3, 3, 0},    {3, 7, 0},   {7, 7, 0},   {7, 3, 0}};
  const std::vector<std::uint32_t> plate_outer = {0, 1, 2, 3}, first_hole = {4, 5, 6, 7}, second_hole = {8, 9, 10, 11};
  const std::span<const std::uint32_t> plate_holes[] = {first_hole, second_hole};

  polygon::repeated_point_splitter_t splitter;
  polygon::face_triangulator_t triangulator;
  const auto split_all = [&] {
    std::size_t triangles = 0;
    for (const auto* face : {&ring}) {
      splitter.split(face->vertex_ids, face->coords);
      const std::span<const std::uint32_t> holes[] = {splitter.hole(0, 0)};
      triangles += triangulator.split(face->coords, splitter.outer(0), holes).size();
    }
    splitter.split(quads, quad_coords);
    triangles += triangulator.split(quad_coords, splitter.outer(0)).size();
    triangles += triangulator.split(plate, plate_outer, plate_holes).size();
    splitter.split(corner_ids, corner_coords);
    triangles += triangulator.split(corner_coords, splitter.outer(0)).size();
    return triangles;
  };
  const std::size_t warm = split_all();
  allocations = 0;
  counting = true;
  const std::size_t again = split_all();
  counting = false;
  EXPECT_EQ(again, warm);
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace polygon_test

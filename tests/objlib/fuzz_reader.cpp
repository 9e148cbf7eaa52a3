// libFuzzer target: any bytes, as an OBJ file and as an MTL library. The
// reader must return or throw parse_error_t; the sanitizers catch the rest.
//   test.sh builds and runs it with clang's -fsanitize=fuzzer,address,undefined.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "objlib/mtl_reader.hpp"
#include "objlib/obj_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  objlib::vec3_list_t vertices, normals;
  objlib::vec2_list_t texcoords;
  objlib::object_list_t objects;
  objlib::material_list_t materials;
  objlib::warning_list_t warnings;
  std::istringstream obj(text);
  try {
    objlib::read_obj(obj, vertices, normals, texcoords, objects, materials, nullptr, {"fuzz.obj", &warnings});
  } catch (const objlib::parse_error_t&) {
  }
  std::istringstream mtl(text);
  objlib::read_mtl(mtl, materials, &warnings, "fuzz.mtl");
  return 0;
}

// libFuzzer target: any bytes, as an OBJ file and as an MTL library. The
// reader must return or throw parse_error_t; the sanitizers catch the rest.
//   Built by tests/fuzz/CMakeLists.txt (ORVANE_FUZZ, with clang); test.sh runs it.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "objlib/mtl_reader.hpp"
#include "objlib/obj_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  objlib::scene_t scene;
  objlib::warning_list_t warnings;
  std::istringstream obj(text);
  try {
    objlib::read_obj(obj, scene, nullptr, {"fuzz.obj", &warnings});
  } catch (const objlib::parse_error_t&) {
  }
  std::istringstream mtl(text);
  objlib::read_mtl(mtl, scene.materials, &warnings, "fuzz.mtl");
  return 0;
}

#pragma once
// One material as an MTL library defines it: only what the importer uses.

#include <string>
#include <vector>

namespace objlib {

struct material_t {
  std::string name = "default_material";  // "newmtl"
  float diffuse[3] = {1.0f, 1.0f, 1.0f};  // "Kd": red, green, blue, nominally 0 to 1
  std::string texture_path;               // "map_Kd", exactly as written; empty: no texture
  float dissolve = 1.0f;                  // "d": 1 is opaque, 0 fully transparent
  // Not from the file: the folder of the library that defined the record
  // (empty for the current directory), against which a relative texture path
  // is resolved first.
  std::string library_dir;
};

// Records in the order their "newmtl" lines were read, across all libraries of
// one OBJ file. Records sharing a name are all kept.
using material_list_t = std::vector<material_t>;

}  // namespace objlib

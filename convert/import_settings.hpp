#pragma once
// The settings of one conversion, derived once from the option strings.

#include <string_view>

#include "convert/import_options.hpp"

struct ImportSettings {
  float scale = 1.0f;               // OBJ units to inches
  bool flip_yz = false;             // "Flip YZ": (x, y, z) becomes (x, -z, y)
  bool triangulate = false;         // "Triangulate Faces": split by FaceSplitter
  bool material_per_group = false;  // "New material for each group"
};

// The factor from the unit to inches, held as a float; 1 for a name that is
// not one of the eight units exactly (case and length count).
float UnitScale(std::string_view unit_name);

// Reads GetFlipYZ, GetTriangulate, GetUnitName and GetNewMaterialPerGroup, in
// that order. A flag is on only for exactly "Yes".
ImportSettings DeriveImportSettings(const ObjImportOptions& options);

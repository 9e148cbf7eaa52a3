#pragma once
// The settings of one conversion, derived once from the option strings.

#include <string>
#include <string_view>

#include "convert/import_options.hpp"

namespace convert {

// A length unit of the OBJ coordinates, and its factor to inches as a float.
struct LengthUnit {
  std::string_view name;
  float inches;
};

// The units, in the order the options dialog lists them: the one list that
// the dialog, the settings and the tool read.
inline constexpr LengthUnit length_units[] = {
    {"Millimeters", 0.03937007859349251f},  // nearest float to 1 / 25.4
    {"Centimeters", 0.3937007784843445f},   // nearest float to 1 / 2.54
    {"Meters", 39.370079040527344f},        // nearest float to 100 / 2.54
    {"Kilometers", 39370.078125f},          // nearest float to 100000 / 2.54
    {"Inches", 1.0f},
    {"Feet", 12.0f},
    {"Yards", 36.0f},
    {"Miles", 63360.0f},
};
// The dialog's starting choice.
inline constexpr std::string_view default_length_unit = "Meters";

// "Millimeters, Centimeters, ... Yards and Miles".
std::string LengthUnitList();

struct ImportSettings {
  float scale = 1.0f;                     // OBJ units to inches
  bool flip_yz = false;                   // "Flip YZ": (x, y, z) becomes (x, -z, y)
  bool triangulate = false;               // "Triangulate Faces": split by FaceSplitter
  bool material_per_group = false;        // "New material for each group"
  bool smooth = true;                     // "Smooth surfaces"
  bool skip_unreadable_textures = false;  // "Skip textures that cannot be read"
  double smooth_angle = -1;               // --smooth-angle in degrees; below 0: off
};

// The factor from the unit to inches; 1 for a name that is not one of the
// units exactly (case and length count).
float UnitScale(std::string_view unit_name);

// Reads GetFlipYZ, GetTriangulate, GetUnitName, GetNewMaterialPerGroup,
// GetSmooth and GetSkipUnreadableTextures, in that order. A flag is on only
// for exactly "Yes". The angle is not an option of the dialog: it stays off.
ImportSettings DeriveImportSettings(const ObjImportOptions& options);

}  // namespace convert

#include "convert/import_settings.hpp"

#include <string>

float UnitScale(std::string_view unit_name) {
  struct unit_t {
    std::string_view name;
    float scale;
  };
  static constexpr unit_t units[] = {
      {"Inches", 1.0f},
      {"Feet", 12.0f},
      {"Yards", 36.0f},
      {"Miles", 63360.0f},
      {"Millimeters", 0.03937007859349251f},  // nearest float to 1 / 25.4
      {"Centimeters", 0.3937007784843445f},   // nearest float to 1 / 2.54
      {"Meters", 39.370079040527344f},        // nearest float to 100 / 2.54
      {"Kilometers", 39370.078125f},          // nearest float to 100000 / 2.54
  };
  for (const unit_t& unit : units)
    if (unit.name == unit_name) return unit.scale;
  return 1.0f;
}

ImportSettings DeriveImportSettings(const ObjImportOptions& options) {
  const std::string flip_yz = options.GetFlipYZ();
  const std::string triangulate = options.GetTriangulate();
  const std::string unit_name = options.GetUnitName();
  const std::string material_per_group = options.GetNewMaterialPerGroup();
  ImportSettings settings;
  settings.scale = UnitScale(unit_name);
  settings.flip_yz = flip_yz == "Yes";
  settings.triangulate = triangulate == "Yes";
  settings.material_per_group = material_per_group == "Yes";
  return settings;
}

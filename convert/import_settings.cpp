/*
 * Turns the option strings into the typed settings of one conversion and lists the units as text.
 * DeriveImportSettings takes its factor from UnitScale, which searches the same length_units table
 * that LengthUnitList prints.
 */
#include "convert/import_settings.hpp"

#include <string>

namespace convert {

float UnitScale(std::string_view unit_name) {
  for (const LengthUnit& unit : length_units)
    if (unit.name == unit_name) return unit.inches;
  return 1.0f;
}

std::string LengthUnitList() {
  std::string list;
  const std::size_t count = std::size(length_units);
  for (std::size_t i = 0; i < count; ++i) {
    // With the eight units, i = 7 is the last and gives "Yards and Miles"; the names before it are
    // joined by commas.
    if (i != 0) list += i + 1 == count ? " and " : ", ";
    list += length_units[i].name;
  }
  return list;
}

ImportSettings DeriveImportSettings(const ObjImportOptions& options) {
  // All six strings are fetched before one is compared, which fixes the order of the getter calls.
  const std::string flip_yz = options.GetFlipYZ();
  const std::string triangulate = options.GetTriangulate();
  const std::string unit_name = options.GetUnitName();
  const std::string material_per_group = options.GetNewMaterialPerGroup();
  const std::string smooth = options.GetSmooth();
  const std::string skip_unreadable_textures = options.GetSkipUnreadableTextures();
  ImportSettings settings;
  settings.scale = UnitScale(unit_name);
  settings.flip_yz = flip_yz == "Yes";
  settings.triangulate = triangulate == "Yes";
  settings.material_per_group = material_per_group == "Yes";
  settings.smooth = smooth == "Yes";
  settings.skip_unreadable_textures = skip_unreadable_textures == "Yes";
  return settings;
}

}  // namespace convert

#include "convert/import_settings.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace convert;

TEST(ImportSettings, DerivesScaleAndFlagsFromTheOptionStrings) {
  const struct {
    const char *flip, *triangulate, *unit, *per_group;
    float scale;
    bool flip_yz, triangulate_on, per_group_on;
  } cases[] = {
      {"Yes", "No", "Meters", "No", 39.370079040527344f, true, false, false},  // the dialog's defaults
      {"No", "Yes", "Inches", "Yes", 1.0f, false, true, true},
      {"Yes", "Yes", "Feet", "No", 12.0f, true, true, false},
      {"No", "No", "Yards", "No", 36.0f, false, false, false},
      {"No", "No", "Miles", "No", 63360.0f, false, false, false},
      {"No", "No", "Millimeters", "No", 0.03937007859349251f, false, false, false},
      {"No", "No", "Centimeters", "No", 0.3937007784843445f, false, false, false},
      {"No", "No", "Kilometers", "No", 39370.078125f, false, false, false},
      {"No", "No", "invalid", "No", 1.0f, false, false, false},
      {"No", "No", "meters", "No", 1.0f, false, false, false},
      {"No", "No", "Meters ", "No", 1.0f, false, false, false},
      {"yes", "YES", "", "Yes ", 1.0f, false, false, false},
  };
  for (const auto& c : cases) {
    FixedImportOptions options;
    options.flip_yz = c.flip;
    options.triangulate = c.triangulate;
    options.unit_name = c.unit;
    options.new_material_per_group = c.per_group;
    const ImportSettings settings = DeriveImportSettings(options);
    EXPECT_EQ(settings.scale, c.scale) << c.unit;
    EXPECT_EQ(settings.flip_yz, c.flip_yz) << c.flip;
    EXPECT_EQ(settings.triangulate, c.triangulate_on) << c.triangulate;
    EXPECT_EQ(settings.material_per_group, c.per_group_on) << c.per_group;
  }
}

TEST(ImportSettings, ReadsTheAccessorsOnceInTheirOrder) {
  struct recording_options_t final : ObjImportOptions {
    mutable std::vector<std::string> calls;
    std::string GetFlipYZ() const override { return calls.push_back("flip"), "Yes"; }
    std::string GetTriangulate() const override { return calls.push_back("triangulate"), "No"; }
    std::string GetUnitName() const override { return calls.push_back("unit"), "Feet"; }
    std::string GetNewMaterialPerGroup() const override { return calls.push_back("per group"), "No"; }
  } options;
  DeriveImportSettings(options);
  EXPECT_EQ(options.calls, (std::vector<std::string>{"flip", "triangulate", "unit", "per group"}));
}

}  // namespace

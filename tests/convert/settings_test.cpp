#include "convert/import_settings.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace convert;

TEST(ImportSettings, DerivesScaleAndFlagsFromTheOptionStrings) {
  const struct {
    const char *flip, *triangulate, *unit, *per_group, *smooth;
    float scale;
    bool flip_yz, triangulate_on, per_group_on, smooth_on;
  } cases[] = {
      {"Yes", "No", "Meters", "No", "Yes", 39.370079040527344f, true, false, false, true},  // the dialog's defaults
      {"No", "Yes", "Inches", "Yes", "No", 1.0f, false, true, true, false},
      {"Yes", "Yes", "Feet", "No", "Yes", 12.0f, true, true, false, true},
      {"No", "No", "Yards", "No", "No", 36.0f, false, false, false, false},
      {"No", "No", "Miles", "No", "Yes", 63360.0f, false, false, false, true},
      {"No", "No", "Millimeters", "No", "Yes", 0.03937007859349251f, false, false, false, true},
      {"No", "No", "Centimeters", "No", "Yes", 0.3937007784843445f, false, false, false, true},
      {"No", "No", "Kilometers", "No", "Yes", 39370.078125f, false, false, false, true},
      {"No", "No", "invalid", "No", "Yes", 1.0f, false, false, false, true},
      {"No", "No", "meters", "No", "Yes", 1.0f, false, false, false, true},
      {"No", "No", "Meters ", "No", "Yes", 1.0f, false, false, false, true},
      {"yes", "YES", "", "Yes ", "yes", 1.0f, false, false, false, false},
      // Smoothing is on by default, but only "Yes" keeps it on.
      {"No", "No", "Inches", "No", "", 1.0f, false, false, false, false},
      {"No", "No", "Inches", "No", "Yes ", 1.0f, false, false, false, false},
      {"No", "No", "Inches", "No", "true", 1.0f, false, false, false, false},
  };
  for (const auto& c : cases) {
    FixedImportOptions options;
    options.flip_yz = c.flip;
    options.triangulate = c.triangulate;
    options.unit_name = c.unit;
    options.new_material_per_group = c.per_group;
    options.smooth = c.smooth;
    const ImportSettings settings = DeriveImportSettings(options);
    EXPECT_EQ(settings.scale, c.scale) << c.unit;
    EXPECT_EQ(settings.flip_yz, c.flip_yz) << c.flip;
    EXPECT_EQ(settings.triangulate, c.triangulate_on) << c.triangulate;
    EXPECT_EQ(settings.material_per_group, c.per_group_on) << c.per_group;
    EXPECT_EQ(settings.smooth, c.smooth_on) << "'" << c.smooth << "'";
    // No option string turns the angle on: only the tool's choices do.
    EXPECT_LT(settings.smooth_angle, 0) << c.smooth;
  }
}

TEST(ImportSettings, ReadsTheAccessorsOnceInTheirOrder) {
  struct recording_options_t final : ObjImportOptions {
    mutable std::vector<std::string> calls;
    std::string GetFlipYZ() const override { return calls.push_back("flip"), "Yes"; }
    std::string GetTriangulate() const override { return calls.push_back("triangulate"), "No"; }
    std::string GetUnitName() const override { return calls.push_back("unit"), "Feet"; }
    std::string GetNewMaterialPerGroup() const override { return calls.push_back("per group"), "No"; }
    std::string GetSmooth() const override { return calls.push_back("smooth"), "No"; }
  } options;
  const ImportSettings settings = DeriveImportSettings(options);
  EXPECT_EQ(options.calls, (std::vector<std::string>{"flip", "triangulate", "unit", "per group", "smooth"}));
  EXPECT_FALSE(settings.smooth);
}

}  // namespace

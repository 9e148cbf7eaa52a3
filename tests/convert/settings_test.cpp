/*
 * Checks how the import dialog's option strings become typed settings. A table feeds strings
 * through a plain options object and compares the derived scale and flags, and a second options
 * object records which accessors are called and in what order. Both go through the same
 * derivation, which matches strings exactly: a different case or a trailing space is a different
 * string. An unknown unit name is not an error, it gives scale 1, and an unknown flag string
 * counts as off.
 */
#include "convert/import_settings.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace convert;

TEST(ImportSettings, DerivesScaleAndFlagsFromTheOptionStrings) {
  // The scale is the number of inches in one unit of the file: 12 for "Feet", 36 for "Yards", 5280
  // * 12 = 63360 for "Miles". Near misses such as "meters" and "Meters " stand in the table to pin
  // the exact match, so they give 1 and not 39.37.
  const struct {
    const char *flip, *triangulate, *unit, *per_group, *smooth, *skip_textures;
    float scale;
    bool flip_yz, triangulate_on, per_group_on, smooth_on, skip_textures_on;
  } cases[] = {
      // The dialog's defaults.
      {"Yes", "No", "Meters", "No", "Yes", "No", 39.370079040527344f, true, false, false, true, false},
      {"No", "Yes", "Inches", "Yes", "No", "No", 1.0f, false, true, true, false, false},
      {"Yes", "Yes", "Feet", "No", "Yes", "No", 12.0f, true, true, false, true, false},
      {"No", "No", "Yards", "No", "No", "No", 36.0f, false, false, false, false, false},
      {"No", "No", "Miles", "No", "Yes", "No", 63360.0f, false, false, false, true, false},
      {"No", "No", "Millimeters", "No", "Yes", "No", 0.03937007859349251f, false, false, false, true, false},
      {"No", "No", "Centimeters", "No", "Yes", "No", 0.3937007784843445f, false, false, false, true, false},
      {"No", "No", "Kilometers", "No", "Yes", "No", 39370.078125f, false, false, false, true, false},
      {"No", "No", "invalid", "No", "Yes", "No", 1.0f, false, false, false, true, false},
      {"No", "No", "meters", "No", "Yes", "No", 1.0f, false, false, false, true, false},
      {"No", "No", "Meters ", "No", "Yes", "No", 1.0f, false, false, false, true, false},
      {"yes", "YES", "", "Yes ", "yes", "No", 1.0f, false, false, false, false, false},
      // Smoothing is on by default, but only "Yes" keeps it on.
      {"No", "No", "Inches", "No", "", "No", 1.0f, false, false, false, false, false},
      {"No", "No", "Inches", "No", "Yes ", "No", 1.0f, false, false, false, false, false},
      {"No", "No", "Inches", "No", "true", "No", 1.0f, false, false, false, false, false},
      // Textures are read unless exactly "Yes" skips those that cannot be.
      {"No", "No", "Inches", "No", "Yes", "Yes", 1.0f, false, false, false, true, true},
      {"No", "No", "Inches", "No", "Yes", "yes", 1.0f, false, false, false, true, false},
      {"No", "No", "Inches", "No", "Yes", "", 1.0f, false, false, false, true, false},
      {"Yes", "Yes", "Feet", "Yes", "No", "Yes", 12.0f, true, true, true, false, true},
  };
  for (const auto& c : cases) {
    // A fresh object for each row, with all six strings set, so no row depends on the defaults or
    // on the row before it.
    FixedImportOptions options;
    options.flip_yz = c.flip;
    options.triangulate = c.triangulate;
    options.unit_name = c.unit;
    options.new_material_per_group = c.per_group;
    options.smooth = c.smooth;
    options.skip_unreadable_textures = c.skip_textures;
    const ImportSettings settings = DeriveImportSettings(options);
    // Compared without a tolerance: the scale must be the very float in the table, so computing it
    // by another route that rounds differently fails here.
    EXPECT_EQ(settings.scale, c.scale) << c.unit;
    EXPECT_EQ(settings.flip_yz, c.flip_yz) << c.flip;
    EXPECT_EQ(settings.triangulate, c.triangulate_on) << c.triangulate;
    EXPECT_EQ(settings.material_per_group, c.per_group_on) << c.per_group;
    EXPECT_EQ(settings.smooth, c.smooth_on) << "'" << c.smooth << "'";
    EXPECT_EQ(settings.skip_unreadable_textures, c.skip_textures_on) << "'" << c.skip_textures << "'";
    // No option string turns the angle on: only the tool's choices do.
    EXPECT_LT(settings.smooth_angle, 0) << c.smooth;
  }
}

TEST(ImportSettings, ReadsTheAccessorsOnceInTheirOrder) {
  // The accessors are const, so the list they append to has to be mutable. Each one uses the comma
  // operator to record its name first and then return its string.
  struct recording_options_t final : ObjImportOptions {
    mutable std::vector<std::string> calls;
    std::string GetFlipYZ() const override { return calls.push_back("flip"), "Yes"; }
    std::string GetTriangulate() const override { return calls.push_back("triangulate"), "No"; }
    std::string GetUnitName() const override { return calls.push_back("unit"), "Feet"; }
    std::string GetNewMaterialPerGroup() const override { return calls.push_back("per group"), "No"; }
    std::string GetSmooth() const override { return calls.push_back("smooth"), "No"; }
    std::string GetSkipUnreadableTextures() const override { return calls.push_back("skip textures"), "Yes"; }
  } options;
  const ImportSettings settings = DeriveImportSettings(options);
  // Comparing the whole list catches a changed order, an accessor left out and one that is read
  // twice.
  EXPECT_EQ(options.calls,
            (std::vector<std::string>{"flip", "triangulate", "unit", "per group", "smooth", "skip textures"}));
  // Both values are the opposite of the dialog's defaults, so they can only pass if the accessors'
  // answers reach the settings.
  EXPECT_FALSE(settings.smooth);
  EXPECT_TRUE(settings.skip_unreadable_textures);
}

}  // namespace

#pragma once
// The six import options as the options dialog hands them over: "Yes" or
// "No" for each check box, a unit name (or "invalid") for the unit choice.
// The conversion reads them through this interface only, so that it needs no
// toolkit: the dialog implements it, and so does the command-line tool.

#include <string>

namespace convert {

class ObjImportOptions {
 public:
  virtual ~ObjImportOptions() = default;
  virtual std::string GetFlipYZ() const = 0;
  virtual std::string GetTriangulate() const = 0;
  virtual std::string GetUnitName() const = 0;
  virtual std::string GetNewMaterialPerGroup() const = 0;
  virtual std::string GetSmooth() const = 0;
  virtual std::string GetSkipUnreadableTextures() const = 0;
};

// Options held as plain strings, starting at the dialog's defaults.
class FixedImportOptions final : public ObjImportOptions {
 public:
  std::string flip_yz = "Yes";
  std::string triangulate = "No";
  std::string unit_name = "Meters";
  std::string new_material_per_group = "No";
  std::string smooth = "Yes";
  std::string skip_unreadable_textures = "No";

  std::string GetFlipYZ() const override { return flip_yz; }
  std::string GetTriangulate() const override { return triangulate; }
  std::string GetUnitName() const override { return unit_name; }
  std::string GetNewMaterialPerGroup() const override { return new_material_per_group; }
  std::string GetSmooth() const override { return smooth; }
  std::string GetSkipUnreadableTextures() const override { return skip_unreadable_textures; }
};

}  // namespace convert

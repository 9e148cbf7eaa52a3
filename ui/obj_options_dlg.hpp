#pragma once
// The options dialog: its live controls are the only store of the six
// import options, read as option strings at the start of each conversion.

#include <string>

#include "convert/import_options.hpp"
#include "ui/obj_options_dlg_gui.hpp"

class ObjOptionsDlg final : public ObjOptionsDlgGUI, public convert::ObjImportOptions {
 public:
  // Builds the dialog, hidden, titled "OrvaneImporter", at its defaults:
  // Flip YZ and Smooth surfaces on, Triangulate Faces, New material for
  // each group and Skip textures that cannot be read off, Meters. `parent`
  // may be null.
  explicit ObjOptionsDlg(wxWindow* parent);

  // "Yes" when the check box is checked, else "No".
  std::string GetFlipYZ() const override;
  std::string GetTriangulate() const override;
  std::string GetNewMaterialPerGroup() const override;
  std::string GetSmooth() const override;
  std::string GetSkipUnreadableTextures() const override;
  // The selected unit's name, from the dialog's own table of narrow names
  // (never the item's displayed text); "invalid" when nothing, or an index
  // outside the eight units, is selected.
  std::string GetUnitName() const override;
};

/*
 * Answers each option query from the controls that the base class constructor has built. The check
 * boxes share one helper, and the units choice is read as an index into convert::length_units, the
 * table that also filled its list.
 */
#include "ui/obj_options_dlg.hpp"

#include <iterator>

#include "convert/import_settings.hpp"

namespace {

std::string YesNo(const wxCheckBox& check) { return check.GetValue() ? "Yes" : "No"; }

}  // namespace

ObjOptionsDlg::ObjOptionsDlg(wxWindow* parent)
    : ObjOptionsDlgGUI(parent, wxID_ANY, wxT("OrvaneImporter"), wxDefaultPosition, wxSize(-1, -1),
                       wxDEFAULT_DIALOG_STYLE) {}

std::string ObjOptionsDlg::GetFlipYZ() const { return YesNo(*flipYZCheck); }

std::string ObjOptionsDlg::GetTriangulate() const { return YesNo(*triangulateCheck); }

std::string ObjOptionsDlg::GetNewMaterialPerGroup() const { return YesNo(*newMaterialCheck); }

std::string ObjOptionsDlg::GetSmooth() const { return YesNo(*smoothCheck); }

std::string ObjOptionsDlg::GetSkipUnreadableTextures() const { return YesNo(*skipUnreadableTexturesCheck); }

std::string ObjOptionsDlg::GetUnitName() const {
  const int index = unitsChoice->GetSelection();
  // By the choice's item index, not its shown text.
  if (index < 0 || index >= static_cast<int>(std::size(convert::length_units))) return "invalid";
  // Items were added in table order, so the item at index 2 is length_units[2]. With nothing
  // selected GetSelection gives -1, caught above.
  return std::string(convert::length_units[index].name);
}

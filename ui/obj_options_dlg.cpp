#include "ui/obj_options_dlg.hpp"

#include <iterator>

namespace {

// By the choice's item index.
constexpr const char* unit_names[] = {"Millimeters", "Centimeters", "Meters", "Kilometers",
                                      "Inches",      "Feet",        "Yards",  "Miles"};

std::string YesNo(const wxCheckBox& check) { return check.GetValue() ? "Yes" : "No"; }

}  // namespace

ObjOptionsDlg::ObjOptionsDlg(wxWindow* parent)
    : ObjOptionsDlgGUI(parent, wxID_ANY, wxT("OrvaneImporter"), wxDefaultPosition, wxSize(-1, -1),
                       wxDEFAULT_DIALOG_STYLE) {}

std::string ObjOptionsDlg::GetFlipYZ() const { return YesNo(*flipYZCheck); }

std::string ObjOptionsDlg::GetTriangulate() const { return YesNo(*triangulateCheck); }

std::string ObjOptionsDlg::GetNewMaterialPerGroup() const { return YesNo(*newMaterialCheck); }

std::string ObjOptionsDlg::GetUnitName() const {
  const int index = unitsChoice->GetSelection();
  if (index < 0 || index >= static_cast<int>(std::size(unit_names))) return "invalid";
  return unit_names[index];
}

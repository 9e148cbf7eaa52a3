/*
 * Builds the dialog in one pass: each control is created as a child of the dialog and added to a
 * vertical sizer, so the order of the Add calls is the order on screen. The units list and its
 * default come from convert::length_units and convert::default_length_unit. Attaching the sizer,
 * fitting and centring come last because they depend on the finished contents.
 */
#include "ui/obj_options_dlg_gui.hpp"

#include "convert/import_settings.hpp"

#include <iterator>

#include <wx/statbox.h>

ObjOptionsDlgGUI::ObjOptionsDlgGUI(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
  SetSizeHints(wxDefaultSize, wxDefaultSize);

  auto* topSizer = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxEmptyString), wxVERTICAL);

  flipYZCheck = new wxCheckBox(this, wxID_ANY, wxT("Flip YZ"), wxDefaultPosition, wxDefaultSize, wxCHK_2STATE);
  // A new check box starts unchecked, so only the options that are on by default need a SetValue.
  flipYZCheck->SetValue(true);
  topSizer->Add(flipYZCheck, 0, wxALL, 5);

  triangulateCheck =
      new wxCheckBox(this, wxID_ANY, wxT("Triangulate Faces"), wxDefaultPosition, wxDefaultSize, wxCHK_2STATE);
  topSizer->Add(triangulateCheck, 0, wxALL, 5);

  newMaterialCheck = new wxCheckBox(this, wxID_ANY, wxT("New material for each group"), wxDefaultPosition,
                                    wxDefaultSize, wxCHK_2STATE);
  topSizer->Add(newMaterialCheck, 0, wxALL, 5);

  smoothCheck = new wxCheckBox(this, wxID_ANY, wxT("Smooth surfaces"), wxDefaultPosition, wxDefaultSize, wxCHK_2STATE);
  smoothCheck->SetValue(true);
  topSizer->Add(smoothCheck, 0, wxALL, 5);

  skipUnreadableTexturesCheck = new wxCheckBox(this, wxID_ANY, wxT("Skip textures that cannot be read"),
                                               wxDefaultPosition, wxDefaultSize, wxCHK_2STATE);
  topSizer->Add(skipUnreadableTexturesCheck, 0, wxALL, 5);

  auto* unitsSizer = new wxBoxSizer(wxHORIZONTAL);
  unitsLabel = new wxStaticText(this, wxID_ANY, wxT("Units:"), wxDefaultPosition, wxDefaultSize, 0);
  unitsLabel->Wrap(-1);
  unitsSizer->Add(unitsLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
  wxArrayString units;
  int default_unit = 0;
  for (const convert::LengthUnit& unit : convert::length_units) {
    // The size before the Add is the index this unit is about to get: with two units already in
    // the list, a match gives 2. If no name matches, the first unit stays the default.
    if (unit.name == convert::default_length_unit) default_unit = static_cast<int>(units.size());
    units.Add(wxString::FromUTF8(unit.name.data(), unit.name.size()));
  }
  unitsChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, units, 0);
  // A new wxChoice has nothing selected, and GetUnitName would then return "invalid".
  unitsChoice->SetSelection(default_unit);
  unitsSizer->Add(unitsChoice, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
  topSizer->Add(unitsSizer, 1, wxEXPAND, 5);

  // A 0 x 0 spacer whose border leaves a 10-pixel gap above the buttons.
  topSizer->Add(0, 0, 0, wxEXPAND | wxALL, 5);

  // OK only: the stock identifier with an empty label shows the stock "OK".
  buttonSizer = new wxStdDialogButtonSizer();
  // wxDialog itself handles a button with wxID_OK by closing the dialog, so no event handler is
  // bound here.
  okButton = new wxButton(this, wxID_OK);
  buttonSizer->AddButton(okButton);
  // Realize lays the added buttons out in the platform's order, so it has to follow AddButton.
  buttonSizer->Realize();
  topSizer->Add(buttonSizer, 1, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 5);

  SetSizer(topSizer);
  Layout();
  // Fit resizes the dialog to the sizer's minimum size, and centring has to follow because it uses
  // the final size.
  topSizer->Fit(this);
  Centre(wxBOTH);
}

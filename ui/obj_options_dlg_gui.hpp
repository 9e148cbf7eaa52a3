#pragma once
// The layout of the options dialog. ObjOptionsDlg adds the behaviour.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

class ObjOptionsDlgGUI : public wxDialog {
 public:
  // Builds the whole dialog, hidden, with every control at its default, and
  // centres it (on the screen when there is no parent).
  ObjOptionsDlgGUI(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(-1, -1),
                   long style = wxDEFAULT_DIALOG_STYLE);

 protected:
  // Child windows of the dialog and sizers of its top sizer: the dialog
  // destroys them, these pointers only refer to them.
  wxCheckBox* flipYZCheck;
  wxCheckBox* triangulateCheck;
  wxCheckBox* newMaterialCheck;
  wxCheckBox* smoothCheck;
  wxCheckBox* skipUnreadableTexturesCheck;
  wxStaticText* unitsLabel;
  wxChoice* unitsChoice;
  wxStdDialogButtonSizer* buttonSizer;
  wxButton* okButton;
};

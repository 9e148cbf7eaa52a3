#pragma once
// The options dialog's controls, found as a host would see them on screen:
// by their class and label, among the dialog's child windows.

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

namespace orvane::test_support {

struct dialog_controls_t {
  wxDialog* dialog = nullptr;
  wxCheckBox* flip_yz = nullptr;
  wxCheckBox* triangulate = nullptr;
  wxCheckBox* new_material = nullptr;
  wxCheckBox* smooth = nullptr;
  wxCheckBox* skip_textures = nullptr;
  wxStaticText* units_label = nullptr;
  wxChoice* units = nullptr;
  wxButton* ok = nullptr;
};

inline dialog_controls_t controls_of(wxDialog& dialog) {
  dialog_controls_t found;
  found.dialog = &dialog;
  for (wxWindow* child : dialog.GetChildren()) {
    if (auto* check = wxDynamicCast(child, wxCheckBox)) {
      if (check->GetLabel() == "Flip YZ") found.flip_yz = check;
      if (check->GetLabel() == "Triangulate Faces") found.triangulate = check;
      if (check->GetLabel() == "New material for each group") found.new_material = check;
      if (check->GetLabel() == "Smooth surfaces") found.smooth = check;
      if (check->GetLabel() == "Skip textures that cannot be read") found.skip_textures = check;
    } else if (auto* text = wxDynamicCast(child, wxStaticText)) {
      if (text->GetLabel() == "Units:") found.units_label = text;
    } else if (auto* choice = wxDynamicCast(child, wxChoice)) {
      found.units = choice;
    } else if (auto* button = wxDynamicCast(child, wxButton)) {
      if (button->GetId() == wxID_OK) found.ok = button;
    }
  }
  return found;
}

// The top-level dialogs titled "OrvaneImporter".
inline int count_options_dialogs() {
  int count = 0;
  for (wxWindow* window : wxTopLevelWindows)
    if (wxDynamicCast(window, wxDialog) != nullptr && window->GetLabel() == "OrvaneImporter") ++count;
  return count;
}

// The importer's options dialog; null members when it does not exist.
inline dialog_controls_t find_options_dialog() {
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = wxDynamicCast(window, wxDialog);
    if (dialog != nullptr && dialog->GetLabel() == "OrvaneImporter") return controls_of(*dialog);
  }
  return {};
}

}  // namespace orvane::test_support

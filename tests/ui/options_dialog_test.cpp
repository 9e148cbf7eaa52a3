// The options dialog of the plug-in, opened with dlopen as a host opens it:
// its layout, its defaults, the user's changes through OK and through the
// close box, and what the next conversion reads from it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <stb_image.h>

#include <wx/gdicmn.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stockitem.h>

#include "tests/shell/close_box.hpp"
#include "tests/shell/host_progress_recorder.hpp"
#include "tests/shell/option_probe.hpp"
#include "tests/shell/plugin_loader.hpp"
#include "tests/shell/temp_folder.hpp"
#include "tests/ui/dialog_controls.hpp"
#include "tests/ui/modal_script.hpp"

namespace {

using namespace orvane::test_support;

class OptionsDialog : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the dialog needs a display: run the tests under xvfb-run";
    importer_ = &plugin_importer();
    controls_ = find_options_dialog();
    ASSERT_NE(controls_.dialog, nullptr) << "the importer has no options dialog";
    ASSERT_TRUE(controls_.flip_yz && controls_.triangulate && controls_.new_material && controls_.smooth &&
                controls_.skip_textures && controls_.units_label && controls_.units && controls_.ok)
        << "a control is missing";
  }
  // The plug-in stays loaded for the whole test process, and so do the
  // options: put them back for the next test.
  void TearDown() override {
    if (controls_.dialog != nullptr && controls_.units != nullptr) {
      controls_.flip_yz->SetValue(true);
      controls_.triangulate->SetValue(false);
      controls_.new_material->SetValue(false);
      controls_.smooth->SetValue(true);
      controls_.skip_textures->SetValue(false);
      controls_.units->SetSelection(2);
    }
    TempFolderTest::TearDown();
  }

  observed_options_t convert_probe() {
    const std::string input = write("probe.obj", probe_obj);
    const std::string output = path("probe.json");
    std::filesystem::remove(output);
    EXPECT_TRUE(importer_->ConvertFile(input, output, nullptr, nullptr));
    return observe_options(output);
  }

  // Converts texture_probe_obj through the host's interface: true when it
  // converted, the texture left out with a warning to the host; false when
  // it failed with a message that names the check box.
  bool convert_texture_probe() {
    write("texture_probe.mtl", texture_probe_mtl);
    const std::string input = write("texture_probe.obj", texture_probe_obj);
    const std::string output = path("texture_probe.json");
    std::filesystem::remove(output);
    HostProgressRecorder progress;
    const bool converted = importer_->ConvertFile(input, output, &progress, nullptr);
    const std::string last = progress.events.empty() ? std::string() : progress.events.back();
    if (converted) {
      EXPECT_TRUE(last.starts_with(texture_warning_start)) << last;
      std::ifstream saved(output);
      EXPECT_TRUE(nlohmann::json::parse(saved).at("materials").at(0).at("texture").is_null());
    } else {
      EXPECT_TRUE(last.starts_with(texture_failure_start) && last.ends_with(texture_failure_end)) << last;
      EXPECT_FALSE(std::filesystem::exists(output));
    }
    return converted;
  }

  void run_modal(std::vector<std::pair<std::string, ModalScript::step_t>> steps) {
    ModalScript script(*controls_.dialog, std::move(steps));
    script.run([this] { importer_->RunOptionsDialog(); });
    EXPECT_TRUE(script.completed()) << "the script stopped at: " << script.stuck_at();
    EXPECT_FALSE(controls_.dialog->IsShown());
  }

  SketchUpModelImporterInterface* importer_ = nullptr;
  dialog_controls_t controls_;
};

TEST_F(OptionsDialog, IsBuiltHiddenWithItsTitleAndStyle) {
  wxDialog& dialog = *controls_.dialog;
  EXPECT_EQ(dialog.GetTitle(), "OrvaneImporter");
  EXPECT_FALSE(dialog.IsShown());
  EXPECT_EQ(dialog.GetParent(), nullptr);
  for (const long flag : {wxCAPTION, wxSYSTEM_MENU, wxCLOSE_BOX}) EXPECT_TRUE(dialog.HasFlag(flag)) << flag;
  EXPECT_FALSE(dialog.HasFlag(wxRESIZE_BORDER));
  EXPECT_EQ(count_options_dialogs(), 1);
  // Centred on the screen, having no parent.
  const wxRect screen = wxGetClientDisplayRect();
  EXPECT_EQ(dialog.GetPosition(), screen.GetPosition() + (screen.GetSize() - dialog.GetSize()) / 2);
}

TEST_F(OptionsDialog, ControlsAreTheDialogsChildrenInOrderWithTheirLabels) {
  std::vector<std::string> children;
  for (wxWindow* child : controls_.dialog->GetChildren())
    children.push_back(wxString(child->GetClassInfo()->GetClassName()).utf8_string() + " '" + child->GetLabel().utf8_string() +
                       "'");
  const std::string ok_label = wxGetStockLabel(wxID_OK).utf8_string();
  EXPECT_EQ(children, (std::vector<std::string>{"wxStaticBox ''", "wxCheckBox 'Flip YZ'",
                                                "wxCheckBox 'Triangulate Faces'",
                                                "wxCheckBox 'New material for each group'",
                                                "wxCheckBox 'Smooth surfaces'",
                                                "wxCheckBox 'Skip textures that cannot be read'",
                                                "wxStaticText 'Units:'", "wxChoice ''",
                                                "wxButton '" + ok_label + "'"}));
  EXPECT_EQ(controls_.ok->GetId(), wxID_OK);
  for (wxCheckBox* check :
       {controls_.flip_yz, controls_.triangulate, controls_.new_material, controls_.smooth, controls_.skip_textures})
    EXPECT_FALSE(check->Is3State()) << check->GetLabel();
  std::vector<std::string> units;
  for (const wxString& item : controls_.units->GetStrings()) units.push_back(item.utf8_string());
  EXPECT_EQ(units, (std::vector<std::string>{"Millimeters", "Centimeters", "Meters", "Kilometers", "Inches", "Feet",
                                             "Yards", "Miles"}));
}

// One row per sizer item: what it holds, its proportion, flags and border.
struct sizer_item_t {
  std::string holds;
  int proportion;
  int flags;
  int border;
  bool operator==(const sizer_item_t&) const = default;
};

std::ostream& operator<<(std::ostream& out, const sizer_item_t& item) {
  return out << "{" << item.holds << ", " << item.proportion << ", 0x" << std::hex << item.flags << std::dec << ", "
             << item.border << "}";
}

std::vector<sizer_item_t> items_of(wxSizer& sizer) {
  std::vector<sizer_item_t> items;
  for (wxSizerItem* item : sizer.GetChildren()) {
    std::string holds;
    if (item->IsWindow()) holds = item->GetWindow()->GetLabel().utf8_string();
    if (item->IsWindow() && wxDynamicCast(item->GetWindow(), wxChoice)) holds = "choice";
    if (item->IsSizer()) holds = wxString(item->GetSizer()->GetClassInfo()->GetClassName()).utf8_string();
    if (item->IsSpacer()) {
      const wxSize size = item->GetMinSize();
      holds = "spacer " + std::to_string(size.x) + "x" + std::to_string(size.y);
    }
    items.push_back({holds, item->GetProportion(), item->GetFlag(), item->GetBorder()});
  }
  return items;
}

TEST_F(OptionsDialog, SizersHoldTheControlsWithTheirFlagsAndBorders) {
  auto* top = wxDynamicCast(controls_.dialog->GetSizer(), wxStaticBoxSizer);
  ASSERT_NE(top, nullptr) << "the top sizer is not a static-box sizer";
  EXPECT_EQ(top->GetOrientation(), wxVERTICAL);
  EXPECT_EQ(top->GetStaticBox()->GetLabel(), "");
  const int centred = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
  EXPECT_EQ(items_of(*top), (std::vector<sizer_item_t>{
                                {"Flip YZ", 0, wxALL, 5},
                                {"Triangulate Faces", 0, wxALL, 5},
                                {"New material for each group", 0, wxALL, 5},
                                {"Smooth surfaces", 0, wxALL, 5},
                                {"Skip textures that cannot be read", 0, wxALL, 5},
                                {"wxBoxSizer", 1, wxEXPAND, 5},
                                {"spacer 0x0", 0, wxEXPAND | wxALL, 5},
                                {"wxStdDialogButtonSizer", 1, centred, 5},
                            }));

  wxSizer* units_row = top->GetItem(std::size_t{5})->GetSizer();
  EXPECT_EQ(wxDynamicCast(units_row, wxBoxSizer)->GetOrientation(), wxHORIZONTAL);
  EXPECT_EQ(items_of(*units_row),
            (std::vector<sizer_item_t>{{"Units:", 0, centred | wxALL, 5}, {"choice", 0, centred | wxALL, 5}}));

  auto* buttons = wxDynamicCast(top->GetItem(std::size_t{7})->GetSizer(), wxStdDialogButtonSizer);
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttons->GetAffirmativeButton(), controls_.ok);
  EXPECT_EQ(buttons->GetCancelButton(), nullptr);
  EXPECT_EQ(controls_.ok->GetContainingSizer(), buttons);

  // Fitted to its sizer, and no larger than that.
  EXPECT_EQ(controls_.dialog->GetClientSize(), top->GetMinSize());
  EXPECT_EQ(controls_.units_label->GetWindowStyleFlag() & wxST_NO_AUTORESIZE, 0);
}

TEST_F(OptionsDialog, StartsAtItsDefaults) {
  EXPECT_TRUE(controls_.flip_yz->GetValue());
  EXPECT_FALSE(controls_.triangulate->GetValue());
  EXPECT_FALSE(controls_.new_material->GetValue());
  EXPECT_TRUE(controls_.smooth->GetValue());
  EXPECT_FALSE(controls_.skip_textures->GetValue());
  EXPECT_EQ(controls_.units->GetSelection(), 2);
  EXPECT_EQ(controls_.units->GetStringSelection(), "Meters");
  EXPECT_EQ(convert_probe(), default_options());
  EXPECT_FALSE(convert_texture_probe());
}

TEST_F(OptionsDialog, TheNextConversionReadsTheLiveControls) {
  // Every unit, each with a different mix of the check boxes.
  for (int index = 0; index < 8; ++index) {
    const chosen_options_t chosen = {.scale = unit_scales[index].scale,
                                     .flip_yz = index % 2 == 0,
                                     .triangulate = index % 3 == 0,
                                     .material_per_group = index % 4 < 2,
                                     .smooth = index % 5 < 3};
    controls_.units->SetSelection(index);
    controls_.flip_yz->SetValue(chosen.flip_yz);
    controls_.triangulate->SetValue(chosen.triangulate);
    controls_.new_material->SetValue(chosen.material_per_group);
    controls_.smooth->SetValue(chosen.smooth);
    const bool skip_textures = index % 3 == 1;
    controls_.skip_textures->SetValue(skip_textures);
    EXPECT_EQ(convert_probe(), expected_options(chosen)) << unit_scales[index].name;
    // A group's own material has no texture of the file's to miss.
    if (!chosen.material_per_group) {
      EXPECT_EQ(convert_texture_probe(), skip_textures) << unit_scales[index].name;
    }
  }
}

TEST_F(OptionsDialog, NoUnitSelectedConvertsAtScaleOne) {
  controls_.units->SetSelection(wxNOT_FOUND);
  ASSERT_EQ(controls_.units->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(convert_probe(), expected_options({.scale = 1.0f}));
}

TEST_F(OptionsDialog, ClosedWithOkKeepsWhatTheUserChose) {
  dialog_controls_t& c = controls_;
  run_modal({
      {"dialog on screen", wait_until_on_screen(*c.dialog)},
      {"click Flip YZ", click(*c.flip_yz)},
      {"Flip YZ unchecked", wait_until([&] { return !c.flip_yz->GetValue(); })},
      {"click Triangulate Faces", click(*c.triangulate)},
      {"Triangulate Faces checked", wait_until([&] { return c.triangulate->GetValue(); })},
      {"click Smooth surfaces", click(*c.smooth)},
      {"Smooth surfaces unchecked", wait_until([&] { return !c.smooth->GetValue(); })},
      {"click Skip textures that cannot be read", click(*c.skip_textures)},
      {"Skip textures checked", wait_until([&] { return c.skip_textures->GetValue(); })},
      {"focus the units", focus(*c.units)},
      {"pick Feet", select_item("Feet")},
      {"click OK", click(*c.ok)},
  });
  EXPECT_FALSE(c.flip_yz->GetValue());
  EXPECT_TRUE(c.triangulate->GetValue());
  EXPECT_FALSE(c.new_material->GetValue());
  EXPECT_FALSE(c.smooth->GetValue());
  EXPECT_TRUE(c.skip_textures->GetValue());
  EXPECT_EQ(c.units->GetStringSelection(), "Feet");
  EXPECT_EQ(convert_probe(),
            expected_options({.scale = 12.0f, .flip_yz = false, .triangulate = true, .smooth = false}));
  EXPECT_TRUE(convert_texture_probe());
}

TEST_F(OptionsDialog, ClosedWithTheCloseBoxKeepsWhatTheUserChose) {
  dialog_controls_t& c = controls_;
  run_modal({
      {"dialog on screen", wait_until_on_screen(*c.dialog)},
      {"focus the units", focus(*c.units)},
      {"pick Feet", select_item("Feet")},
      {"click New material for each group", click(*c.new_material)},
      {"New material checked", wait_until([&] { return c.new_material->GetValue(); })},
      {"press the close box", [] { return press_close_box(::getpid(), "OrvaneImporter"); }},
  });
  EXPECT_TRUE(c.flip_yz->GetValue());
  EXPECT_TRUE(c.new_material->GetValue());
  EXPECT_TRUE(c.smooth->GetValue());
  EXPECT_FALSE(c.skip_textures->GetValue());
  EXPECT_EQ(c.units->GetStringSelection(), "Feet");
  EXPECT_EQ(convert_probe(), expected_options({.scale = 12.0f, .material_per_group = true}));
}

TEST_F(OptionsDialog, TheSecondShowingPresentsWhatTheFirstLeft) {
  dialog_controls_t& c = controls_;
  run_modal({
      {"dialog on screen", wait_until_on_screen(*c.dialog)},
      {"click Flip YZ", click(*c.flip_yz)},
      {"Flip YZ unchecked", wait_until([&] { return !c.flip_yz->GetValue(); })},
      {"click Smooth surfaces", click(*c.smooth)},
      {"Smooth surfaces unchecked", wait_until([&] { return !c.smooth->GetValue(); })},
      {"click Skip textures that cannot be read", click(*c.skip_textures)},
      {"Skip textures checked", wait_until([&] { return c.skip_textures->GetValue(); })},
      {"focus the units", focus(*c.units)},
      {"pick Miles", select_item("Miles")},
      {"press the close box", [] { return press_close_box(::getpid(), "OrvaneImporter"); }},
  });
  bool flip_shown = true, smooth_shown = true, skip_textures_shown = false;
  wxString unit_shown;
  run_modal({
      {"dialog on screen", wait_until_on_screen(*c.dialog)},
      {"read the controls", [&] {
         flip_shown = c.flip_yz->GetValue();
         smooth_shown = c.smooth->GetValue();
         skip_textures_shown = c.skip_textures->GetValue();
         unit_shown = c.units->GetStringSelection();
         return true;
       }},
      {"click OK", click(*c.ok)},
  });
  EXPECT_FALSE(flip_shown);
  EXPECT_FALSE(smooth_shown);
  EXPECT_TRUE(skip_textures_shown);
  EXPECT_EQ(unit_shown, "Miles");
  EXPECT_EQ(convert_probe(), expected_options({.scale = 63360.0f, .flip_yz = false, .smooth = false}));
  EXPECT_TRUE(convert_texture_probe());
}

// The program behind docs/options-dialog.png.
TEST_F(OptionsDialog, ScreenshotShowsTheWholeDialog) {
  const std::string picture = path("dialog.png");
  const std::string command = std::string(ORVANE_BINARY_DIR) + "/bin/orvane_dialog_screenshot '" + picture + "'";
  FILE* const program = ::popen(command.c_str(), "r");
  ASSERT_NE(program, nullptr);
  char printed[64] = {};
  const bool read = std::fgets(printed, sizeof printed, program) != nullptr;
  ASSERT_EQ(::pclose(program), 0);
  ASSERT_TRUE(read);
  const wxSize size = controls_.dialog->GetSize();
  EXPECT_EQ(std::string(printed), std::to_string(size.x) + "x" + std::to_string(size.y) + "\n");

  int width = 0, height = 0, channels = 0;
  unsigned char* const pixels = stbi_load(picture.c_str(), &width, &height, &channels, 3);
  ASSERT_NE(pixels, nullptr) << "not a picture: " << picture;
  EXPECT_EQ(wxSize(width, height), size);
  // A dialog, not an empty screen: the background, text, frames, a tick.
  std::set<int> colours;
  for (int i = 0; i < width * height; ++i) colours.insert(pixels[3 * i] << 16 | pixels[3 * i + 1] << 8 | pixels[3 * i + 2]);
  stbi_image_free(pixels);
  EXPECT_GT(colours.size(), 16u);
}

}  // namespace

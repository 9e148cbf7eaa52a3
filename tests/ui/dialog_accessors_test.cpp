// ObjOptionsDlg's option strings, read from its live controls. Built into
// this test directly (the plug-in's tests see the options only through what
// a conversion writes).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/init.h>

#include "tests/ui/dialog_controls.hpp"
#include "ui/obj_options_dlg.hpp"

namespace {

using orvane::test_support::controls_of;
using orvane::test_support::dialog_controls_t;

class Toolkit : public ::testing::Environment {
 public:
  void SetUp() override {
    wxApp::SetInstance(new wxApp);
    int argc = 0;
    started_ = wxInitialize(argc, static_cast<char**>(nullptr));
    ASSERT_TRUE(started_) << "the dialog needs a display: run the tests under xvfb-run";
  }
  void TearDown() override {
    if (started_) wxUninitialize();
  }

 private:
  bool started_ = false;
};

[[maybe_unused]] const auto* const toolkit = ::testing::AddGlobalTestEnvironment(new Toolkit);

class Accessors : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog_ = std::make_unique<ObjOptionsDlg>(nullptr);
    controls_ = controls_of(*dialog_);
    ASSERT_TRUE(controls_.flip_yz && controls_.triangulate && controls_.new_material && controls_.smooth &&
                controls_.skip_textures && controls_.units);
  }
  std::unique_ptr<ObjOptionsDlg> dialog_;
  dialog_controls_t controls_;
};

TEST_F(Accessors, DefaultsAreFlipYZSmoothAndMetersWithTexturesRequired) {
  EXPECT_EQ(dialog_->GetTitle(), "OrvaneImporter");
  EXPECT_EQ(dialog_->GetFlipYZ(), "Yes");
  EXPECT_EQ(dialog_->GetTriangulate(), "No");
  EXPECT_EQ(dialog_->GetUnitName(), "Meters");
  EXPECT_EQ(dialog_->GetNewMaterialPerGroup(), "No");
  EXPECT_EQ(dialog_->GetSmooth(), "Yes");
  EXPECT_EQ(dialog_->GetSkipUnreadableTextures(), "No");
}

TEST_F(Accessors, EachCheckBoxGivesYesOrNo) {
  const struct {
    wxCheckBox* check;
    std::string (ObjOptionsDlg::*accessor)() const;
  } rows[] = {{controls_.flip_yz, &ObjOptionsDlg::GetFlipYZ},
              {controls_.triangulate, &ObjOptionsDlg::GetTriangulate},
              {controls_.new_material, &ObjOptionsDlg::GetNewMaterialPerGroup},
              {controls_.smooth, &ObjOptionsDlg::GetSmooth},
              {controls_.skip_textures, &ObjOptionsDlg::GetSkipUnreadableTextures}};
  for (const auto& row : rows) {
    for (const bool checked : {true, false, true}) {
      row.check->SetValue(checked);
      EXPECT_EQ((dialog_.get()->*row.accessor)(), checked ? "Yes" : "No") << row.check->GetLabel();
    }
  }
  // Each reads its own control only.
  controls_.flip_yz->SetValue(false);
  controls_.triangulate->SetValue(true);
  controls_.new_material->SetValue(false);
  controls_.smooth->SetValue(true);
  EXPECT_EQ(dialog_->GetFlipYZ() + dialog_->GetTriangulate() + dialog_->GetNewMaterialPerGroup() + dialog_->GetSmooth(),
            "NoYesNoYes");
  controls_.smooth->SetValue(false);
  controls_.new_material->SetValue(true);
  EXPECT_EQ(dialog_->GetNewMaterialPerGroup() + dialog_->GetSmooth(), "YesNo");
  controls_.smooth->SetValue(true);
  controls_.skip_textures->SetValue(false);
  EXPECT_EQ(dialog_->GetSmooth() + dialog_->GetSkipUnreadableTextures(), "YesNo");
  controls_.smooth->SetValue(false);
  controls_.skip_textures->SetValue(true);
  EXPECT_EQ(dialog_->GetSmooth() + dialog_->GetSkipUnreadableTextures(), "NoYes");
}

TEST_F(Accessors, TheUnitByItsIndexOrInvalid) {
  const char* const names[] = {"Millimeters", "Centimeters", "Meters", "Kilometers", "Inches", "Feet", "Yards", "Miles"};
  for (int index = 0; index < 8; ++index) {
    controls_.units->SetSelection(index);
    EXPECT_EQ(dialog_->GetUnitName(), names[index]);
  }
  controls_.units->SetSelection(wxNOT_FOUND);
  EXPECT_EQ(dialog_->GetUnitName(), "invalid");
}

TEST_F(Accessors, TheUnitNameDoesNotComeFromTheShownText) {
  controls_.units->SetString(2, "Metres");
  controls_.units->SetSelection(2);
  EXPECT_EQ(dialog_->GetUnitName(), "Meters");
}

}  // namespace

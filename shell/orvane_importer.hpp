#pragma once
// The plug-in's importer: answers the host's ten operations and runs a
// conversion with the options of its dialog.

#include <memory>
#include <string>

#include "shell/importer_interface.hpp"

class ObjOptionsDlg;

namespace shell {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"  // see SketchUpModelImporterInterface

class OrvaneImporter final : public SketchUpModelImporterInterface {
 public:
  // With the toolkit started, builds the options dialog now, hidden and at
  // its defaults. Without it there can be no dialog: HasOptions answers no,
  // RunOptionsDialog does nothing, and conversions use the defaults.
  explicit OrvaneImporter(bool toolkit_started);
  // Destroys the dialog; the toolkit must still be running.
  ~OrvaneImporter();
  OrvaneImporter(const OrvaneImporter&) = delete;
  OrvaneImporter& operator=(const OrvaneImporter&) = delete;

  std::string GetImporterId() const override;
  int GetExtensionCount() const override;
  std::string GetExtension(int index) const override;
  std::string GetFileTypeDescription() const override;
  bool HasOptions() const override;
  // The dialog keeps whatever the user left in it, however it was closed.
  void RunOptionsDialog() override;
  bool HasProgress() const override;
  // Converts with the dialog's options as they are now. A failure that is
  // not a cancellation sends its reason as the last status message, since
  // the progress object is the plug-in's only channel to the user; for a
  // texture that cannot be read, it names the check box that skips it.
  bool ConvertFile(const std::string& input_path, const std::string& output_path, HostProgressCallback* progress,
                   void* reserved) override;
  void ReservedNotify() override;
  int ReservedQuery() const override;

 private:
  // The only store of the options; null when the toolkit did not start.
  std::unique_ptr<ObjOptionsDlg> options_dialog_;
};

#pragma GCC diagnostic pop

}  // namespace shell

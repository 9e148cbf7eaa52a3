#include "shell/orvane_importer.hpp"

#include <optional>

#include "convert/convert.hpp"
#include "convert/import_options.hpp"
#include "shell/progress.hpp"
#include "ui/obj_options_dlg.hpp"

namespace shell {

namespace {

// The dialog's defaults, for an importer that has no dialog.
const convert::FixedImportOptions default_options;

}  // namespace

OrvaneImporter::OrvaneImporter(bool toolkit_started) {
  if (toolkit_started) options_dialog_ = std::make_unique<ObjOptionsDlg>(nullptr);
}

OrvaneImporter::~OrvaneImporter() = default;

std::string OrvaneImporter::GetImporterId() const { return "com.orvane.importers.obj"; }

int OrvaneImporter::GetExtensionCount() const { return 1; }

std::string OrvaneImporter::GetExtension(int) const { return "obj"; }

std::string OrvaneImporter::GetFileTypeDescription() const { return "OBJ Files (*.obj)"; }

bool OrvaneImporter::HasOptions() const { return options_dialog_ != nullptr; }

void OrvaneImporter::RunOptionsDialog() {
  // Nothing may reach the host: a failing dialog just closes.
  try {
    if (options_dialog_ != nullptr) options_dialog_->ShowModal();
  } catch (...) {
  }
}

bool OrvaneImporter::HasProgress() const { return true; }

bool OrvaneImporter::ConvertFile(const std::string& input_path, const std::string& output_path,
                                 HostProgressCallback* progress, void*) {
  // Nothing may reach the host: whatever fails here is a failed conversion.
  try {
    const convert::ObjImportOptions& options =
        options_dialog_ != nullptr ? static_cast<const convert::ObjImportOptions&>(*options_dialog_) : default_options;
    std::optional<HostProgress> host_progress;
    if (progress != nullptr) host_progress.emplace(*progress);
    convert::ConversionReport report;
    const bool converted =
        convert::ConvertObjFile(options, input_path, output_path, host_progress ? &*host_progress : nullptr, &report);
    if (progress != nullptr && !report.cancelled) {
      // The host's only channel to the user: each warning, then why it failed.
      for (const std::string& warning : report.warnings) progress->SetStatusMessage("warning: " + warning);
      // The tool names its flag for a texture that cannot be read; here
      // the way around it is the dialog's check box, when there is one.
      if (!converted && !report.message.empty())
        progress->SetStatusMessage(report.texture_failed && options_dialog_ != nullptr
                                       ? report.message + "; check \"Skip textures that cannot be read\" in the "
                                                          "import options to import without it"
                                       : report.message);
    }
    return converted;
  } catch (...) {
    try {
      if (progress != nullptr) progress->SetStatusMessage("The conversion failed: the plug-in met an error it cannot name");
    } catch (...) {
    }
    return false;
  }
}

void OrvaneImporter::ReservedNotify() {}

int OrvaneImporter::ReservedQuery() const { return 0; }

}  // namespace shell

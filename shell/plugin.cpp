// The library's load and unload, and its one export.
//
// Load starts the toolkit; unload destroys the importer (and with it the
// options dialog) and then stops the toolkit, in that order, because the
// toolkit's stop destroys every top-level window still alive.

#include <cstdlib>
#include <new>

#include <wx/app.h>
#include <wx/init.h>

#include "shell/importer_app.hpp"
#include "shell/importer_interface.hpp"
#include "shell/orvane_importer.hpp"
#include "support/platform.hpp"

namespace {

// Whether the toolkit started, asked once at load and never again: after a
// failed start the toolkit's count has still risen, so a second start would
// report success with no application behind it. Destroying the record stops
// the toolkit if, and only if, it started: stopping after a failed start
// crashes inside the toolkit.
class ToolkitStartRecord {
 public:
  ToolkitStartRecord() {
    int argc = 0;
    started_ = wxInitialize(argc, static_cast<char**>(nullptr));
  }
  ~ToolkitStartRecord() {
    if (started_) wxUninitialize();
  }
  ToolkitStartRecord(const ToolkitStartRecord&) = delete;
  ToolkitStartRecord& operator=(const ToolkitStartRecord&) = delete;

  [[nodiscard]] bool started() const noexcept { return started_; }

 private:
  bool started_ = false;
};

shell::OrvaneImporter* importer = nullptr;             // created by the first call of the export
ToolkitStartRecord* toolkit_record = nullptr;  // created at load

void UnloadPlugin() noexcept {
  delete importer;
  importer = nullptr;
  delete toolkit_record;
  toolkit_record = nullptr;
}

// The library's constructor is its load notification. The matching unload is
// not the ELF destructor: at process exit that runs after the toolkit's own
// statics are gone, and stopping the toolkit then crashes. A function that a
// shared library registers with atexit runs when the library is unloaded or
// at exit, whichever comes first, and before those statics are destroyed.
// The library is linked -z nodelete (GTK cannot be loaded a second time into
// a process), so in practice that is at exit.
__attribute__((constructor)) void LoadPlugin() noexcept {
  try {
    wxApp::SetInstance(new shell::OrvaneImporterApp);
    toolkit_record = new ToolkitStartRecord;
  } catch (...) {
    // Out of memory at load: the library loads anyway, without a toolkit.
  }
  std::atexit(UnloadPlugin);
}

}  // namespace

SketchUpModelImporterInterface* GetSketchUpModelImporterInterface() {
  if (importer != nullptr) return importer;
  try {
    // Without a display the toolkit may start (Windows) and still make no
    // window: then there is no dialog, as where it cannot start at all.
    importer = new shell::OrvaneImporter(toolkit_record != nullptr && toolkit_record->started() &&
                                         support::platform::can_make_windows());
  } catch (...) {
    // Nothing may unwind into the host; it gets null and may ask again.
    importer = nullptr;
  }
  return importer;
}

#pragma once
// The host application's importer interface, and the plug-in's one export
// through which the host obtains the importer. The slot order, arguments and
// results are the host's ABI; the host's string type is std::string. This
// header needs no toolkit: a host includes it to load the plug-in.

#include <string>

#include "shell/host_progress.hpp"
#include "support/platform.hpp"

// The host's interface declares no destructor: the host never destroys the
// importer (the plug-in does, at unload, through its own type), so deleting
// through this base, which the warning is about, never happens.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class SketchUpModelImporterInterface {
 public:
  // Slot 0: a constant identifier, in reverse-domain style.
  virtual std::string GetImporterId() const = 0;
  // Slot 1: how many file extensions the importer reads.
  virtual int GetExtensionCount() const = 0;
  // Slot 2: the extension at `index`, without the dot.
  virtual std::string GetExtension(int index) const = 0;
  // Slot 3: the file type as the host's file chooser lists it.
  virtual std::string GetFileTypeDescription() const = 0;
  // Slot 4: whether RunOptionsDialog shows a dialog.
  virtual bool HasOptions() const = 0;
  // Slot 5: shows the options dialog modally; returns when it is closed.
  virtual void RunOptionsDialog() = 0;
  // Slot 6: whether ConvertFile reports progress.
  virtual bool HasProgress() const = 0;
  // Slot 7: reads `input_path` and writes the model to `output_path`,
  // reporting to `progress` (may be null). True when the model was written.
  // `reserved` belongs to the host and is ignored. The host runs one
  // conversion at a time: one that starts while another runs, from another
  // thread, fails at once and says so as its status message.
  virtual bool ConvertFile(const std::string& input_path, const std::string& output_path,
                           HostProgressCallback* progress, void* reserved) = 0;
  // Slots 8 and 9 are reserved by the host.
  virtual void ReservedNotify() = 0;
  virtual int ReservedQuery() const = 0;
};

#pragma GCC diagnostic pop

// The export's name and type, for a host that looks it up with dlsym.
inline constexpr const char importer_export_name[] = "GetSketchUpModelImporterInterface";
using GetImporterInterfaceFunction = SketchUpModelImporterInterface* (*)();

// The library's only export. Returns the one importer, creating it on the
// first call; later calls return the same object. Null only when the importer
// could not be created (out of memory); the next call tries again. The host
// calls it from one thread at a time.
extern "C" SUPPORT_PLATFORM_EXPORT SketchUpModelImporterInterface* GetSketchUpModelImporterInterface();

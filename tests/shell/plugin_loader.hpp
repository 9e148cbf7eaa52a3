#pragma once
// The plug-in as a host sees it: opened with dlopen, used only through the
// export and the host's interface.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "shell/importer_interface.hpp"

namespace orvane::test_support {

// Opens the plug-in (once per process: later calls return the same handle).
inline void* open_plugin() {
  void* const handle = ::dlopen(ORVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot open the plug-in: %s\n", ::dlerror());
    std::abort();
  }
  return handle;
}

inline GetImporterInterfaceFunction plugin_export(void* handle) {
  const auto function = reinterpret_cast<GetImporterInterfaceFunction>(::dlsym(handle, importer_export_name));
  if (function == nullptr) {
    std::fprintf(stderr, "the plug-in has no %s\n", importer_export_name);
    std::abort();
  }
  return function;
}

// The importer of the plug-in opened for the whole test process.
inline SketchUpModelImporterInterface& plugin_importer() {
  static void* const handle = open_plugin();
  SketchUpModelImporterInterface* const importer = plugin_export(handle)();
  if (importer == nullptr) {
    std::fprintf(stderr, "the plug-in gave no importer\n");
    std::abort();
  }
  return *importer;
}

}  // namespace orvane::test_support

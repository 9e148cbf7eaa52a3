// orvane_dialog_screenshot OUT.png: shows the plug-in's options dialog as a
// host does and saves a picture of it, cropped to the dialog, with
// ImageMagick's import. Prints the dialog's size as WIDTHxHEIGHT. Needs a
// display: run under xvfb-run.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/debug.h>

#include "tests/shell/plugin_loader.hpp"
#include "tests/ui/dialog_controls.hpp"
#include "tests/ui/modal_script.hpp"

namespace {

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A toolkit assert would open a modal dialog of its own and never return.
void ExitOnAssert(const wxString& file, int line, const wxString&, const wxString& condition, const wxString& message) {
  std::fprintf(stderr, "toolkit assert at %s:%d: %s %s\n", file.utf8_str().data(), line, condition.utf8_str().data(),
               message.utf8_str().data());
  std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }
  wxSetAssertHandler(ExitOnAssert);
  const std::string output = argv[1];
  SketchUpModelImporterInterface& importer = orvane::test_support::plugin_importer();
  const auto controls = orvane::test_support::find_options_dialog();
  if (controls.dialog == nullptr) {
    std::fprintf(stderr, "the plug-in has no options dialog (is there a display?)\n");
    return 1;
  }
  wxDialog& dialog = *controls.dialog;
  wxRect rect;
  int status = -1;
  orvane::test_support::ModalScript script(
      dialog, {
                  {"dialog on screen", orvane::test_support::wait_until_on_screen(dialog)},
                  {"capture", [&] {
                     rect = dialog.GetScreenRect();
                     const std::string command = "/usr/bin/import -window root -crop " + std::to_string(rect.width) +
                                                 "x" + std::to_string(rect.height) + "+" + std::to_string(rect.x) +
                                                 "+" + std::to_string(rect.y) + " +repage " + ShellQuote(output);
                     status = std::system(command.c_str());
                     return true;
                   }},
                  {"close", [&] {
                     dialog.EndModal(wxID_OK);
                     return true;
                   }},
              });
  script.run([&] { importer.RunOptionsDialog(); });
  if (!script.completed() || status != 0) {
    std::fprintf(stderr, "no picture taken (stopped at: %s, import's status %d)\n", script.stuck_at().c_str(), status);
    return 1;
  }
  std::printf("%dx%d\n", rect.width, rect.height);
  return 0;
}

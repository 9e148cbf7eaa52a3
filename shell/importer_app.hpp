#pragma once
// The toolkit's application object for the plug-in.

#include <wx/app.h>

namespace shell {

// Registered as the toolkit's application before the toolkit starts, because
// the toolkit's windows (the options dialog) need one. Starting the toolkit
// inside a library runs no event loop and never calls OnInit, so nothing of
// this class runs beyond the toolkit's own code. Once registered, the toolkit
// owns it: it deletes it when it stops, or at once if it fails to start.
class OrvaneImporterApp final : public wxApp {};

}  // namespace shell

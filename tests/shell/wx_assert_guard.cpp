// Linked into every test binary that brings up the toolkit: a failing
// toolkit assert would otherwise open a modal dialog and hang the test.

#include <cstdio>

#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/string.h>

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message) {
  // Also on standard error: a test that runs in a child process reports
  // only through its exit status and its output.
  std::fprintf(stderr, "toolkit assert at %s:%d in %s: %s %s\n", file.utf8_str().data(), line,
               function.utf8_str().data(), condition.utf8_str().data(), message.utf8_str().data());
  ADD_FAILURE_AT(file.utf8_str().data(), line) << "toolkit assert in " << function.utf8_str().data() << ": "
                                               << condition.utf8_str().data() << " " << message.utf8_str().data();
}

// Before main, so before any test opens the plug-in and the toolkit starts.
[[maybe_unused]] const auto previous_handler = wxSetAssertHandler(FailOnAssert);

}  // namespace

#include "shell/progress.hpp"

#include <exception>
#include <string>

void ReportProgress(HostProgressCallback* progress, double percent, const char* message) {
  if (progress == nullptr) return;
  // A cancellation carries no text of its own: the driver treats it like any
  // other failure, but reports nothing to the user.
  if (progress->IsCancelRequested()) throw std::exception();
  progress->SetPercentComplete(percent);
  // The reader reports every thousand bytes: the text's room is kept.
  thread_local std::string text;
  text.assign(message);
  progress->SetStatusMessage(text);
}

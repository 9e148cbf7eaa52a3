/*
 * Turns a stop request into an exception, which unwinds the caller's loop at once.
 */
#include "objlib/progress.hpp"

namespace objlib {

void report_progress(progress_t* progress, double percent, std::string_view message) {
  if (progress == nullptr) return;
  if (progress->stop_requested()) throw cancelled_t();
  progress->report(percent, message);
}

}  // namespace objlib

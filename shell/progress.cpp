/*
 * Hands each progress report on to the host as percent and text.
 */
#include "shell/progress.hpp"

namespace shell {

void HostProgress::report(double percent, std::string_view message) {
  host_.SetPercentComplete(percent);
  text_.assign(message);
  host_.SetStatusMessage(text_);
}

}  // namespace shell

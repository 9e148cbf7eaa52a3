#include "shell/progress.hpp"

void HostProgress::report(double percent, std::string_view message) {
  host_.SetPercentComplete(percent);
  text_.assign(message);
  host_.SetStatusMessage(text_);
}

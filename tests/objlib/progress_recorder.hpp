#pragma once
// A host progress object for tests: records every call, and can answer the
// cancel query with yes from a given query on.

#include <charconv>
#include <string>
#include <vector>

#include "shell/host_progress.hpp"

namespace orvane::testing {

class ProgressRecorder final : public HostProgressCallback {
 public:
  // Cancel from the n-th query on (1-based); 0 never cancels.
  explicit ProgressRecorder(int cancel_at_query = 0) : cancel_at_query_(cancel_at_query) {}

  bool IsCancelRequested() override {
    ++queries;
    events.push_back("cancel?");
    return cancel_at_query_ != 0 && queries >= cancel_at_query_;
  }
  void SetPercentComplete(double percent) override {
    char text[32];
    events.push_back(std::string(text, std::to_chars(text, text + sizeof text, percent).ptr) + "%");
  }
  void SetStatusMessage(const std::string& message) override { events.push_back(message); }

  // The reports as "PERCENT% MESSAGE", one per report that got through.
  std::vector<std::string> reports() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < events.size(); ++i)
      if (!events[i].empty() && events[i].back() == '%' && events[i] != "cancel?") out.push_back(events[i] + " " + events[i + 1]);
    return out;
  }

  int queries = 0;
  std::vector<std::string> events;

 private:
  int cancel_at_query_;
};

}  // namespace orvane::testing

#pragma once
// Progress objects for tests: they record every call, and can answer the
// stop question with yes from a given question on.

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "objlib/progress.hpp"

namespace orvane::test_support {

// What a recorder saw: "cancel?" for each question, "PERCENT%" and the
// message for each report.
class ProgressEvents {
 public:
  // Say stop from the n-th question on (1-based); 0 never stops.
  explicit ProgressEvents(int cancel_at_query = 0) : cancel_at_query_(cancel_at_query) {}

  // The reports as "PERCENT% MESSAGE", one per report that got through.
  std::vector<std::string> reports() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < events.size(); ++i)
      if (!events[i].empty() && events[i].back() == '%' && events[i] != "cancel?") out.push_back(events[i] + " " + events[i + 1]);
    return out;
  }

  int queries = 0;
  std::vector<std::string> events;

 protected:
  bool ask() {
    ++queries;
    events.push_back("cancel?");
    return cancel_at_query_ != 0 && queries >= cancel_at_query_;
  }
  void percent(double value) {
    char text[32];
    events.push_back(std::string(text, std::to_chars(text, text + sizeof text, value).ptr) + "%");
  }

 private:
  int cancel_at_query_;
};

// The core's progress contract, recorded.
class ProgressRecorder final : public objlib::progress_t, public ProgressEvents {
 public:
  using ProgressEvents::ProgressEvents;
  bool stop_requested() override { return ask(); }
  void report(double value, std::string_view message) override {
    percent(value);
    events.emplace_back(message);
  }
};

}  // namespace orvane::test_support

#pragma once
// A host's progress object for tests, recorded as ProgressRecorder records
// the core's.

#include "shell/host_progress.hpp"
#include "tests/objlib/progress_recorder.hpp"

namespace orvane::test_support {

class HostProgressRecorder final : public HostProgressCallback, public ProgressEvents {
 public:
  using ProgressEvents::ProgressEvents;
  bool IsCancelRequested() override { return ask(); }
  void SetPercentComplete(double value) override { percent(value); }
  void SetStatusMessage(const std::string& message) override { events.push_back(message); }
};

}  // namespace orvane::test_support

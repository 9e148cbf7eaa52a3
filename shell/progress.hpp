#pragma once
// The host's progress object as the core's progress contract: a cancel
// request is asked for first, then the percent and the message are sent,
// the host's three slots in that order.

#include <string>

#include "objlib/progress.hpp"
#include "shell/host_progress.hpp"

namespace shell {

class HostProgress final : public objlib::progress_t {
 public:
  explicit HostProgress(HostProgressCallback& host) : host_(host) {}
  bool stop_requested() override { return host_.IsCancelRequested(); }
  void report(double percent, std::string_view message) override;

 private:
  HostProgressCallback& host_;
  std::string text_;  // the message, its room kept from report to report
};

}  // namespace shell

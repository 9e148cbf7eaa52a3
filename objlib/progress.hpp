#pragma once
// How a long task (reading, building, saving) tells whoever runs it how far
// it has come, and learns that it should stop. The core's own contract: a
// host's progress object is adapted to it at the edges: the plug-in and the
// command-line host.

#include <exception>
#include <string_view>

namespace objlib {

class progress_t {
 public:
  virtual ~progress_t() = default;
  // Whether the task should stop now.
  virtual bool stop_requested() = 0;
  // How far it has come (0 to 100), and what it is doing.
  virtual void report(double percent, std::string_view message) = 0;
};

// Thrown where a task notices that it should stop.
class cancelled_t : public std::exception {
 public:
  [[nodiscard]] const char* what() const noexcept override { return "cancelled"; }
};

// Asks whether to stop, throwing cancelled_t if so before anything is
// reported; otherwise reports. Does nothing when `progress` is null. Out of
// line: the readers' loops that call it stay small.
void report_progress(progress_t* progress, double percent, std::string_view message);

}  // namespace objlib

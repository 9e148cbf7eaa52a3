#pragma once
// A save's reports to its caller: how far it has come, and whether to stop.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "sketchup/model_save.h"

namespace sketchup {

// Thrown out of a writer when the caller asked to stop.
struct save_cancelled {};

// Counts faces prepared and bytes written, and hands the caller a percent at
// least every 100,000 faces and every 64 MiB. A save prepares (walks every
// face to size what it will write), then writes; preparing is the first
// tenth of the percent. Without a hook it costs a comparison a call.
class save_progress {
 public:
  static constexpr std::size_t faces_between_reports = 100'000;
  static constexpr std::uint64_t bytes_between_reports = std::uint64_t{64} << 20;

  save_progress() = default;
  save_progress(su_save_progress_t hook, void* context, std::size_t total_faces) noexcept
      : hook_(hook), context_(context), total_faces_(total_faces) {
    if (hook_ != nullptr) {
      next_faces_ = faces_between_reports;
      next_bytes_ = bytes_between_reports;
    }
  }

  void faces(std::size_t count) {
    faces_ += count;
    if (faces_ >= next_faces_) [[unlikely]] {
      next_faces_ = faces_ + faces_between_reports;
      report();
    }
  }
  void bytes(std::uint64_t count) {
    bytes_ += count;
    if (bytes_ >= next_bytes_) [[unlikely]] {
      next_bytes_ = bytes_ + bytes_between_reports;
      report();
    }
  }
  // Preparing is done; what follows writes about `expected_bytes` (0: not
  // known, the faces then tell the progress, each face being visited
  // `face_visits` times).
  void start_writing(std::uint64_t expected_bytes, std::size_t face_visits = 1) {
    writing_ = true;
    expected_bytes_ = expected_bytes;
    total_faces_ *= face_visits;
    faces_ = 0;
    report();
  }
  [[nodiscard]] bool cancelled() const noexcept { return cancelled_; }

 private:
  void report();

  su_save_progress_t hook_ = nullptr;
  void* context_ = nullptr;
  std::size_t total_faces_ = 0;
  std::size_t faces_ = 0;
  std::size_t next_faces_ = std::numeric_limits<std::size_t>::max();
  std::uint64_t bytes_ = 0;
  std::uint64_t next_bytes_ = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t expected_bytes_ = 0;
  bool writing_ = false;
  bool cancelled_ = false;
};

}  // namespace sketchup

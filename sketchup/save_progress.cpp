/*
 * Turns the running counts of faces and bytes into a percent for the caller's hook, and unwinds
 * the save with save_cancelled when the hook answers nonzero.
 */
#include "sketchup/save_progress.hpp"

#include <algorithm>

namespace sketchup {

void save_progress::report() {
  if (hook_ == nullptr) return;
  const auto share = [](double done, double total) { return total > 0 ? std::min(1.0, done / total) : 1.0; };
  const double faces = static_cast<double>(faces_), total = static_cast<double>(total_faces_);
  double percent = 0;
  if (!writing_) {
    percent = 10 * share(faces, total);
  } else if (expected_bytes_ > 0) {
    // Half of the expected bytes gives 10 + 90 * 0.5 = 55; share stops at 1, so writing more than
    // expected stays at 100.
    percent = 10 + 90 * share(static_cast<double>(bytes_), static_cast<double>(expected_bytes_));
  } else {
    percent = 10 + 90 * share(faces, total);
  }
  if (hook_(context_, percent) != 0) {
    cancelled_ = true;
    hook_ = nullptr;  // nothing more is asked once it said stop
    next_faces_ = std::numeric_limits<std::size_t>::max();
    next_bytes_ = std::numeric_limits<std::uint64_t>::max();
    throw save_cancelled{};
  }
}

}  // namespace sketchup

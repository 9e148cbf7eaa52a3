#include "objlib/line_source.hpp"

#include <algorithm>
#include <cstring>

namespace objlib {

line_source_t::line_source_t(std::istream& in, std::size_t block_size, line_ends_t line_ends)
    : buffer_(in.rdbuf()), block_size_(std::max<std::size_t>(block_size, 1)), line_ends_(line_ends) {
  if (buffer_ == nullptr) {
    input_done_ = true;
  } else {
    block_.resize(block_size_ + padding);
  }
}

bool line_source_t::fill() {
  if (input_done_) return false;
  if (cursor_ > 0) {
    // Keep the unfinished line: move it to the front of the block.
    const std::size_t kept = filled_ - cursor_;
    if (kept != 0) std::memmove(block_.data(), block_.data() + cursor_, kept);
    offset_ += cursor_;
    filled_ = kept;
    scanned_ -= cursor_;
    cursor_ = 0;
  }
  // A line longer than the block: the block grows to hold it.
  if (filled_ == block_.size() - padding) block_.resize((block_.size() - padding) * 2 + padding);
  std::streamsize got = 0;
  try {
    got = buffer_->sgetn(block_.data() + filled_,
                         static_cast<std::streamsize>(block_.size() - padding - filled_));
  } catch (...) {
    got = 0;  // a failing buffer ends the input
  }
  if (got <= 0) {
    input_done_ = true;
    return false;
  }
  filled_ += static_cast<std::size_t>(got);
  return true;
}

std::size_t line_source_t::find_line_end() {
  for (;;) {
    if (scanned_ < filled_) {
      const char* const from = block_.data() + scanned_;
      if (line_ends_ == line_ends_t::lf) {
        const void* lf = std::memchr(from, '\n', filled_ - scanned_);
        if (lf != nullptr) return static_cast<std::size_t>(static_cast<const char*>(lf) - block_.data());
      } else {
        // A character at a time: two searches with memchr would look past
        // each line for the other character, again for every line.
        const char* const to = block_.data() + filled_;
        const char* end = std::find_if(from, to, [](char c) { return c == '\r' || c == '\n'; });
        if (end != to) return static_cast<std::size_t>(end - block_.data());
      }
      scanned_ = filled_;
    }
    if (!fill()) return filled_;
  }
}

std::string_view line_source_t::read_physical_line() {
  const std::size_t line_end = find_line_end();
  const char* start = block_.data() + cursor_;
  std::size_t length = line_end - cursor_;
  if (line_end == filled_) {
    // The input ended before an LF: whatever was read is the line.
    at_end_ = true;
    cursor_ = scanned_ = filled_;
    return {start, length};
  }
  cursor_ = scanned_ = line_end + 1;
  ++next_line_number_;
  if (line_ends_ == line_ends_t::lf && length != 0 && start[length - 1] == '\r') --length;
  return {start, length};
}

std::string_view line_source_t::read_logical_line_slowly() {
  if (at_end_) return {};
  const std::string_view line = read_physical_line();
  if (line.empty() || line.back() != '\\') return line;
  // Continuations are joined in a copy, since the pieces are not adjacent in the block.
  joined_.assign(line.data(), line.size() - 1);
  for (;;) {
    if (!at_end_) joined_.append(read_physical_line());
    if (joined_.empty() || joined_.back() != '\\') break;
    joined_.pop_back();
  }
  const std::size_t length = joined_.size();
  joined_.append(padding, '\0');
  return {joined_.data(), length};
}

}  // namespace objlib

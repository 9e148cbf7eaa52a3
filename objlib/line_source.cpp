#include "objlib/line_source.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace objlib {

namespace {

// "4 GiB", "2.5 GiB", "12 MiB", "100 bytes": a size rounded down to a tenth of
// its unit, written without the user's locale.
std::string describe_size(std::uint64_t bytes) {
  static constexpr struct {
    std::uint64_t size;
    const char* name;
  } units[] = {{std::uint64_t{1} << 30, " GiB"}, {std::uint64_t{1} << 20, " MiB"}, {std::uint64_t{1} << 10, " KiB"}};
  for (const auto& unit : units) {
    if (bytes < unit.size) continue;
    const std::uint64_t tenths = (bytes % unit.size) * 10 / unit.size;
    return std::to_string(bytes / unit.size) + (tenths != 0 ? "." + std::to_string(tenths) : "") + unit.name;
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace

line_too_long_t::line_too_long_t(std::uint64_t line, std::uint64_t bytes_read)
    : std::runtime_error("a line too long to read (more than " + describe_size(bytes_read) + ")"),
      line_(line), bytes_read_(bytes_read) {}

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
  if (filled_ == block_.size() - padding) grow_block();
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
  // Grown blocks are not cleared: the padding after the data is.
  std::memset(block_.data() + filled_, 0, padding);
  return true;
}

void line_source_t::grow_block() {
  const std::size_t data = block_.size() - padding;
  std::size_t wanted = data <= (std::numeric_limits<std::size_t>::max() - padding) / 2 ? data * 2 : 0;
  // What is left of the input is as long as the line can be; a size that
  // proves wrong (a file that grows) gives way to doubling again.
  const std::uint64_t left = input_size_ > offset_ ? input_size_ - offset_ : 0;
  if (left > data && left < wanted) wanted = static_cast<std::size_t>(left);
  try {
    if (wanted == 0) throw std::bad_alloc();
    // Room without clearing it: the pages of a big block are touched only
    // as the input fills them.
    block_.reserve(wanted + padding);
  } catch (const std::bad_alloc&) {
    throw line_too_long_t(line_number_, filled_ - cursor_);
  }
  block_.commit_size(wanted + padding);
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
  try {
    joined_.assign(line.data(), line.size() - 1);
    for (;;) {
      if (!at_end_) joined_.append(read_physical_line());
      if (joined_.empty() || joined_.back() != '\\') break;
      joined_.pop_back();
    }
    const std::size_t length = joined_.size();
    joined_.append(padding, '\0');
    return {joined_.data(), length};
  } catch (const std::bad_alloc&) {
    throw line_too_long_t(line_number_, joined_.size());
  } catch (const std::length_error&) {
    throw line_too_long_t(line_number_, joined_.size());
  }
}

}  // namespace objlib

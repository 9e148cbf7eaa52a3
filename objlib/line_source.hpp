#pragma once
// Logical lines straight out of a stream's buffer, read in large blocks, for
// both readers. The rules: characters up to the next line end are a physical
// line, and the line end is not part of it. Line ends are LF, with one CR
// directly before it counted in (a lone CR is an ordinary character), or, in
// a text of lone CRs (line_ends_t::cr), every CR and every LF. At the end of
// input whatever was read is the line. While a line ends in a backslash, the
// backslash is removed and the next physical line appended with nothing in
// between; at the end of input that piece is empty, so a last line loses all
// its trailing backslashes.
//
// A line that lies within one block is handed out as a view into it; only a
// line that crosses a block edge is moved to the front of the block, and
// only a line with backslash continuations is copied. A line longer than the
// block makes it grow, to no more than what is left of the input when its
// size is known, so that a long line costs its length once.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "objlib/text_input.hpp"
#include "support/bulk_vector.hpp"

namespace objlib {

// A line that memory cannot hold: no block large enough for it could be had.
// what() says so, with the size read of it ("a line too long to read (more
// than 4 GiB)"); the readers name the file and line().
class line_too_long_t : public std::runtime_error {
 public:
  line_too_long_t(std::uint64_t line, std::uint64_t bytes_read);
  // The physical line (from 1) on which the logical line begins.
  [[nodiscard]] std::uint64_t line() const noexcept { return line_; }
  [[nodiscard]] std::uint64_t bytes_read() const noexcept { return bytes_read_; }

 private:
  std::uint64_t line_;
  std::uint64_t bytes_read_;
};

class line_source_t {
 public:
  static constexpr std::size_t default_block_size = std::size_t{1} << 20;
  // Every line handed out is followed by at least this many readable bytes,
  // so that value readers may look at a word's worth at a time.
  static constexpr std::size_t padding = 16;

  // Reads from the stream's current position of its buffer.
  explicit line_source_t(std::istream& in, std::size_t block_size = default_block_size,
                         line_ends_t line_ends = line_ends_t::lf);
  // Reads the text, with the line ends that it has.
  explicit line_source_t(text_input_t& text, std::size_t block_size = default_block_size)
      : line_source_t(text.stream(), block_size, text.line_ends()) {
    input_size_ = text.size();
  }

  // Whether a read has run into the end of the input (or a read error).
  [[nodiscard]] bool at_end() const noexcept { return at_end_; }
  // Byte offset in the input at which the next line begins.
  [[nodiscard]] std::uint64_t position() const noexcept { return offset_ + cursor_; }
  // 1-based physical line on which the line last read began.
  [[nodiscard]] std::uint64_t line_number() const noexcept { return line_number_; }

  // The next logical line. The view lasts until the next call. Throws
  // line_too_long_t for a line that memory cannot hold.
  std::string_view read_logical_line() {
    // The common case inline: a whole line without continuation in the block.
    line_number_ = next_line_number_;
    if (!at_end_ && cursor_ != filled_ && line_ends_ == line_ends_t::lf) {
      const char* start = block_.data() + cursor_;
      const void* lf = std::memchr(start, '\n', filled_ - cursor_);
      if (lf != nullptr) {
        std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
        const std::size_t next = cursor_ + length + 1;
        if (length != 0 && start[length - 1] == '\r') --length;
        if (length == 0 || start[length - 1] != '\\') {
          cursor_ = scanned_ = next;
          ++next_line_number_;
          return {start, length};
        }
      }
    }
    return read_logical_line_slowly();
  }

 private:
  std::string_view read_logical_line_slowly();
  // Finds the end of the physical line that starts at cursor_, reading more
  // input as needed. Returns the offset of its line end (the LF, or the CR or
  // LF) in the block, or of the end of the data when the input ended first.
  std::size_t find_line_end();
  // One physical line, without its line end.
  std::string_view read_physical_line();
  bool fill();
  // Makes the block larger, for a line that fills it.
  void grow_block();

  std::streambuf* buffer_;
  std::size_t block_size_;
  support::bulk_vector<char> block_;
  std::size_t cursor_ = 0;  // start of unread data in block_
  std::size_t filled_ = 0;  // end of valid data in block_
  std::size_t scanned_ = 0; // no line end in [cursor_, scanned_)
  std::uint64_t offset_ = 0;  // input offset of block_[0]
  std::uint64_t input_size_ = 0;  // bytes of input; 0 when unknown
  std::uint64_t line_number_ = 0;
  std::uint64_t next_line_number_ = 1;
  bool at_end_ = false;
  bool input_done_ = false;
  line_ends_t line_ends_;
  std::string joined_;
};

}  // namespace objlib

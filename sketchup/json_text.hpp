#pragma once
// JSON written as text straight to a sink, for documents too big to build in
// memory first. The caller writes the punctuation of its records; this class
// gets numbers and strings right, and places the commas between the items of
// the lists it opens.

#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sketchup/output_file.hpp"

namespace sketchup {

class json_text {
 public:
  explicit json_text(byte_sink& out);
  ~json_text() = default;
  json_text(const json_text&) = delete;
  json_text& operator=(const json_text&) = delete;

  json_text& raw(std::string_view text) {
    if (text.size() > room()) [[unlikely]]
      return raw_long(text);
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
    return *this;
  }
  // The shortest text that reads back as the same double; negative zero as
  // -0.0, since many readers take "-0" for the integer 0.
  json_text& number(double value);
  // The shortest text that reads back as the same float, negative zero
  // again as -0.0: for values stored as floats, such as glTF's bounds.
  json_text& shortest_float(float value);
  json_text& count(std::size_t value) {
    if (room() < 24) [[unlikely]]
      flush();
    end_ = std::to_chars(end_, end_ + 24, value).ptr;
    return *this;
  }
  // A quoted string; bytes that are not UTF-8 come out as U+FFFD.
  json_text& string(std::string_view text);
  // A line break and `depth` levels of indentation.
  json_text& line(std::size_t depth);
  // An array or object whose commas this writer places: `open` it with its
  // bracket ('[' or '{'), begin each element or member with `item`, and
  // `close` it with the other bracket.
  json_text& open(char bracket) {
    put(bracket);
    firsts_.push_back(1);
    return *this;
  }
  json_text& item() {
    if (firsts_.back() == 0) put(',');
    firsts_.back() = 0;
    return *this;
  }
  json_text& close(char bracket) {
    firsts_.pop_back();
    put(bracket);
    return *this;
  }
  // For text made in place: room for `size` bytes (at most 4 KiB), where
  // the caller writes, then hands advance() the end of what it wrote.
  char* room_for(std::size_t size) {
    if (room() < size) [[unlikely]]
      flush();
    return end_;
  }
  void advance(char* end) noexcept { end_ = end; }
  // Passes everything written so far to the sink; call at the end.
  void flush();
  // Bytes written and not yet passed on.
  [[nodiscard]] std::size_t pending() const noexcept { return static_cast<std::size_t>(end_ - buffer_.get()); }

 private:
  static constexpr std::size_t buffer_size = 1 << 16;
  [[nodiscard]] std::size_t room() const noexcept { return buffer_size - pending(); }
  void put(char c) {
    if (room() == 0) [[unlikely]]
      flush();
    *end_++ = c;
  }
  json_text& raw_long(std::string_view text);

  byte_sink& out_;
  std::unique_ptr<char[]> buffer_;
  char* end_;
  std::vector<unsigned char> firsts_;  // per open list: 1 while no item is written
};

// Passes bytes on to another sink, counting them.
class counting_sink_to final : public byte_sink {
 public:
  explicit counting_sink_to(byte_sink& out) : out_(out) {}
  void write(const void* data, std::size_t size) override {
    out_.write(data, size);
    bytes_ += size;
  }
  [[nodiscard]] std::size_t bytes() const noexcept { return bytes_; }

 private:
  byte_sink& out_;
  std::size_t bytes_ = 0;
};

}  // namespace sketchup

#include "sketchup/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

namespace sketchup {

json_text::json_text(byte_sink& out)
    : out_(out), buffer_(std::make_unique<char[]>(buffer_size)), end_(buffer_.get()) {}

json_text& json_text::raw_long(std::string_view text) {
  flush();
  if (text.size() > buffer_size) {
    out_.write(text.data(), text.size());
  } else {
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
  }
  return *this;
}

json_text& json_text::number(double value) {
  if (value == 0 && std::signbit(value)) return raw("-0.0");
  if (room() < 32) flush();
  end_ = std::to_chars(end_, end_ + 32, value).ptr;
  return *this;
}

json_text& json_text::shortest_float(float value) {
  if (value == 0 && std::signbit(value)) return raw("-0.0");
  // Most coordinates are short decimals: the fewest decimals d whose
  // rounding reads back as the value, tested the way a reader reads the
  // text (to the nearest double, then to the nearest float), written as an
  // integer and a point. Others go to the general routine.
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude >= 1e-3 && magnitude < 1e7) {
    static constexpr std::uint64_t powers[] = {1, 10, 100, 1000, 10'000, 100'000, 1'000'000, 10'000'000,
                                               100'000'000, 1'000'000'000};
    const auto target = static_cast<float>(magnitude);
    for (int d = 0; d < 10; ++d) {
      const double scale = static_cast<double>(powers[d]);
      // Rounded by truncating a half more: below 2^53, as the range keeps it.
      const auto digits = static_cast<std::uint64_t>(magnitude * scale + 0.5);
      if (static_cast<float>(static_cast<double>(digits) / scale) != target) continue;
      if (room() < 32) flush();
      if (value < 0) *end_++ = '-';
      end_ = std::to_chars(end_, end_ + 24, digits / powers[d]).ptr;
      if (d > 0) {
        *end_++ = '.';
        std::uint64_t fraction = digits % powers[d];
        for (int k = d - 1; k >= 0; --k, fraction /= 10) end_[k] = static_cast<char>('0' + fraction % 10);
        end_ += d;
      }
      return *this;
    }
  }
  if (room() < 32) flush();
  end_ = std::to_chars(end_, end_ + 32, value).ptr;
  return *this;
}

json_text& json_text::string(std::string_view text) {
  // Most names need no escaping at all.
  bool plain = true;
  for (const char c : text) plain = plain && c >= 0x20 && c != '"' && c != '\\' && c != 0x7f;
  if (plain) return raw("\"").raw(text).raw("\"");
  // nlohmann's serializer escapes and checks UTF-8; a one-string document
  // borrows it.
  return raw(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

json_text& json_text::line(std::size_t depth) {
  raw("\n");
  for (std::size_t i = 0; i < depth; ++i) raw("  ");
  return *this;
}

void json_text::flush() {
  out_.write(buffer_.get(), pending());
  end_ = buffer_.get();
}

}  // namespace sketchup

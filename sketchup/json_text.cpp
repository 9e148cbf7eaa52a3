#include "sketchup/json_text.hpp"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace sketchup {

json_text::json_text(byte_sink& out) : out_(out) { text_.reserve(flush_size + 4096); }

json_text& json_text::number(double value) {
  if (value == 0 && std::signbit(value)) return raw("-0.0");
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return raw(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

json_text& json_text::shortest_float(float value) {
  if (value == 0 && std::signbit(value)) return raw("-0.0");
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return raw(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

json_text& json_text::count(std::size_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return raw(std::string_view(digits, static_cast<std::size_t>(end - digits)));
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
  out_.write(text_.data(), text_.size());
  text_.clear();
}

}  // namespace sketchup

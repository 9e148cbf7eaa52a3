#include "objlib/text_input.hpp"

#include <algorithm>
#include <array>
#include <new>

namespace objlib {

namespace {

void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

constexpr std::uint32_t replacement_character = 0xFFFD;

// Code points of the bytes 0x80 to 0x9F in Windows-1252; the rest of the
// code page is Latin-1.
constexpr std::uint16_t windows1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

line_ends_t line_ends_of(std::string_view head) noexcept {
  return head.find('\r') != std::string_view::npos && head.find('\n') == std::string_view::npos ? line_ends_t::cr
                                                                                              : line_ends_t::lf;
}

}  // namespace

std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) noexcept {
  const unsigned char lead = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return length;
}

bool is_valid_utf8(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p != end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t length = utf8_sequence_length(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

std::string utf8_with_replacements(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p != end) {
    const std::size_t length = utf8_sequence_length(p, end);
    if (length == 0) {
      append_utf8(out, replacement_character);
      ++p;
    } else {
      out.append(reinterpret_cast<const char*>(p), length);
      p += length;
    }
  }
  return out;
}

std::string windows1252_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    append_utf8(out, byte >= 0x80 && byte < 0xA0 ? windows1252_high[byte - 0x80] : byte);
  }
  return out;
}

std::string name_as_utf8(std::string_view name) {
  return is_valid_utf8(name) ? std::string(name) : windows1252_to_utf8(name);
}

const std::string& name_as_utf8(const std::string& name, std::string& storage) {
  if (is_valid_utf8(name)) return name;
  storage = windows1252_to_utf8(name);
  return storage;
}

std::string_view name_as_utf8(std::string_view name, std::string& storage) {
  if (is_valid_utf8(name)) return name;
  storage = windows1252_to_utf8(name);
  return storage;
}

std::string utf16_to_utf8(std::string_view bytes, bool little_endian) {
  std::string out;
  out.reserve(bytes.size() / 2 + bytes.size() / 4);
  const auto unit_at = [&](std::size_t i) -> std::uint32_t {
    const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
    return little_endian ? (std::uint32_t{second} << 8 | first) : (std::uint32_t{first} << 8 | second);
  };
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t unit = unit_at(2 * i);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
      const std::uint32_t next = unit_at(2 * i + 2);
      if (next >= 0xDC00 && next < 0xE000) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(out, unit >= 0xD800 && unit < 0xE000 ? replacement_character : unit);
  }
  if (bytes.size() % 2 != 0) append_utf8(out, replacement_character);
  return out;
}

text_input_t::text_input_t(std::istream& in) : source_(in) {
  std::streambuf* const buffer = in.rdbuf();
  if (buffer == nullptr) return;
  std::string bytes;
  bool little_endian = false;
  try {
    const auto start = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    const auto end = start == std::streampos(-1) ? start : buffer->pubseekoff(0, std::ios::end, std::ios::in);
    if (start == std::streampos(-1) || end == std::streampos(-1) || buffer->pubseekpos(start, std::ios::in) != start) {
      return;  // a stream that cannot seek is read as it comes, bytes as they are
    }
    std::array<char, 3> head{};
    const std::streamsize got = buffer->sgetn(head.data(), head.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
    std::streamoff mark = 0;
    if (got == 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
      mark = 3;
    } else if (got >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
      mark = 2;
      converted_ = true;
    }
    buffer->pubseekpos(start + mark, std::ios::in);
    size_ = static_cast<std::uint64_t>(end - start - mark);
    std::array<char, lone_cr_window> block;
    if (!converted_) {
      // The text's start is read twice: once here, then by the reader.
      const std::streamsize got_head = buffer->sgetn(block.data(), block.size());
      buffer->pubseekpos(start + mark, std::ios::in);
      line_ends_ = line_ends_of({block.data(), static_cast<std::size_t>(std::max<std::streamsize>(got_head, 0))});
      return;
    }
    little_endian = byte(0) == 0xFF;
    for (std::streamsize n; (n = buffer->sgetn(block.data(), block.size())) > 0;)
      bytes.append(block.data(), static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // A failing buffer ends the input: what was read so far is the text.
  }
  if (converted_) {
    text_ = utf16_to_utf8(bytes, little_endian);
    bytes = {};
    size_ = text_.size();
    line_ends_ = line_ends_of(std::string_view(text_).substr(0, lone_cr_window));
    buffer_.point_at(text_);
    converted_stream_.rdbuf(&buffer_);
  }
}

}  // namespace objlib

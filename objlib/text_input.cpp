#include "objlib/text_input.hpp"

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

}  // namespace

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
    if (!converted_) return;
    little_endian = byte(0) == 0xFF;
    std::array<char, 1 << 16> block;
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
    buffer_.point_at(text_);
    converted_stream_.rdbuf(&buffer_);
  }
}

}  // namespace objlib

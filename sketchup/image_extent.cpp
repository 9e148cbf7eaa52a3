#include "sketchup/image_extent.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace sketchup {

namespace {

// So many first bytes tell every format apart (a PIC file's name sits at 88).
constexpr std::uint64_t format_head = 128;
// A PNM header (its comments included) longer than this is taken as broken.
constexpr std::uint64_t longest_pnm_header = 1 << 16;

std::uint64_t be16(std::span<const unsigned char> b, std::uint64_t at) { return std::uint64_t{b[at]} << 8 | b[at + 1]; }
std::uint64_t be32(std::span<const unsigned char> b, std::uint64_t at) { return be16(b, at) << 16 | be16(b, at + 2); }
std::uint64_t le16(std::span<const unsigned char> b, std::uint64_t at) { return std::uint64_t{b[at + 1]} << 8 | b[at]; }
std::uint64_t le32(std::span<const unsigned char> b, std::uint64_t at) { return le16(b, at + 2) << 16 | le16(b, at); }

bool starts_with(std::span<const unsigned char> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// The bytes of a colour table that a GIF flag byte announces.
std::uint64_t gif_colour_table(unsigned char flags) { return (flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0; }

}  // namespace

std::uint64_t image_extent::need(std::span<const unsigned char> bytes) {
  if (end_) return 0;
  if (format_ == format::unknown) {
    if (bytes.size() < format_head) return format_head;
    // In the order the decoder tries them; TGA, which has no signature, last.
    // The start-of-image marker may follow fill bytes, as any marker may.
    std::uint64_t marker_code = 0;
    while (marker_code + 1 < bytes.size() && bytes[marker_code] == 0xFF) ++marker_code;
    if (marker_code > 0 && bytes[marker_code] == 0xD8) {
      format_ = format::jpeg;
      at_ = marker_code + 1;
    } else if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) {
      format_ = format::png;
    } else if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) {
      format_ = format::gif;
    } else if (starts_with(bytes, "BM")) {
      format_ = format::bmp;
    } else if (starts_with(bytes, "8BPS") || starts_with(bytes, "\x53\x80\xF6\x34") ||
               starts_with(bytes, "#?RADIANCE\n") || starts_with(bytes, "#?RGBE\n")) {
      format_ = format::whole;
    } else if (bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6')) {
      format_ = format::pnm;
    } else {
      format_ = format::tga;
    }
  }
  switch (format_) {
    case format::png: return need_png(bytes);
    case format::jpeg: return need_jpeg(bytes);
    case format::gif: return need_gif(bytes);
    case format::bmp: return need_bmp(bytes);
    case format::tga: return need_tga(bytes);
    case format::pnm: return need_pnm(bytes);
    case format::whole:
    case format::unknown: break;
  }
  return whole_file;
}

// Chunks of a length, a type, the data and a CRC, after the 8-byte signature.
std::uint64_t image_extent::need_png(std::span<const unsigned char> bytes) {
  if (at_ == 0) at_ = 8;
  for (;;) {
    if (bytes.size() < at_ + 8) return at_ + 8;
    const std::uint64_t length = be32(bytes, at_);
    if (length > 0x7FFFFFFF) return ends_at(at_);
    const std::uint64_t next = at_ + 12 + length;
    if (std::memcmp(bytes.data() + at_ + 4, "IEND", 4) == 0) return ends_at(next);
    at_ = next;
  }
}

// Markers: FF and a code, most with a 2-byte length after them; a scan's
// header (SOS) is followed by entropy-coded data, in which FF is followed
// by 00 (a stuffed byte), by a restart marker or by more FF (fill) and
// anything else is the next marker.
std::uint64_t image_extent::need_jpeg(std::span<const unsigned char> bytes) {
  if (part_ == part::start) part_ = part::segments;  // after the start-of-image marker
  for (;;) {
    if (part_ == part::entropy_data) {
      const auto* from = bytes.data() + at_;
      const void* ff = at_ < bytes.size() ? std::memchr(from, 0xFF, bytes.size() - at_) : nullptr;
      if (ff == nullptr) {
        at_ = bytes.size();
        return at_ + 1;
      }
      const std::uint64_t marker = static_cast<std::uint64_t>(static_cast<const unsigned char*>(ff) - bytes.data());
      if (bytes.size() < marker + 2) {
        at_ = marker;
        return marker + 2;
      }
      const unsigned char code = bytes[marker + 1];
      if (code == 0x00 || (code >= 0xD0 && code <= 0xD7)) {
        at_ = marker + 2;
      } else if (code == 0xFF) {
        at_ = marker + 1;
      } else {
        at_ = marker;
        part_ = part::segments;
      }
      continue;
    }
    if (bytes.size() < at_ + 2) return at_ + 2;
    if (bytes[at_] != 0xFF) return ends_at(at_);
    const unsigned char code = bytes[at_ + 1];
    if (code == 0xFF) {  // fill before a marker
      at_ += 1;
      continue;
    }
    if (code == 0xD9) return ends_at(at_ + 2);
    if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {  // no length
      at_ += 2;
      continue;
    }
    if (code == 0x00) return ends_at(at_);
    if (bytes.size() < at_ + 4) return at_ + 4;
    const std::uint64_t length = be16(bytes, at_ + 2);
    if (length < 2) return ends_at(at_);
    at_ += 2 + length;
    if (code == 0xDA) part_ = part::entropy_data;
  }
}

// A screen descriptor and its colour table, then extension and image blocks
// (each image with its own colour table and a code size), their data in
// sub-blocks that a zero length ends, and the trailer.
std::uint64_t image_extent::need_gif(std::span<const unsigned char> bytes) {
  if (part_ == part::start) {
    if (bytes.size() < 13) return 13;
    at_ = 13 + gif_colour_table(bytes[10]);
    part_ = part::blocks;
  }
  for (;;) {
    if (bytes.size() < at_ + 1) return at_ + 1;
    if (part_ == part::sub_blocks) {
      const unsigned char length = bytes[at_];
      at_ += 1 + length;
      if (length == 0) part_ = part::blocks;
      continue;
    }
    switch (bytes[at_]) {
      case 0x3B: return ends_at(at_ + 1);
      case 0x21:
        at_ += 2;  // the introducer and the label
        part_ = part::sub_blocks;
        break;
      case 0x2C:
        if (bytes.size() < at_ + 10) return at_ + 10;
        at_ += 10 + gif_colour_table(bytes[at_ + 9]) + 1;  // the descriptor, its table, the code size
        part_ = part::sub_blocks;
        break;
      default: return ends_at(at_);
    }
  }
}

// The file header (with the offset of the pixels), then an information
// header whose first field is its size: 12 bytes for OS/2's, at least 40
// for Windows's.
std::uint64_t image_extent::need_bmp(std::span<const unsigned char> bytes) {
  if (bytes.size() < 18) return 18;
  const std::uint64_t header = le32(bytes, 14);
  const bool core = header == 12;
  const std::uint64_t header_end = 14 + (core ? 12 : 40);
  if (!core && header < 40) return ends_at(18);
  if (bytes.size() < header_end) return header_end;
  const std::uint64_t offset = le32(bytes, 10);
  const std::uint64_t width = core ? le16(bytes, 18) : le32(bytes, 18);
  std::uint64_t height = core ? le16(bytes, 20) : le32(bytes, 22);
  if (!core && (height & 0x80000000) != 0) height = 0x100000000 - height;  // rows from the top
  const std::uint64_t bits = core ? le16(bytes, 24) : le16(bytes, 28);
  const std::uint64_t compression = core ? 0 : le32(bytes, 30);
  // Plain rows, with bit fields or without: each padded to 4 bytes.
  if ((compression == 0 || compression == 3 || compression == 6) && bits != 0 && bits <= 32 && width <= 0x7FFFFFFF &&
      height <= 0x7FFFFFFF)
    return ends_at(std::max(header_end, offset + (width * bits + 31) / 32 * 4 * height));
  const std::uint64_t pixel_bytes = core ? 0 : le32(bytes, 34);
  if (pixel_bytes != 0) return ends_at(std::max(header_end, offset + pixel_bytes));
  const std::uint64_t file_size = le32(bytes, 2);
  if (file_size != 0) return ends_at(std::max(header_end, file_size));
  return whole_file;
}

// An 18-byte header, an identifier, a colour map, then the pixels: plain,
// or in runs of a count byte and one pixel (repeated) or that many pixels.
std::uint64_t image_extent::need_tga(std::span<const unsigned char> bytes) {
  if (bytes.size() < 18) return 18;
  const std::uint64_t pixel_size = (std::uint64_t{bytes[16]} + 7) / 8;
  const std::uint64_t pixels = le16(bytes, 12) * le16(bytes, 14);
  const unsigned char type = bytes[2];
  if (part_ == part::start) {
    // The decoder skips the colour map's first index too, before the map.
    const std::uint64_t map = bytes[1] == 1 ? le16(bytes, 3) + le16(bytes, 5) * ((std::uint64_t{bytes[7]} + 7) / 8) : 0;
    at_ = 18 + bytes[0] + map;
    part_ = part::blocks;
  }
  if (type == 1 || type == 2 || type == 3) return ends_at(at_ + pixels * pixel_size);
  if (type != 9 && type != 10 && type != 11) return whole_file;
  while (pixels_ < pixels) {
    if (bytes.size() < at_ + 1) return at_ + 1;
    const std::uint64_t count = (bytes[at_] & 0x7F) + 1;
    at_ += 1 + ((bytes[at_] & 0x80) != 0 ? pixel_size : count * pixel_size);
    pixels_ += count;
  }
  return ends_at(at_);
}

// "P5" (grey) or "P6" (RGB), then width, height and the largest value in
// text, separated by blanks and comments from '#' to the line's end, one
// blank, and the pixels: one byte a value, two past a largest value of 255.
// Read as the decoder reads it.
std::uint64_t image_extent::need_pnm(std::span<const unsigned char> bytes) {
  const auto is_blank = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::uint64_t at = 2;
  unsigned char c = 0;
  bool short_of_bytes = false;
  const auto next = [&] {
    if (at < bytes.size()) {
      c = bytes[at++];
    } else {
      short_of_bytes = true;
      c = 0;
    }
  };
  next();
  const auto skip_blanks = [&] {
    for (;;) {
      while (!short_of_bytes && is_blank(c)) next();
      if (short_of_bytes || c != '#') return;
      while (!short_of_bytes && c != '\n' && c != '\r') next();
    }
  };
  const auto number = [&] {
    std::uint64_t value = 0;
    while (!short_of_bytes && c >= '0' && c <= '9') {
      value = std::min<std::uint64_t>(value * 10 + (c - '0'), 0xFFFFFFFF);
      next();
    }
    return value;
  };
  skip_blanks();
  const std::uint64_t width = number();
  skip_blanks();
  const std::uint64_t height = number();
  skip_blanks();
  const std::uint64_t largest = number();
  if (short_of_bytes) return bytes.size() >= longest_pnm_header ? ends_at(bytes.size()) : bytes.size() + 1;
  const std::uint64_t channels = bytes[1] == '6' ? 3 : 1;
  return ends_at(at + width * height * channels * (largest > 255 ? 2 : 1));
}

}  // namespace sketchup

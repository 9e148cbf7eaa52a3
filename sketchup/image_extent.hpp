#pragma once
// How far an image file extends by its own format, so that a texture's file
// is read no further than its image: a file may carry anything after it (a
// camera's extra data, or gigabytes of padding), and what is kept and
// embedded is the image alone.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace sketchup {

// Follows the structure of an image file from its first byte, as far as the
// bytes it is shown go, to where the image ends:
//  - PNG: chunk after chunk, to the end of the IEND chunk;
//  - JPEG: segment after segment, through the entropy-coded data of each
//    scan (where only a marker ends it), to the end-of-image marker; a
//    thumbnail inside a segment is passed over with its segment;
//  - GIF: block after block, to the trailer;
//  - BMP: the pixel rows after the header's offset, as many and as long as
//    the header says (for compressed rows the header's sizes);
//  - TGA: the header, the identifier, the colour map and the pixels, their
//    runs followed for run-length encoded ones;
//  - binary PNM: the text header and the pixels it counts.
// PSD, HDR and PIC files say where their pixels end only as those are
// decoded: they are read whole. Where the structure breaks (a chunk longer
// than PNG allows, a JPEG segment that is no marker), the image ends there:
// what follows is no part of it.
class image_extent {
 public:
  // What need() answers for a file that is read whole.
  static constexpr std::uint64_t whole_file = std::numeric_limits<std::uint64_t>::max();

  // Looks at `bytes`, the first bytes of the file (each call given the same
  // ones and more), and returns how many from the start it needs to go on
  // (more than it has been given), or 0 once it knows where the image ends.
  std::uint64_t need(std::span<const unsigned char> bytes);

  // The image's length from the file's start, once need() answered 0;
  // nullopt while not known, and for a file read whole.
  [[nodiscard]] std::optional<std::uint64_t> end() const noexcept { return end_; }

 private:
  enum class format { unknown, png, jpeg, gif, bmp, tga, pnm, whole };
  enum class part { start, blocks, segments, entropy_data, sub_blocks };

  std::uint64_t need_png(std::span<const unsigned char> bytes);
  std::uint64_t need_jpeg(std::span<const unsigned char> bytes);
  std::uint64_t need_gif(std::span<const unsigned char> bytes);
  std::uint64_t need_bmp(std::span<const unsigned char> bytes);
  std::uint64_t need_tga(std::span<const unsigned char> bytes);
  std::uint64_t need_pnm(std::span<const unsigned char> bytes);
  std::uint64_t ends_at(std::uint64_t end) noexcept {
    end_ = end;
    return 0;
  }

  format format_ = format::unknown;
  part part_ = part::start;
  std::uint64_t at_ = 0;      // where the structure is read next
  std::uint64_t pixels_ = 0;  // TGA runs: the pixels that the runs so far hold
  std::optional<std::uint64_t> end_;
};

}  // namespace sketchup

/*
 * Turns image files and raw pixel rows into textures, and textures back into the bytes a saved
 * file holds. A file's path becomes a descriptor, a cache key and a read callback; load_image then
 * checks the size from the header, gathers bytes for as long as image_extent asks for more, and
 * decodes them. PNG and JPEG images keep their file bytes and other formats keep decoded pixels,
 * and image_to_embed relies on that split to choose between passing bytes on and encoding a PNG.
 * Allocation failures leave as std::bad_alloc, other load failures as an image_result.
 */
#include "sketchup/image.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include <stb_image.h>
#include <stb_image_write.h>

#include "sketchup/image_extent.hpp"
#include "support/platform.hpp"

namespace sketchup {

namespace {

// stb_image allocated these pixels, so its own function has to free them, not delete.
struct stbi_freer {
  void operator()(unsigned char* pixels) const noexcept { stbi_image_free(pixels); }
};

bool starts_with(const std::vector<unsigned char>& bytes, std::span<const unsigned char> magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// Alpha is the last byte of each pixel: with 4 channels, the second pixel's is at 1 * 4 + 3 = 7.
bool any_translucent(const unsigned char* pixels, std::size_t count, int channels) {
  // Grey (1) and RGB (3) have no alpha byte; testing their last channel would take colour for
  // transparency.
  if (channels != 2 && channels != 4) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (pixels[i * channels + channels - 1] != 255) return true;
  }
  return false;
}

// Where append_bytes collects the encoder's output. The flag carries a failed allocation past the
// C code, for image_to_embed to throw afterwards.
struct png_output {
  std::vector<unsigned char>& bytes;
  bool out_of_memory = false;
};

// Called from C code, which an exception must not cross.
void append_bytes(void* context, void* data, int size) noexcept {
  auto* out = static_cast<png_output*>(context);
  // Once a piece is lost, later ones are dropped too, since appending them would leave a hole in
  // the PNG.
  if (out->out_of_memory) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  try {
    out->bytes.insert(out->bytes.end(), bytes, bytes + size);
  } catch (...) {
    out->out_of_memory = true;
  }
}

// A file read through image_file::read, from a position that moves on, as
// the decoder's header reader wants it too.
struct file_reader {
  image_file& file;
  std::uint64_t position = 0;
  int error = 0;  // the errno of the first read that failed

  // Reads up to `size` bytes at the position: fewer only at the file's end
  // or after a failure.
  std::size_t read(void* out, std::size_t size) noexcept {
    auto* bytes = static_cast<unsigned char*>(out);
    std::size_t done = 0;
    // Short reads are continued. The error is sticky: after one failure each later call returns 0
    // without touching the file.
    while (done < size && error == 0) {
      // Cleared so that an errno left by an earlier call is not blamed on this read; EIO stands in
      // when the callback sets none.
      errno = 0;
      const long long got = file.read(file.context, position, bytes + done, size - done);
      if (got < 0) error = errno != 0 ? errno : EIO;
      if (got <= 0) break;
      position += static_cast<std::uint64_t>(got);
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  static int read_for_decoder(void* context, char* out, int size) noexcept {
    return static_cast<int>(static_cast<file_reader*>(context)->read(out, static_cast<std::size_t>(size)));
  }
  // A negative count steps back and stops at 0. From position 5, -8 gives 0, while -3 is added as
  // a wrapped unsigned value and gives 2.
  static void skip_for_decoder(void* context, int count) noexcept {
    auto* self = static_cast<file_reader*>(context);
    self->position = count < 0 && static_cast<std::uint64_t>(-static_cast<std::int64_t>(count)) > self->position
                         ? 0
                         : self->position + static_cast<std::uint64_t>(static_cast<std::int64_t>(count));
  }
  static int at_end_for_decoder(void* context) noexcept {
    const auto* self = static_cast<file_reader*>(context);
    // A failed read counts as the end, so that the decoder stops asking for more.
    return self->error != 0 || self->position >= self->file.size ? 1 : 0;
  }
};

// image_file::read for a descriptor of our own.
long long read_descriptor(void* context, unsigned long long offset, void* buffer, std::size_t size) noexcept {
  return support::platform::read_at(*static_cast<const int*>(context), offset, buffer, size);
}

}  // namespace

image_result load_image(image_file& file, texture& image, image_cache& cache) {
  if (file.key != nullptr) {
    if (const texture* known = cache.find(*file.key)) {
      image = *known;
      return image_result::loaded;
    }
  }
  file_reader reader{file};
  const auto too_large = [](std::uint64_t w, std::uint64_t h) {
    // Both limits are needed: 16384 x 16384 passes the side check but has 268,435,456 pixels, over
    // the 100,000,000 allowed.
    return w > max_image_side || h > max_image_side || w * h > max_image_pixels;
  };
  // The size first, from the header: neither a huge image nor a file that is
  // no image is read whole. A PNG says its size in its first chunk; the
  // decoder's header reader refuses large ones without saying why, so they
  // are told apart here.
  unsigned char head[24];
  // 24 bytes reach just past the height: signature 8, chunk length 4, type 4, width at 16, height
  // at 20. A short or failed read falls through, and reader.error is reported below.
  if (reader.read(head, sizeof head) == sizeof head && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 &&
      std::memcmp(head + 12, "IHDR", 4) == 0) {
    const auto be32 = [&](int at) {
      return std::uint64_t{head[at]} << 24 | std::uint64_t{head[at + 1]} << 16 | std::uint64_t{head[at + 2]} << 8 |
             head[at + 3];
    };
    if (too_large(be32(16), be32(20))) return image_result::too_large;
  }
  int width = 0, height = 0, channels = 0;
  // The check above moved the position, and the header reader must start at the first byte.
  reader.position = 0;
  const stbi_io_callbacks callbacks{&file_reader::read_for_decoder, &file_reader::skip_for_decoder,
                                    &file_reader::at_end_for_decoder};
  const bool known = stbi_info_from_callbacks(&callbacks, &reader, &width, &height, &channels) != 0;
  // Tested before `known`, because a failed read also leaves the header unrecognised and would
  // pass for a file that is no image.
  if (reader.error != 0) {
    file.system_error = reader.error;
    return image_result::read_failed;
  }
  if (!known || width <= 0 || height <= 0) return image_result::not_an_image;
  if (too_large(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) return image_result::too_large;

  // The image's bytes, and none after them: read on as long as its
  // structure asks for more, in steps that stay close to its end.
  constexpr std::uint64_t read_step = std::uint64_t{1} << 16;
  constexpr auto decoder_limit = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
  auto bytes = std::make_shared<std::vector<unsigned char>>();
  image_extent extent;
  for (;;) {
    const std::uint64_t wanted = extent.need(*bytes);
    if (wanted == 0 || bytes->size() >= file.size) break;
    // In a file of 200,000 bytes, a first need of 128 reads 65,536; if 70,000 are wanted next, the
    // target becomes 131,072.
    const std::uint64_t target = std::min(file.size, std::max(wanted, bytes->size() + read_step));
    if (target > decoder_limit) return image_result::not_an_image;  // more than the decoder takes
    const std::size_t had = bytes->size();
    bytes->resize(static_cast<std::size_t>(target));
    reader.position = had;
    const std::size_t got = reader.read(bytes->data() + had, bytes->size() - had);
    // Cut back to what arrived, so that image_extent never parses the zeros resize put there.
    bytes->resize(had + got);
    if (reader.error != 0) {
      file.system_error = reader.error;
      return image_result::read_failed;
    }
    // Without this a file that shrank while being read would keep the loop going forever.
    if (got == 0) break;  // shorter than it was: what is there is all
  }
  // A truncated image may claim an end beyond the data: a claimed 5000 with 4000 bytes read gives
  // 4000.
  const std::uint64_t end = std::min<std::uint64_t>(extent.end().value_or(bytes->size()), bytes->size());
  if (file.size > end + SU_IMAGE_FILE_SLACK) {
    file.image_size = end;
    return image_result::past_its_image;
  }
  // Drops the tolerated trailing bytes, so that the kept encoding, which image_bytes compares, is
  // the image alone.
  bytes->resize(static_cast<std::size_t>(end));
  bytes->shrink_to_fit();
  if (bytes->empty()) return image_result::not_an_image;
  // The 0 asks for the channels the image has. PNG and JPEG are decoded as well, to prove them
  // readable and to look at their alpha.
  std::unique_ptr<unsigned char, stbi_freer> pixels(
      stbi_load_from_memory(bytes->data(), static_cast<int>(bytes->size()), &width, &height, &channels, 0));
  if (!pixels) {
    // Running out of memory says nothing about the file, so it must not be reported as
    // not_an_image.
    const char* const why = stbi_failure_reason();
    if (why != nullptr && std::strcmp(why, "outofmem") == 0) throw std::bad_alloc();
    return image_result::not_an_image;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.bits_per_pixel = static_cast<std::uint32_t>(channels * 8);
  image.channels = channels;
  image.translucent = any_translucent(pixels.get(), count, channels);
  static constexpr unsigned char png_magic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr unsigned char jpeg_magic[] = {0xff, 0xd8, 0xff};
  if (starts_with(*bytes, png_magic) || starts_with(*bytes, jpeg_magic)) {
    image.mime_type = (*bytes)[0] == 0x89 ? "image/png" : "image/jpeg";
    // Exactly one of encoded and pixels is set on either branch; image_bytes and same_image choose
    // by whether encoded is null.
    image.encoded = std::move(bytes);
    image.pixels = nullptr;
  } else {
    image.encoded = nullptr;
    image.mime_type = nullptr;
    image.pixels = std::make_shared<const std::vector<unsigned char>>(
        pixels.get(), pixels.get() + count * static_cast<std::size_t>(channels));
  }
  // Only successful loads are remembered, so a file that failed is tried again next time.
  if (file.key != nullptr) cache.add(*file.key, image);
  return image_result::loaded;
}

image_result load_image_file(const std::string& path, texture& image, image_cache& cache) {
  // Opened without waiting (a FIFO would block), then kept only if it is a
  // regular file: no device or pipe is ever read.
  const int fd = support::platform::open_for_reading(path);
  if (fd < 0) return image_result::read_failed;
  // Closes the descriptor on every return below, and also when load_image throws.
  struct closer {
    int fd;
    ~closer() { support::platform::close_file(fd); }
  } close_at_end{fd};
  const auto info = support::platform::regular_file_identity(fd);
  if (!info) return image_result::not_an_image;
  // Size and modification time are part of the key, so a file changed in either is read afresh.
  const image_cache::file_key key{info->device, info->file, info->size, info->modified_ns};
  image_file file{&read_descriptor, &close_at_end.fd, info->size, &key};
  return load_image(file, image, cache);
}

// Copies width * height * channels bytes, 12 for a 2 x 2 RGB image, so the caller's buffer need
// only last for the call.
void load_image_pixels(std::size_t width, std::size_t height, int channels, const unsigned char* pixels,
                       texture& image) {
  const std::size_t count = width * height;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.bits_per_pixel = static_cast<std::uint32_t>(channels * 8);
  image.channels = channels;
  image.pixels = std::make_shared<const std::vector<unsigned char>>(pixels, pixels + count * static_cast<std::size_t>(channels));
  image.translucent = any_translucent(pixels, count, channels);
}

// For an encoded texture the result's bytes point into the texture's own data, which must outlive
// it; otherwise they point into its storage.
embedded_image image_to_embed(const texture& image) {
  embedded_image out;
  if (image.encoded != nullptr) {
    out.bytes = *image.encoded;
    out.mime_type = image.mime_type;
    return out;
  }
  const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  png_output sink{out.storage};
  if (stbi_write_png_to_func(append_bytes, &sink, width, height, image.channels, image.pixels->data(),
                             width * image.channels) == 0) {
    throw std::runtime_error("PNG encoding failed");
  }
  // The encoder cannot see that append_bytes dropped data, so its success alone does not mean the
  // PNG is complete.
  if (sink.out_of_memory) throw std::bad_alloc();
  // Set only after encoding, since growing storage may move its buffer. Moving the result keeps
  // that buffer, so the span stays valid.
  out.bytes = out.storage;
  out.mime_type = "image/png";
  return out;
}

}  // namespace sketchup

#include "sketchup/image.hpp"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include <stb_image.h>
#include <stb_image_write.h>

#include "support/platform.hpp"

namespace sketchup {

namespace {

struct file_closer {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
struct stbi_freer {
  void operator()(unsigned char* pixels) const noexcept { stbi_image_free(pixels); }
};

bool starts_with(const std::vector<unsigned char>& bytes, std::span<const unsigned char> magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

bool any_translucent(const unsigned char* pixels, std::size_t count, int channels) {
  if (channels != 2 && channels != 4) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (pixels[i * channels + channels - 1] != 255) return true;
  }
  return false;
}

struct png_output {
  std::vector<unsigned char>& bytes;
  bool out_of_memory = false;
};

// Called from C code, which an exception must not cross.
void append_bytes(void* context, void* data, int size) noexcept {
  auto* out = static_cast<png_output*>(context);
  if (out->out_of_memory) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  try {
    out->bytes.insert(out->bytes.end(), bytes, bytes + size);
  } catch (...) {
    out->out_of_memory = true;
  }
}

}  // namespace

image_result load_image_file(const std::string& path, texture& image, image_cache& cache) {
  // Opened without waiting (a FIFO would block), then kept only if it is a
  // regular file: no device or pipe is ever read.
  const int fd = support::platform::open_for_reading(path);
  if (fd < 0) return image_result::unreadable;
  const auto info = support::platform::regular_file_identity(fd);
  if (!info) {
    support::platform::close_file(fd);
    return image_result::unreadable;
  }
  const image_cache::file_key key{info->device, info->file, info->size, info->modified_ns};
  if (const texture* known = cache.find(key)) {
    support::platform::close_file(fd);
    image = *known;
    return image_result::loaded;
  }
  std::unique_ptr<std::FILE, file_closer> file(::fdopen(fd, "rb"));
  if (!file) {
    support::platform::close_file(fd);
    return image_result::unreadable;
  }
  // The size first, from the header: neither a huge image nor a file that is
  // no image is read whole.
  int width = 0, height = 0, channels = 0;
  const auto too_large = [](std::uint64_t w, std::uint64_t h) {
    return w > max_image_side || h > max_image_side || w * h > max_image_pixels;
  };
  // A PNG says its size in its first chunk; the reader below refuses large
  // ones without saying why, so they are told apart here.
  unsigned char head[24];
  if (std::fread(head, 1, sizeof head, file.get()) == sizeof head && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 &&
      std::memcmp(head + 12, "IHDR", 4) == 0) {
    const auto be32 = [&](int at) {
      return std::uint64_t{head[at]} << 24 | std::uint64_t{head[at + 1]} << 16 | std::uint64_t{head[at + 2]} << 8 |
             head[at + 3];
    };
    if (too_large(be32(16), be32(20))) return image_result::too_large;
  }
  if (std::fseek(file.get(), 0, SEEK_SET) != 0 ||
      stbi_info_from_file(file.get(), &width, &height, &channels) == 0 || width <= 0 || height <= 0)
    return image_result::unreadable;
  if (too_large(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) return image_result::too_large;
  if (info->size == 0 || info->size > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
    return image_result::unreadable;
  auto bytes = std::make_shared<std::vector<unsigned char>>(static_cast<std::size_t>(info->size));
  if (std::fseek(file.get(), 0, SEEK_SET) != 0 || std::fread(bytes->data(), 1, bytes->size(), file.get()) != bytes->size())
    return image_result::unreadable;
  std::unique_ptr<unsigned char, stbi_freer> pixels(
      stbi_load_from_memory(bytes->data(), static_cast<int>(bytes->size()), &width, &height, &channels, 0));
  if (!pixels) return image_result::unreadable;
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
    image.encoded = std::move(bytes);
    image.pixels = nullptr;
  } else {
    image.encoded = nullptr;
    image.mime_type = nullptr;
    image.pixels = std::make_shared<const std::vector<unsigned char>>(
        pixels.get(), pixels.get() + count * static_cast<std::size_t>(channels));
  }
  cache.add(key, image);
  return image_result::loaded;
}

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
  if (sink.out_of_memory) throw std::bad_alloc();
  out.bytes = out.storage;
  out.mime_type = "image/png";
  return out;
}

}  // namespace sketchup

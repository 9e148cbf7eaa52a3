#include "sketchup/image.hpp"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include <stb_image.h>
#include <stb_image_write.h>

namespace sumodel {

namespace {

struct file_closer {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
struct stbi_freer {
  void operator()(unsigned char* pixels) const noexcept { stbi_image_free(pixels); }
};

bool read_whole_file(const std::string& path, std::vector<unsigned char>& bytes) {
  std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  unsigned char block[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, file.get());
    bytes.insert(bytes.end(), block, block + got);
    if (got < sizeof block) return std::ferror(file.get()) == 0;
  }
}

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

bool load_image_file(const std::string& path, texture& image) {
  std::vector<unsigned char> bytes;
  if (!read_whole_file(path, bytes) || bytes.empty() || bytes.size() > std::numeric_limits<int>::max()) return false;
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<unsigned char, stbi_freer> pixels(
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 0));
  if (!pixels) return false;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.bits_per_pixel = static_cast<std::uint32_t>(channels * 8);
  image.channels = channels;
  image.translucent = any_translucent(pixels.get(), count, channels);
  static constexpr unsigned char png_magic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr unsigned char jpeg_magic[] = {0xff, 0xd8, 0xff};
  if (starts_with(bytes, png_magic) || starts_with(bytes, jpeg_magic)) {
    image.mime_type = bytes[0] == 0x89 ? "image/png" : "image/jpeg";
    image.encoded = std::move(bytes);
  } else {
    image.pixels.assign(pixels.get(), pixels.get() + count * static_cast<std::size_t>(channels));
  }
  return true;
}

void load_image_pixels(std::size_t width, std::size_t height, int channels, const unsigned char* pixels,
                       texture& image) {
  const std::size_t count = width * height;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.bits_per_pixel = static_cast<std::uint32_t>(channels * 8);
  image.channels = channels;
  image.pixels.assign(pixels, pixels + count * static_cast<std::size_t>(channels));
  image.translucent = any_translucent(pixels, count, channels);
}

embedded_image image_to_embed(const texture& image) {
  embedded_image out;
  if (image.mime_type != nullptr) {
    out.bytes = image.encoded;
    out.mime_type = image.mime_type;
    return out;
  }
  const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  png_output sink{out.storage};
  if (stbi_write_png_to_func(append_bytes, &sink, width, height, image.channels, image.pixels.data(),
                             width * image.channels) == 0) {
    throw std::runtime_error("PNG encoding failed");
  }
  if (sink.out_of_memory) throw std::bad_alloc();
  out.bytes = out.storage;
  out.mime_type = "image/png";
  return out;
}

}  // namespace sumodel

#pragma once
// Texture images: decoding what SUTextureCreate* is given, encoding what the
// glTF writer embeds. Built on stb_image and stb_image_write.

#include <span>
#include <string>
#include <vector>

#include "sketchup/model.hpp"

namespace sumodel {

// Fills `image` from the file at `path`: decoded in full to check it, and
// kept as described at texture::encoded. False when the file cannot be read
// or decoded.
bool load_image_file(const std::string& path, texture& image);

// Fills `image` from tightly packed rows of RGB or RGBA bytes.
void load_image_pixels(std::size_t width, std::size_t height, int channels, const unsigned char* pixels,
                       texture& image);

// The bytes that represent the texture inside a glTF file. Move-only:
// `bytes` may point into `storage`.
struct embedded_image {
  embedded_image() = default;
  embedded_image(embedded_image&&) noexcept = default;
  embedded_image& operator=(embedded_image&&) noexcept = default;
  embedded_image(const embedded_image&) = delete;
  embedded_image& operator=(const embedded_image&) = delete;

  std::vector<unsigned char> storage;  // used when the image had to be encoded
  std::span<const unsigned char> bytes;
  const char* mime_type = nullptr;
};

// PNG and JPEG files as read; anything else encoded as PNG. Throws
// std::bad_alloc, or std::runtime_error when the encoder fails.
embedded_image image_to_embed(const texture& image);

}  // namespace sumodel

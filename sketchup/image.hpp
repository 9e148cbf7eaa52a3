#pragma once
// Texture images: decoding what SUTextureCreate* is given, encoding what the
// glTF writer embeds. Built on stb_image and stb_image_write.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "sketchup/model.hpp"
#include "sketchup/model_texture.h"

namespace sketchup {

// The largest image a texture takes: so many pixels a side, and in all.
inline constexpr std::uint32_t max_image_side = 16384;
inline constexpr std::uint64_t max_image_pixels = 100'000'000;

enum class image_result {
  loaded,
  not_an_image,  // not a regular file, or no image that can be decoded
  too_large,     // past max_image_side or max_image_pixels
  read_failed,   // the file could not be opened or read: image_file::system_error
  past_its_image,  // more than SU_IMAGE_FILE_SLACK bytes follow the image
};

// The images of the files read so far, by the file's identity: a file that
// several materials use is read and decoded once.
class image_cache {
 public:
  struct file_key {
    std::uint64_t device, inode, size;
    std::int64_t modified_ns;
    friend auto operator<=>(const file_key&, const file_key&) = default;
  };
  const texture* find(const file_key& key) const {
    const auto found = images_.find(key);
    return found == images_.end() ? nullptr : &found->second;
  }
  void add(const file_key& key, const texture& image) { images_.emplace(key, image); }

 private:
  std::map<file_key, texture> images_;  // what load_image_file fills
};

// A file that an image is read from, through `read`, and what went wrong.
struct image_file {
  su_file_read_t read = nullptr;
  void* context = nullptr;
  std::uint64_t size = 0;  // the file's, as opened
  const image_cache::file_key* key = nullptr;  // null: not known, read every time
  int system_error = 0;          // out, with read_failed
  std::uint64_t image_size = 0;  // out, with past_its_image: where the image ends
};

// Fills `image` from the file, kept as described at texture::encoded. Its
// header gives the image's size first, and only an image within the limits
// is read, as far as its format says it extends (see image_extent), and
// decoded in full (to check it); a file of more than SU_IMAGE_FILE_SLACK
// bytes after its image is not read on. A file in `cache` is not read
// again. Throws std::bad_alloc when memory runs out.
image_result load_image(image_file& file, texture& image, image_cache& cache);

// load_image from the file at `path`: only a regular file is opened, and
// never waited for (a FIFO would block).
image_result load_image_file(const std::string& path, texture& image, image_cache& cache);

// Fills `image` from tightly packed rows of RGB or RGBA bytes.
void load_image_pixels(std::size_t width, std::size_t height, int channels, const unsigned char* pixels,
                       texture& image);

// The bytes that represent the texture in a saved file (inside a glTF file,
// beside a COLLADA one). Move-only:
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

// Textures are one image when they are made of the same bytes: the same file
// given to several materials, or the same pixels given to many (the checker
// of every group). A file then holds the image once.
inline std::string_view image_bytes(const texture& image) noexcept {
  const std::vector<unsigned char>& bytes = image.encoded != nullptr ? *image.encoded : *image.pixels;
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct same_image_hash {
  std::size_t operator()(const texture* image) const noexcept {
    return std::hash<std::string_view>{}(image_bytes(*image)) ^ (std::size_t{image->width} * 31 + image->height);
  }
};

struct same_image {
  bool operator()(const texture* a, const texture* b) const noexcept {
    // Encoded bytes tell their format themselves; pixels need their shape.
    if (a->encoded != nullptr ? a->encoded == b->encoded : a->pixels == b->pixels) return true;  // one file's
    return a->width == b->width && a->height == b->height && a->channels == b->channels &&
           (a->encoded == nullptr) == (b->encoded == nullptr) && image_bytes(*a) == image_bytes(*b);
  }
};

// The materials that a saver writes, in the order the faces first show
// them, and their images, each once however many textures hold the same.
class materials_in_use {
 public:
  void use(const material& m) {
    if (index.contains(m.id)) return;
    index.emplace(m.id, materials.size());
    materials.push_back(&m);
    if (m.image != nullptr && !image_index.contains(m.image)) {
      const auto [same, added] = unique_images_.emplace(m.image, images.size());
      if (added) images.push_back(m.image);
      image_index.emplace(m.image, same->second);
    }
  }

  std::unordered_map<std::uint32_t, std::size_t> index;  // material id -> place in materials
  std::vector<const material*> materials;
  std::unordered_map<const texture*, std::size_t> image_index;  // texture -> place in images
  std::vector<const texture*> images;

 private:
  std::unordered_map<const texture*, std::size_t, same_image_hash, same_image> unique_images_;
};

// PNG and JPEG files as read; anything else encoded as PNG. Throws
// std::bad_alloc, or std::runtime_error when the encoder fails.
embedded_image image_to_embed(const texture& image);

}  // namespace sketchup

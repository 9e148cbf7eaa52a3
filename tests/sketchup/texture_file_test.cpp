// Textures from files: only regular files are read, the size is checked from
// the header before decoding, and a file used by several materials is read
// once per session.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
#include <stb_image_write.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "sketchup/model_texture.h"
#include "tests/sketchup/model_test_support.hpp"

namespace model_test {
namespace {

using namespace std::string_literals;
using texture_file = api_test;

// A PNG signature and an IHDR chunk that says width x height: all that the
// size check reads. No pixel data follows.
std::string png_header(std::uint32_t width, std::uint32_t height) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  const auto be32 = [&](std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
  };
  be32(13);
  bytes += "IHDR";
  be32(width);
  be32(height);
  bytes += std::string("\x08\x02\x00\x00\x00", 5);
  be32(0);  // CRC, which the header reader does not check
  return bytes;
}

su_result_t create_from(const std::string& path) {
  su_texture_t texture{};
  return SUTextureCreateFromFile(&texture, path.c_str(), 1.0, 1.0);
}

// A caller's open file, held in memory: what SUTextureCreateFromOpenFile
// reads through, and how far it read.
struct open_file {
  std::string bytes;
  std::uint64_t furthest_read = 0;
  std::size_t reads = 0;
  std::uint64_t fails_at = UINT64_MAX;  // a read from here on fails with EIO

  static long long read(void* context, unsigned long long offset, void* buffer, size_t size) {
    auto* self = static_cast<open_file*>(context);
    ++self->reads;
    if (offset + size > self->fails_at) {
      errno = EIO;
      return -1;
    }
    if (offset >= self->bytes.size()) return 0;
    const std::size_t got = std::min<std::size_t>(size, self->bytes.size() - offset);
    std::memcpy(buffer, self->bytes.data() + offset, got);
    self->furthest_read = std::max<std::uint64_t>(self->furthest_read, offset + got);
    return static_cast<long long>(got);
  }

  // The call's description of this file, as a caller fills it; `file_number`
  // 0 leaves it unknown.
  su_image_file_t description(unsigned long long file_number = 0) {
    su_image_file_t file{};
    file.read = &open_file::read;
    file.context = this;
    file.size = bytes.size();
    file.file_number = file_number;
    return file;
  }
};

su_result_t create_from(su_image_file_t& file, su_texture_t* texture = nullptr) {
  su_texture_t made{};
  return SUTextureCreateFromOpenFile(texture != nullptr ? texture : &made, "found/here.png", &file, 1.0, 1.0);
}

// Images as the encoders write them, 3 x 2 pixels.
void append_to(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}
std::string encoded(const char* format) {
  static const unsigned char rgb[3 * 2 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::string out;
  const std::string kind = format;
  if (kind == "png") stbi_write_png_to_func(append_to, &out, 3, 2, 3, rgb, 9);
  if (kind == "jpeg") stbi_write_jpg_to_func(append_to, &out, 3, 2, 3, rgb, 90);
  if (kind == "bmp") stbi_write_bmp_to_func(append_to, &out, 3, 2, 3, rgb);
  if (kind == "hdr") {
    const float light[3 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    stbi_write_hdr_to_func(append_to, &out, 3, 2, 3, light);
  }
  if (kind == "tga" || kind == "tga runs") {
    const int runs = stbi_write_tga_with_rle;
    stbi_write_tga_with_rle = kind == "tga runs" ? 1 : 0;
    stbi_write_tga_to_func(append_to, &out, 3, 2, 3, rgb);
    stbi_write_tga_with_rle = runs;
  }
  return out;
}

TEST_F(texture_file, OnlyRegularFilesWithImagesOfAUsableSizeAreTextures) {
#ifdef _WIN32
  // Windows has no named pipes in folders; its devices have reserved names.
  const std::string fifo = "NUL", endless = "CON";
#else
  const std::string fifo = file("pipe.png"), endless = "/dev/zero";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#endif
  std::ofstream(file("wide.png"), std::ios::binary) << png_header(16385, 1);
  std::ofstream(file("huge.png"), std::ios::binary) << png_header(12000, 9000);
  std::ofstream(file("text.png"), std::ios::binary) << std::string(1 << 20, 'x');
  const struct {
    std::string path;
    su_result_t result;
  } cases[] = {
      {fifo, SU_RESULT_FILE_ERROR},         // would block a reader forever
      {endless, SU_RESULT_FILE_ERROR},      // would grow without end
      {folder().string(), SU_RESULT_FILE_ERROR},
      {file("missing.png"), SU_RESULT_FILE_ERROR},
      {file("text.png"), SU_RESULT_FILE_ERROR},
      {file("wide.png"), SU_RESULT_OUT_OF_RANGE},  // 16,385 pixels a side
      {file("huge.png"), SU_RESULT_OUT_OF_RANGE},  // 108 million pixels
  };
  for (const auto& c : cases) EXPECT_EQ(create_from(c.path), c.result) << c.path;
}

TEST_F(texture_file, AFileIsReadOncePerSession) {
  const std::string path = file("once.png");
  const unsigned char pixels[4 * 4 * 3] = {};
  ASSERT_NE(stbi_write_png(path.c_str(), 4, 4, 3, pixels, 4 * 3), 0);
  SU_OK(create_from(path));
  // The same file, same size and time, but no image in it any more: the
  // session's copy answers.
#ifdef _WIN32
  // The C library there sets file times in whole seconds only: the file's
  // own time is kept and put back exactly.
  const auto file_time = [&](bool put_back, FILETIME& time) {
    const HANDLE file = ::CreateFileA(path.c_str(), put_back ? FILE_WRITE_ATTRIBUTES : GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(put_back ? ::SetFileTime(file, nullptr, nullptr, &time) : ::GetFileTime(file, nullptr, nullptr, &time));
    ::CloseHandle(file);
  };
  FILETIME modified{};
  file_time(false, modified);
#else
  const auto modified = std::filesystem::last_write_time(path);
#endif
  const std::string garbage(static_cast<std::size_t>(std::filesystem::file_size(path)), 'x');
  {
    std::fstream rewrite(path, std::ios::in | std::ios::out | std::ios::binary);
    rewrite.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
#ifdef _WIN32
  file_time(true, modified);
#else
  std::filesystem::last_write_time(path, modified);
#endif
  for (int material = 0; material < 20; ++material) EXPECT_EQ(create_from(path), SU_RESULT_OK) << material;
  // A new session reads it again, and finds no image.
  SUTerminate();
  SUInitialize();
  EXPECT_EQ(create_from(path), SU_RESULT_FILE_ERROR);
}

// Each format is read to where its image ends: a megabyte more may follow
// (and is left out), a byte beyond that is too much. A format that tells no
// end before its pixels are decoded is read whole, whatever follows.
TEST_F(texture_file, EachFormatIsReadToTheEndOfItsImage) {
  // An EXIF block that holds a thumbnail, with its own start and end
  // markers: the image goes on past the thumbnail's end.
  const std::string plain_jpeg = encoded("jpeg");
  const std::string thumbnail = "Exif\0\0\xFF\xD8\xFF\xDB\x00\x04\x01\x02\xFF\xD9"s;
  const std::string exif_jpeg = plain_jpeg.substr(0, 2) + "\xFF\xE1"s + static_cast<char>(0) +
                                static_cast<char>(thumbnail.size() + 2) + thumbnail + plain_jpeg.substr(2);
  // 1 x 1, a global colour table of two, a control extension, one image of
  // LZW data in one sub-block, the trailer.
  const std::string gif =
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\x00\x00\x00\x00\xFF"
      "\x21\xF9\x04\x00\x00\x00\x00\x00"
      "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00"
      "\x3B"s;
  const std::string pnm = "P6\n# by hand\n3 2\n255\n" + std::string(3 * 2 * 3, '\x7F');
  const struct {
    const char* what;
    std::string image;
    bool read_whole;
  } cases[] = {
      {"PNG", encoded("png"), false},          {"JPEG", plain_jpeg, false},
      {"JPEG with a thumbnail", exif_jpeg, false}, {"BMP", encoded("bmp"), false},
      {"TGA", encoded("tga"), false},          {"TGA in runs", encoded("tga runs"), false},
      {"GIF", gif, false},                     {"PNM", pnm, false},
      {"HDR", encoded("hdr"), true},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.image.empty()) << c.what;
    open_file most{c.image + std::string(SU_IMAGE_FILE_SLACK, '\0')};
    su_image_file_t file = most.description();
    EXPECT_EQ(create_from(file), SU_RESULT_OK) << c.what;
    EXPECT_EQ(file.problem, SU_IMAGE_FILE_NO_PROBLEM) << c.what;

    open_file too_much{c.image + std::string(SU_IMAGE_FILE_SLACK + 1, '\0')};
    file = too_much.description();
    if (c.read_whole) {
      EXPECT_EQ(create_from(file), SU_RESULT_OK) << c.what;
      continue;
    }
    EXPECT_EQ(create_from(file), SU_RESULT_FILE_ERROR) << c.what;
    EXPECT_EQ(file.problem, SU_IMAGE_FILE_PAST_ITS_IMAGE) << c.what;
    EXPECT_EQ(file.image_size, c.image.size()) << c.what;
  }
}

TEST_F(texture_file, PaddingIsNeitherReadNorKept) {
  // A 2 x 2 PNG and 8 MB after it: refused, and hardly any of it read.
  const std::string png = encoded("png");
  open_file padded{png + std::string(8 << 20, '\0')};
  su_image_file_t described = padded.description();
  EXPECT_EQ(create_from(described), SU_RESULT_FILE_ERROR);
  EXPECT_EQ(described.problem, SU_IMAGE_FILE_PAST_ITS_IMAGE);
  EXPECT_EQ(described.image_size, png.size());
  EXPECT_LT(padded.furthest_read, std::uint64_t{SU_IMAGE_FILE_SLACK});
  // The same from a path.
  std::ofstream(file("padded.png"), std::ios::binary) << padded.bytes;
  EXPECT_EQ(create_from(file("padded.png")), SU_RESULT_FILE_ERROR);

  // A little after a PNG and a JPEG: what is saved is the image alone.
  const std::string jpeg = encoded("jpeg");
  auto [model, top] = make_model();
  std::vector<face_spec> faces;
  for (const std::string* image : {&png, &jpeg}) {
    open_file little{*image + std::string(1000, 'x')};
    su_image_file_t description = little.description();
    su_texture_t texture{};
    SU_OK(create_from(description, &texture));
    const su_material_t material = make_material(image == &png ? "png" : "jpeg");
    SU_OK(SUMaterialSetTexture(material, texture));
    faces.push_back({{0, 1, 2}, material, material});
  }
  build_faces(top, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, faces);
  SU_OK(SUModelSaveToFile(model, file("m.glb").c_str()));
  const glb_t glb = read_glb(file("m.glb"));
  ASSERT_EQ(glb.doc.at("images").size(), 2u);
  std::vector<std::string> embedded;
  for (const auto& image : glb.doc.at("images")) {
    const std::vector<unsigned char> bytes = glb.view_bytes(image.at("bufferView"));
    embedded.emplace_back(bytes.begin(), bytes.end());
  }
  EXPECT_EQ(embedded, (std::vector<std::string>{png, jpeg}));
}

TEST_F(texture_file, AnOpenFileSaysWhyItGaveNoTexture) {
  const std::string png = encoded("png");
  open_file failing{png};
  failing.fails_at = 30;
  open_file text{std::string(4096, 'x')};
  open_file vast{png_header(20000, 20000)};
  const struct {
    const char* what;
    open_file* source;
    su_result_t result;
    su_image_file_problem_t problem;
    int system_error;
  } cases[] = {
      {"a read that fails", &failing, SU_RESULT_FILE_ERROR, SU_IMAGE_FILE_READ_FAILED, EIO},
      {"no image", &text, SU_RESULT_FILE_ERROR, SU_IMAGE_FILE_NOT_AN_IMAGE, 0},
      {"too many pixels", &vast, SU_RESULT_OUT_OF_RANGE, SU_IMAGE_FILE_TOO_LARGE, 0},
  };
  for (const auto& c : cases) {
    su_image_file_t file = c.source->description();
    EXPECT_EQ(create_from(file), c.result) << c.what;
    EXPECT_EQ(file.problem, c.problem) << c.what;
    EXPECT_EQ(file.system_error, c.system_error) << c.what;
  }
  su_texture_t texture{};
  EXPECT_EQ(SUTextureCreateFromOpenFile(&texture, "x.png", nullptr, 1, 1), SU_RESULT_INVALID_ARGUMENT);
  su_image_file_t no_reader{};
  EXPECT_EQ(SUTextureCreateFromOpenFile(&texture, "x.png", &no_reader, 1, 1), SU_RESULT_INVALID_ARGUMENT);
}

// A file known by its identity is read once per session, and its textures
// share one image; one of no identity is read every time.
TEST_F(texture_file, AnOpenFileOfAKnownIdentityIsReadOnce) {
  open_file image{encoded("png")};
  su_image_file_t file = image.description(7);
  SU_OK(create_from(file));
  const std::size_t first_reads = image.reads;
  image.bytes = "no image any more";
  SU_OK(create_from(file));
  EXPECT_EQ(image.reads, first_reads);

  open_file unknown{encoded("png")};
  su_image_file_t unnamed = unknown.description();
  SU_OK(create_from(unnamed));
  unknown.bytes = "no image any more";
  unnamed.size = unknown.bytes.size();
  EXPECT_EQ(create_from(unnamed), SU_RESULT_FILE_ERROR);
}

}  // namespace
}  // namespace model_test

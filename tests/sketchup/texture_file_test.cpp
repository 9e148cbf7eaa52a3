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

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "tests/sketchup/model_test_support.hpp"

namespace model_test {
namespace {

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

}  // namespace
}  // namespace model_test

// libFuzzer target: any bytes as a texture's file, read through
// SUTextureCreateFromOpenFile as the conversion reads a file it found. The
// bytes are the file, or, after a line "#pad N\n" at their start, the file
// followed by N (up to 2 MB) zero bytes, so that files past their image's
// end are reached. The call must answer with a result that matches the
// problem it names, read nothing outside the file, and name an image's end
// within the file; the sanitizers catch the rest.
//   Built by tests/fuzz/CMakeLists.txt (ORVANE_FUZZ, with clang); test.sh runs it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "sketchup/model_api.h"
#include "sketchup/model_texture.h"

namespace {

struct fuzzed_file {
  std::string_view image;
  std::uint64_t padding = 0;

  [[nodiscard]] std::uint64_t size() const { return image.size() + padding; }

  static long long read(void* context, unsigned long long offset, void* buffer, std::size_t size) {
    const auto* self = static_cast<const fuzzed_file*>(context);
    if (offset >= self->size()) return 0;
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(size, self->size() - offset));
    auto* out = static_cast<unsigned char*>(buffer);
    for (std::size_t k = 0; k < got; ++k) {
      const std::uint64_t at = offset + k;
      out[k] = at < self->image.size() ? static_cast<unsigned char>(self->image[at]) : 0;
    }
    return static_cast<long long>(got);
  }
};

[[noreturn]] void fail(const char* what, su_result_t result, const su_image_file_t& file) {
  std::fprintf(stderr, "%s: result %d, problem %d, image size %llu of %llu\n", what, static_cast<int>(result),
               static_cast<int>(file.problem), file.image_size, file.size);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzed_file source{std::string_view(reinterpret_cast<const char*>(data), size)};
  if (source.image.starts_with("#pad ")) {
    const std::size_t line_end = source.image.find('\n');
    if (line_end != std::string_view::npos) {
      source.padding = std::strtoull(std::string(source.image.substr(5, line_end - 5)).c_str(), nullptr, 10) %
                       (std::uint64_t{2} << 20);
      source.image.remove_prefix(line_end + 1);
    }
  }
  SUInitialize();
  su_image_file_t file{};
  file.read = &fuzzed_file::read;
  file.context = &source;
  file.size = source.size();
  su_texture_t texture{};
  const su_result_t result = SUTextureCreateFromOpenFile(&texture, "fuzzed.png", &file, 1.0, 1.0);
  const bool matches = result == SU_RESULT_OK                ? file.problem == SU_IMAGE_FILE_NO_PROBLEM
                       : result == SU_RESULT_OUT_OF_RANGE    ? file.problem == SU_IMAGE_FILE_TOO_LARGE
                       : result == SU_RESULT_FILE_ERROR      ? file.problem != SU_IMAGE_FILE_NO_PROBLEM &&
                                                                file.problem != SU_IMAGE_FILE_TOO_LARGE
                       : result == SU_RESULT_GENERIC_FAILURE ? file.problem == SU_IMAGE_FILE_READ_FAILED
                                                             : false;
  if (!matches) fail("a result that its problem does not explain", result, file);
  if (file.problem == SU_IMAGE_FILE_PAST_ITS_IMAGE &&
      (file.image_size >= file.size || file.size - file.image_size <= SU_IMAGE_FILE_SLACK))
    fail("an image's end that does not leave too much after it", result, file);
  if ((result == SU_RESULT_OK) != (texture.ptr != nullptr)) fail("a texture made on failure, or none", result, file);
  SUTerminate();
  return 0;
}

// libFuzzer target: any bytes as an OBJ file, converted end to end to GLB and
// JSON. Bytes after a line "#mtl" are the material library "lib.mtl" beside
// it, and a small image "t.png" lies there too, so that libraries and
// textures are reached. A checksum of the input picks the options, whether
// textures that cannot be read are skipped, and the smoothing angle. The
// conversion must return, never crash; when it returns true the output must
// exist, and when false nothing may be left at the output path. The
// sanitizers catch the rest.
//   Built by tests/fuzz/CMakeLists.txt (ORVANE_FUZZ, with clang); test.sh runs it.

#include <stb_image_write.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "convert/convert.hpp"
#include "convert/import_options.hpp"
#include "convert/import_settings.hpp"

namespace {

using namespace convert;
namespace fs = std::filesystem;

// A plain array: it outlives the static objects, so the exit handler that
// removes the folder can still read it.
char folder_name[4096];

const fs::path& work_folder() {
  static const fs::path folder = [] {
    const std::string pattern = (fs::temp_directory_path() / "orvane-fuzz-XXXXXX").string();
    if (pattern.size() >= sizeof folder_name) std::abort();
    pattern.copy(folder_name, pattern.size());
    if (::mkdtemp(folder_name) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(folder_name, ignored);
    });
    const unsigned char pixels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};
    if (stbi_write_png((fs::path(folder_name) / "t.png").c_str(), 2, 2, 4, pixels, 2 * 4) == 0) std::abort();
    return fs::path(folder_name);
  }();
  return folder;
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

void convert_to(const FixedImportOptions& options, const ConversionChoices& choices, const fs::path& input,
                const fs::path& output) {
  std::error_code ignored;
  fs::remove(output, ignored);
  ConversionReport report;
  const bool ok = ConvertObjFile(options, input.string(), output.string(), nullptr, &report, choices);
  const bool written = fs::exists(output);
  if (ok != written) {
    std::fprintf(stderr, "converted: %d, output there: %d (%s)\n", ok, written, report.message.c_str());
    std::abort();
  }
  if (!ok && report.message.empty()) {
    std::fprintf(stderr, "a failed conversion without a message\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const fs::path& folder = work_folder();
  const std::size_t split = text.find("\n#mtl\n");
  write_file(folder / "in.obj", text.substr(0, split));
  write_file(folder / "lib.mtl", split == std::string_view::npos ? std::string_view() : text.substr(split + 6));

  std::uint32_t sum = 0;
  for (const unsigned char c : text) sum = sum * 31 + c;

  FixedImportOptions options;
  options.flip_yz = (sum & 1) != 0 ? "Yes" : "No";
  options.triangulate = (sum & 2) != 0 ? "Yes" : "No";
  options.new_material_per_group = (sum & 4) != 0 ? "Yes" : "No";
  options.unit_name = std::string(length_units[(sum >> 3) % std::size(length_units)].name);
  options.smooth = ((sum >> 7) & 1) != 0 ? "Yes" : "No";
  ConversionChoices choices;
  if (((sum >> 6) & 1) != 0) choices.missing_textures = MissingTextures::skip;
  // Off, or a whole number of degrees from 0 to 180.
  if (((sum >> 8) & 1) != 0) choices.smooth_angle = static_cast<double>((sum >> 9) % 181);
  convert_to(options, choices, folder / "in.obj", folder / "out.glb");
  convert_to(options, choices, folder / "in.obj", folder / "out.json");
  return 0;
}

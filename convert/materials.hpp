#pragma once
// The SketchUp materials of one conversion: per material name, from the MTL
// records, or one white material per group.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/missing_textures.hpp"
#include "convert/model_calls.hpp"
#include "objlib/file_finder.hpp"
#include "objlib/material.hpp"
#include "objlib/warnings.hpp"
#include "sketchup/model_api.h"
#include "support/platform.hpp"

namespace convert {

// The failure of a texture that cannot be read, so that a host can point to
// the way around it.
class TextureError : public ConversionError {
 public:
  using ConversionError::ConversionError;
};

// The image files that textures may be, as the model reads them.
inline constexpr const char* readable_image_formats = "PNG, JPEG, BMP, TGA, GIF, PSD, HDR, PIC and PNM files";

// A diffuse channel as a colour byte: times 255, truncated toward zero, and
// clamped to 0..255 (a value that is not a number gives 0).
std::uint8_t ColorByte(float channel);

// The opacity handed to the model: the dissolve clamped to 0..1.
double OpacityOf(float dissolve);

class MaterialCatalog {
 public:
  // 10 x 10 pixels of 32 bits, row by row: four 5 x 5 squares, opaque black
  // where row and column are both below 5 or both 5 and above, else white.
  static constexpr int checker_size = 10;
  using checker_image_t = std::array<std::uint8_t, checker_size * checker_size * 4>;
  static const checker_image_t& CheckerImage();

  // Indexes the records by name (as UTF-8); a later record of a name replaces an earlier
  // one whole. `obj_folder` is where a relative texture path is looked for
  // after the folder of the library that defined the material. A texture
  // that cannot be read throws TextureError, or with MissingTextures::skip
  // leaves its material without a texture and adds a sentence to `warnings`.
  // With `confine_to`, textures are read only from inside that folder.
  explicit MaterialCatalog(const objlib::material_list_t& materials, std::string obj_folder = {},
                           MissingTextures missing_textures = MissingTextures::fail,
                           objlib::warning_list_t* warnings = nullptr, std::string_view confine_to = {});

  // A new white material named after the group (as UTF-8) with "_mat" appended, with
  // the checker texture when the group has texture coordinates. Every call
  // makes a new material.
  su_material_t CreateGroupMaterial(std::string_view group_name, bool has_texture_points);

  // The material for a chunk's material name (as UTF-8, see
  // objlib::name_as_utf8), made at the first request:
  // colour and opacity from the record of that name, and its texture when
  // the first group to ask has texture coordinates; plain white when no
  // record has the name. Later requests get the same material, whatever
  // their texture coordinates.
  su_material_t MaterialForChunk(std::string_view material_name, bool has_texture_points);

  // A texture's file that was found (and so read, or at least opened).
  struct TextureFile {
    std::string path;  // where it was found
    support::platform::file_identity identity;
    std::string material;  // the first material whose texture it is
  };

  // Counts of what was made, for the report.
  [[nodiscard]] std::size_t materials_created() const noexcept { return materials_created_; }
  [[nodiscard]] std::size_t textures_created() const noexcept { return textures_created_; }
  // Every texture file found so far, in the order found: files that the
  // conversion's output must not replace.
  [[nodiscard]] const std::vector<TextureFile>& texture_files() const noexcept { return texture_files_; }

 private:
  su_material_t NewMaterial(const std::string& name);
  // The texture of a record's material, or nothing when it is skipped. Its
  // file is the one that its path names, looked for from the record's
  // library folder, then the OBJ file's folder, then the current directory,
  // as objlib::file_finder_t finds it, and read from the file the finder
  // opened.
  std::optional<su_texture_t> TextureOf(const objlib::material_t& record, const std::string& material_name);

  std::unordered_map<std::string, objlib::material_t> records_;
  std::unordered_map<std::string, su_material_t> created_;
  std::string obj_folder_;
  MissingTextures missing_textures_;
  objlib::warning_list_t* warnings_;
  objlib::file_finder_t finder_;
  std::size_t materials_created_ = 0;
  std::size_t textures_created_ = 0;
  std::vector<TextureFile> texture_files_;
};

}  // namespace convert

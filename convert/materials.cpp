/*
 * Makes the model's materials from MTL records or from group names, and hands over the textures
 * they show. MaterialForChunk looks a name up among the materials already made, then among the
 * records, and calls TextureOf for the image; CreateGroupMaterial uses neither and paints the
 * built-in checker. TextureOf finds the file, lets the model read it through a callback, and turns
 * a failure into an exception or a warning. Both ways of making a material share NewMaterial and
 * the counters.
 */
#include "convert/materials.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "convert/model_calls.hpp"
#include "objlib/text_input.hpp"
#include "sketchup/model_texture.h"

namespace convert {

// 0.5 gives 127.5 and so 127. Both range tests come before the cast, because casting a double that
// does not fit the byte is undefined.
std::uint8_t ColorByte(float channel) {
  const double scaled = static_cast<double>(channel) * 255.0;  // exact for any float
  // Negated so that a NaN, for which every comparison is false, also ends here.
  if (!(scaled > 0)) return 0;
  if (scaled >= 255) return 255;
  return static_cast<std::uint8_t>(scaled);
}

double OpacityOf(float dissolve) {
  // std::clamp would hand a NaN back unchanged; a dissolve that is not a number counts as opaque.
  if (std::isnan(dissolve)) return 1.0;
  return std::clamp(static_cast<double>(dissolve), 0.0, 1.0);
}

const MaterialCatalog::checker_image_t& MaterialCatalog::CheckerImage() {
  // Built at the first call and kept for the life of the program, so the reference stays valid.
  static const checker_image_t image = [] {
    checker_image_t pixels{};
    for (int row = 0; row < checker_size; ++row) {
      for (int column = 0; column < checker_size; ++column) {
        // Equal answers mean black: row 7, column 7 gives false == false, black; row 2, column 7
        // gives true == false, white.
        const bool black = (row < 5) == (column < 5);
        // Four bytes a pixel: row 1, column 2 starts at byte (1 * 10 + 2) * 4 = 48.
        std::uint8_t* pixel = &pixels[static_cast<std::size_t>((row * checker_size + column) * 4)];
        pixel[0] = pixel[1] = pixel[2] = black ? 0 : 255;
        pixel[3] = 255;
      }
    }
    return pixels;
  }();
  return image;
}

MaterialCatalog::MaterialCatalog(const objlib::material_list_t& materials, std::string obj_folder,
                                 MissingTextures missing_textures, objlib::warning_list_t* warnings,
                                 std::string_view confine_to)
    : obj_folder_(std::move(obj_folder)), missing_textures_(missing_textures), warnings_(warnings),
      finder_(confine_to) {
  // The key is decoded the same way as the name in MaterialForChunk; if the two differed, a name
  // from a code page would miss its record.
  for (const objlib::material_t& record : materials) records_.insert_or_assign(objlib::name_as_utf8(record.name), record);
}

su_material_t MaterialCatalog::NewMaterial(const std::string& name) {
  su_material_t material{};
  RequireOk(SUMaterialCreate(&material), "Creating a material");
  RequireOk(SUMaterialSetName(material, name.c_str()), "Naming the material", name);
  // Counted only once the material exists and has its name, as a failure above throws.
  ++materials_created_;
  return material;
}

su_material_t MaterialCatalog::CreateGroupMaterial(std::string_view group_name, bool has_texture_points) {
  const std::string name = objlib::name_as_utf8(group_name) + "_mat";
  const su_material_t material = NewMaterial(name);
  const su_color_t white{255, 255, 255, 255};
  RequireOk(SUMaterialSetColor(material, &white), "Setting the colour of material", name);
  if (has_texture_points) {
    su_texture_t texture{};
    // 32 is the bits per pixel and must agree with the four bytes per pixel of CheckerImage.
    RequireOk(SUTextureCreateFromImageData(&texture, checker_size, checker_size, 32, CheckerImage().data()),
              "Making the checker texture of material", name);
    RequireOk(SUMaterialSetTexture(material, texture), "Setting the texture of material", name);
    ++textures_created_;
  }
  return material;
}

namespace {

// su_image_file_t::read for a file that the finder opened.
long long ReadFoundFile(void* context, unsigned long long offset, void* buffer, std::size_t size) noexcept {
  // The context is the file that TextureOf put into image.context; the const removed there is
  // restored here.
  return static_cast<const objlib::found_file_t*>(context)->read_at(offset, buffer, size);
}

std::string WithThousands(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so that an inserted comma does not shift the places still to come:
  // 1234567 becomes 1234,567 and then 1,234,567.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

}  // namespace

std::optional<su_texture_t> MaterialCatalog::TextureOf(const objlib::material_t& record,
                                                       const std::string& material_name) {
  const std::string folders[] = {record.library_dir, obj_folder_};
  // This pointer must live until the model has read the image: the finder's cache alone does not
  // keep the file open.
  const std::shared_ptr<const objlib::found_file_t> file = finder_.find(record.texture_path, folders);
  su_texture_t texture{};
  su_image_file_t image{};
  // Stays as it is when no file is found, so that a missing file is sorted below with the
  // unreadable ones, which may be skipped.
  su_result_t result = SU_RESULT_FILE_ERROR;
  if (file) {
    // Compared by identity, not by path, so a file reached under two paths is listed once, with
    // the first material that used it. It is listed before the image is read, and so even if
    // reading it fails.
    if (std::none_of(texture_files_.begin(), texture_files_.end(),
                     [&](const TextureFile& known) { return file->is(known.identity); }))
      texture_files_.push_back({file->path(), file->identity(), material_name});
    const support::platform::file_identity& identity = file->identity();
    image.read = &ReadFoundFile;
    image.context = const_cast<objlib::found_file_t*>(file.get());
    // The size and the other identity values are those taken from the open file, not looked up
    // again by path.
    image.size = identity.size;
    image.device = identity.device;
    image.file_number = identity.file;
    image.modified_ns = identity.modified_ns;
    result = SUTextureCreateFromOpenFile(&texture, file->path().c_str(), &image, 1.0, 1.0);
    if (result == SU_RESULT_OK) return texture;
  }
  std::string reason;
  // The most specific cause is told first: what the finder met, then the problem noted in `image`,
  // and only then the general result code.
  if (!file) {
    // A file that was there but could not be used says more than the list of places searched.
    reason = !finder_.passed_over().empty()
                 ? finder_.passed_over()
                 : "no such file " + finder_.describe_search(record.texture_path, folders);
  } else if (image.problem == SU_IMAGE_FILE_READ_FAILED) {
    reason = file->path() + " cannot be read (" + objlib::system_reason(image.system_error) + ")";
  } else if (image.problem == SU_IMAGE_FILE_PAST_ITS_IMAGE) {
    // With a size of 3,500,000 and an image that ends at 1,000,000, this tells of 2,500,000 bytes.
    reason = file->path() + " has " + WithThousands(image.size - image.image_size) +
             " bytes after the end of its image (at byte " + WithThousands(image.image_size) +
             "); an image file may have at most 1 MB there";
  } else if (result == SU_RESULT_FILE_ERROR) {
    reason = file->path() + " is not an image that this tool reads (it reads " + readable_image_formats + ")";
  } else if (result == SU_RESULT_OUT_OF_RANGE) {
    reason = "the image in " + file->path() +
             " is larger than a texture can be (16,384 pixels a side, 100 million in all)";
  } else {
    reason = DescribeResult(result);
  }
  const std::string failure =
      "The texture '" + record.texture_path + "' of material '" + material_name + "' cannot be used: " + reason;
  // A file that is missing, cannot be read, is no image or is too large is
  // the file's fault, which MissingTextures::skip passes over; any other
  // failure (memory running out among them) is the conversion's.
  if (result != SU_RESULT_FILE_ERROR && result != SU_RESULT_OUT_OF_RANGE) throw ConversionError(failure);
  // Being a ConversionError too, this also reaches a handler that knows only the base class.
  if (missing_textures_ == MissingTextures::fail) throw TextureError(failure);
  if (warnings_ != nullptr)
    warnings_->push_back("material '" + material_name + "' is made without its texture '" + record.texture_path +
                         "': " + reason);
  return std::nullopt;
}

su_material_t MaterialCatalog::MaterialForChunk(std::string_view written_name, bool has_texture_points) {
  // The model's names are UTF-8; a name from a Windows code page is decoded,
  // for the material and for finding its record alike.
  std::string decoded;
  const std::string material_name(objlib::name_as_utf8(written_name, decoded));
  // Must come before NewMaterial, or each chunk of the same name would add another material to the
  // model.
  if (const auto known = created_.find(material_name); known != created_.end()) return known->second;
  const su_material_t material = NewMaterial(material_name);
  const auto record = records_.find(material_name);
  if (record == records_.end()) {
    // No library defines the name (the default "null_material" among them).
    const su_color_t white{255, 255, 255, 255};
    RequireOk(SUMaterialSetColor(material, &white), "Setting the colour of material", material_name);
  } else {
    const objlib::material_t& values = record->second;
    // Alpha is fixed at 255; transparency is set through the opacity calls below.
    const su_color_t color{ColorByte(values.diffuse[0]), ColorByte(values.diffuse[1]), ColorByte(values.diffuse[2]),
                           255};
    RequireOk(SUMaterialSetColor(material, &color), "Setting the colour of material", material_name);
    const double opacity = OpacityOf(values.dissolve);
    RequireOk(SUMaterialSetOpacity(material, opacity), "Setting the opacity of material", material_name);
    // A dissolve of 0.4 turns opacity on; 1.0, or 1.7 clamped to 1.0, leaves it off.
    RequireOk(SUMaterialSetUseOpacity(material, opacity != 1.0), "Setting the opacity of material", material_name);
    if (has_texture_points && !values.texture_path.empty()) {
      // An empty result means that the texture was skipped and TextureOf has already added any
      // warning, so nothing more is said here.
      if (const std::optional<su_texture_t> texture = TextureOf(values, material_name)) {
        RequireOk(SUMaterialSetTexture(material, *texture), "Setting the texture of material", material_name);
        ++textures_created_;
      }
    } else if (!values.texture_path.empty() && warnings_ != nullptr) {
      // A texture shows only through texture coordinates.
      warnings_->push_back("material '" + material_name + "' is made without its texture '" + values.texture_path +
                           "': the faces that first use it have no texture coordinates");
    }
  }
  // Reached only when every step above succeeded; a name whose material failed part-way is not
  // remembered.
  created_.emplace(material_name, material);
  return material;
}

}  // namespace convert

/*
 * Picks a save format from a path's extension and runs one whole save, turning each way it can end
 * into a result code. save_model sets up the progress counter, the output file and the image
 * folder, lets the format's writer fill them, and commits only after the writer has returned and
 * the file is still ok. Exceptions stop here, since save_model is noexcept.
 */
#include "sketchup/savers.hpp"

#include <algorithm>
#include <new>
#include <string>

namespace sketchup {

std::optional<save_format> format_for_path(std::string_view path) {
  const std::size_t name_start = path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1;
  const std::size_t dot = path.find_last_of('.');
  // A dot before the name belongs to a folder: in "a.b/model" the name starts at 4 and the last
  // dot is at 1, so the path has no extension.
  if (dot == std::string_view::npos || dot < name_start) return std::nullopt;
  std::string extension(path.substr(dot));
  // ASCII only: the user's locale must not change what a name means.
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const save_format_info& info : save_formats)
    if (extension == info.extension) return info.format;
  return std::nullopt;
}

namespace {

std::size_t faces_below(const entities& contents) noexcept {
  std::size_t count = face_count(contents);
  for (const auto& child : contents.groups) count += faces_below(child->contents);
  return count;
}

}  // namespace

std::size_t total_face_count(const model& root) noexcept { return faces_below(root.contents); }

su_result_t save_model(const save_input& input, const std::string& path, save_format format,
                       su_save_options_t* options) noexcept {
  // Cleared before anything can fail, so options used for a second save do not keep the first
  // one's outcome.
  if (options != nullptr) {
    options->cancelled = 0;
    options->system_error = 0;
  }
  try {
    // The faces are counted only when there is a hook, since the count walks every group.
    save_progress progress = options != nullptr && options->progress != nullptr
                                 ? save_progress(options->progress, options->context, total_face_count(input.root))
                                 : save_progress();
    output_file file(path, &progress);
    // A COLLADA file's images, beside it; no other format writes any.
    output_folder images(format == save_format::dae ? image_folder_for(path) : std::filesystem::path());
    su_result_t result = SU_RESULT_FILE_ERROR;
    try {
      if (file.ok()) {
        if (format == save_format::json) {
          write_json(input, file, progress);
        } else if (format == save_format::dae) {
          write_collada(input, file, images, progress);
        } else {
          write_gltf(input, file, format == save_format::glb, progress);
        }
        if (file.ok() && images.commit(file)) result = SU_RESULT_OK;
      }
    } catch (const save_cancelled&) {
      if (options != nullptr) options->cancelled = 1;
      return SU_RESULT_GENERIC_FAILURE;
    }
    if (options != nullptr) options->system_error = file.system_error() != 0 ? file.system_error() : images.system_error();
    return result;
  } catch (const too_large_for_format&) {
    return SU_RESULT_OUT_OF_RANGE;
  } catch (...) {
    return SU_RESULT_GENERIC_FAILURE;
  }
}

}  // namespace sketchup

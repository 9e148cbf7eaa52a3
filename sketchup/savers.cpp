#include "sketchup/savers.hpp"

#include <algorithm>
#include <new>
#include <string>

namespace sumodel {

std::optional<save_format> format_for_path(std::string_view path) {
  const std::size_t name_start = path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1;
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || dot < name_start) return std::nullopt;
  std::string extension(path.substr(dot + 1));
  // ASCII only: the user's locale must not change what a name means.
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == "glb") return save_format::glb;
  if (extension == "gltf") return save_format::gltf;
  if (extension == "json") return save_format::json;
  return std::nullopt;
}

su_result_t save_model(const save_input& input, const std::string& path, save_format format) noexcept {
  try {
    output_file file(path);
    if (!file.ok()) return SU_RESULT_FILE_ERROR;
    if (format == save_format::json) {
      write_json(input, file);
    } else {
      write_gltf(input, file, format == save_format::glb);
    }
    return file.commit() ? SU_RESULT_OK : SU_RESULT_FILE_ERROR;
  } catch (const too_large_for_format&) {
    return SU_RESULT_OUT_OF_RANGE;
  } catch (...) {
    return SU_RESULT_GENERIC_FAILURE;
  }
}

}  // namespace sumodel

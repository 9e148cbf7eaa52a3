#include "objlib/file_io.hpp"

#include <cstdio>
#include <cstring>
#include <memory>

#include "objlib/text_input.hpp"
#include "support/platform.hpp"

namespace objlib {

std::string system_path(std::string_view path) {
  // Windows names files in UTF-16: bytes that are not UTF-8 name none.
  if constexpr (support::platform::windows_paths) return utf8_with_replacements(path);
  return std::string(path);
}

std::string_view written_model_kind(const std::string& path) {
  struct closer {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, closer> file(std::fopen(path.c_str(), "rb"));
  if (!file) return {};
  char head[256];
  const std::size_t got = std::fread(head, 1, sizeof head, file.get());
  const std::string_view bytes(head, got);
  if (bytes.starts_with("glTF")) return "a GLB model";
  // A JSON object whose first member is a name: no OBJ statement starts so.
  std::size_t k = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  const auto skip_space = [&] {
    while (k < bytes.size() && (bytes[k] == ' ' || bytes[k] == '\t' || bytes[k] == '\r' || bytes[k] == '\n')) ++k;
  };
  skip_space();
  // An XML document whose root is COLLADA's: no OBJ statement starts with '<'.
  if (k < bytes.size() && bytes[k] == '<')
    return bytes.find("<COLLADA") != std::string_view::npos ? "a COLLADA model" : std::string_view();
  if (k == bytes.size() || bytes[k] != '{') return {};
  ++k;
  skip_space();
  return k < bytes.size() && bytes[k] == '"' ? "a JSON model" : std::string_view();
}

bool is_regular_file(const std::string& path) { return support::platform::is_regular_file(path); }

bool open_input_file(std::ifstream& file, const std::string& path, std::string* reason) {
  if (is_regular_file(path)) {
    file.open(path, std::ios::in | std::ios::binary);
    if (file.is_open()) return true;
  }
  if (reason != nullptr) {
    // Asked only after a failure, so that a file that opens costs no more calls.
    const int error = support::platform::reading_error(path);
    *reason = error > 0 ? std::strerror(error) : error < 0 ? "Not a regular file" : "the file could not be opened";
  }
  return false;
}

std::string folder_of(std::string_view path) {
  namespace platform = support::platform;
  const std::size_t root = platform::root_length(path);
  std::size_t end = path.size();
  while (end > root && !platform::is_folder_separator(path[end - 1])) --end;
  if (end <= root) return std::string(path.substr(0, root));  // "", "/", "C:\" or "C:"
  return std::string(path.substr(0, end - 1));
}

std::string join_path(std::string_view folder, std::string_view name) {
  namespace platform = support::platform;
  if (folder.empty() || platform::root_length(name) != 0) return std::string(name);
  std::string joined(folder);
  // "C:" names the drive's current folder: "C:name" is inside it.
  const bool drive_only = joined.size() == 2 && platform::root_length(joined) == 2 && joined[1] == ':';
  if (!platform::is_folder_separator(joined.back()) && !drive_only) joined.push_back('/');
  joined.append(name);
  return joined;
}

}  // namespace objlib

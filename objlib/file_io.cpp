#include "objlib/file_io.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "objlib/text_input.hpp"

namespace objlib {

std::string system_path(std::string_view path) {
#ifdef _WIN32
  return utf8_with_replacements(path);
#else
  return std::string(path);
#endif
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

bool is_regular_file(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool open_input_file(std::ifstream& file, const std::string& path) {
  if (!is_regular_file(path)) return false;
  file.open(path, std::ios::in | std::ios::binary);
  return file.is_open();
}

std::string folder_of(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string join_path(std::string_view folder, std::string_view name) {
  if (folder.empty() || (!name.empty() && name.front() == '/')) return std::string(name);
  std::string joined(folder);
  if (joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

}  // namespace objlib

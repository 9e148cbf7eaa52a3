#include "objlib/file_io.hpp"

#include <sys/stat.h>

#include <boost/locale/encoding_utf.hpp>

namespace objlib {

std::string clean_utf8_path(std::string_view path) {
  using boost::locale::conv::utf_to_utf;
  const std::wstring wide = utf_to_utf<wchar_t>(path.data(), path.data() + path.size(),
                                                boost::locale::conv::skip);
  return utf_to_utf<char>(wide);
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

#pragma once
// std::filesystem paths to and from the UTF-8 text that the rest of the code
// holds. A path made from a plain std::string would read it in the C
// library's code page on Windows; these read and write UTF-8 on every
// system (on Linux the bytes pass unchanged).

#include <filesystem>
#include <string>
#include <string_view>

namespace support {

inline std::filesystem::path path_of(std::string_view utf8) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string text_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace support

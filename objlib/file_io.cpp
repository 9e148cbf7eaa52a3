#include "objlib/file_io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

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
  // Opened without waiting, and looked into only when a regular file: a
  // FIFO with no writer would hold the tool here for ever.
  const int fd = support::platform::open_for_reading(path);
  if (fd < 0) return {};
  if (support::platform::type_of_open_file(fd) != support::platform::file_type::regular) {
    support::platform::close_file(fd);
    return {};
  }
  std::unique_ptr<std::FILE, closer> file(::fdopen(fd, "rb"));
  if (!file) {
    support::platform::close_file(fd);
    return {};
  }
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

std::string not_a_regular_file(support::platform::file_type type) {
  using support::platform::file_type;
  switch (type) {
    case file_type::regular: break;
    case file_type::folder: return std::strerror(EISDIR);
    case file_type::fifo: return "Not a regular file: a FIFO";
    case file_type::socket: return "Not a regular file: a socket";
    case file_type::terminal: return "Not a regular file: a terminal";
    case file_type::device: return "Not a regular file: a device";
    case file_type::other: break;
  }
  return "Not a regular file";
}

bool open_input_file(std::ifstream& file, const std::string& path, std::string* reason) {
  namespace platform = support::platform;
  // Opened once without waiting (a FIFO would wait for a writer, a terminal
  // for a line), judged as it is open, and read through that open file: a
  // path changed meanwhile never makes the stream wait or read anything else.
  const int fd = platform::open_for_reading(path);
  if (fd < 0) {
    const int error = errno;
    if (reason != nullptr) {
      // A socket cannot be opened at all (ENXIO); a folder on Windows neither.
      const std::optional<platform::file_type> type = platform::type_of_file(path);
      *reason = type && *type != platform::file_type::regular ? not_a_regular_file(*type) : std::strerror(error);
    }
    return false;
  }
  const platform::file_type type = platform::type_of_open_file(fd);
  int error = 0;
  if (type == platform::file_type::regular) {
    file.open(platform::path_of_open_file(fd, path), std::ios::in | std::ios::binary);
    error = errno;
  }
  platform::close_file(fd);
  if (file.is_open()) return true;
  if (reason != nullptr) {
    *reason = type != platform::file_type::regular ? not_a_regular_file(type)
              : error != 0                         ? std::strerror(error)
                                                   : "the file could not be opened";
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

#pragma once
// Opening the files a conversion reads, by UTF-8 names.

#include <fstream>
#include <string>
#include <string_view>

#include "support/platform.hpp"

namespace objlib {

// The name as the file system is asked for it. On POSIX systems a path is
// bytes, used as they are ("caf\xE9.obj" names that file, not "cafobj").
// Where paths are UTF-16 (Windows) it is taken as UTF-8, each malformed
// sequence becoming U+FFFD, never nothing.
std::string system_path(std::string_view path);

// What kind of model file this tool writes the file at `path` is, by its
// first bytes: "a GLB model" (binary glTF), "a JSON model" (glTF, or the
// model as built) or "a COLLADA model"; empty for anything else, such as an
// OBJ file.
std::string_view written_model_kind(const std::string& path);

// Whether the path names a regular file (not a folder or a device).
bool is_regular_file(const std::string& path);

// Opens a regular file for reading (a folder, a device, a FIFO or a socket
// does not count), without ever waiting: whatever the path names is opened
// once without blocking, checked as it is open, and only then read. Line
// ends are left to the line reader. When it cannot, `reason` (when given)
// says why in the system's words ("No such file or directory", "Is a
// directory", "Permission denied", ...), or as not_a_regular_file says it.
bool open_input_file(std::ifstream& file, const std::string& path, std::string* reason = nullptr);

// Why a file of this type is not read, as open_input_file says it: "Is a
// directory" (the system's words), "Not a regular file: a FIFO" (a socket,
// a terminal, a device), or "Not a regular file".
std::string not_a_regular_file(support::platform::file_type type);

// The folder part of a path, without the final separator ("" for a bare
// name, "/" for a file in the root). On Windows `\` separates folders too,
// and a root may be "C:\", "C:" or "\\".
std::string folder_of(std::string_view path);

// `name` inside `folder`, joined with '/' (which Windows reads as well); an
// absolute name (on Windows also "C:..." and "\\..."), or an empty folder,
// leaves the name alone.
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace objlib

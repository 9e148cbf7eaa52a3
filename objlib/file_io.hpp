#pragma once
// Opening the files a conversion reads, by UTF-8 names.

#include <fstream>
#include <string>
#include <string_view>

namespace objlib {

// The name as the file system is asked for it: taken as UTF-8, with malformed
// byte sequences dropped.
std::string clean_utf8_path(std::string_view path);

// Whether the path names a regular file (not a folder or a device).
bool is_regular_file(const std::string& path);

// Opens a regular file for reading (a folder or a device does not count).
// Line ends are left to the line reader, which reads CR LF as LF.
bool open_input_file(std::ifstream& file, const std::string& path);

// The folder part of a path, without the final slash ("" for a bare name,
// "/" for a file in the root).
std::string folder_of(std::string_view path);

// `name` inside `folder`; an absolute name, or an empty folder, leaves the name alone.
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace objlib

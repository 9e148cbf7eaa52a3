#pragma once
// Finding the files that a file names: the material libraries of an OBJ
// file, the texture images of a library. Models travel between machines, so
// a name is often written for another one: with Windows separators
// ("materials\box.mtl"), in another letter case ("Wood.JPG" for wood.jpg),
// or with a folder that only its author had ("C:\Users\someone\brick.png").

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace objlib {

class file_finder_t {
 public:
  // The regular file that `written` (as objlib::system_path has it) stands
  // for. `folders` are the folders of the naming file, in
  // the order they are searched ("" is the current directory); the current
  // directory is searched after them. An absolute name ('/' or '\' first, or
  // a drive letter) is only looked for where it points.
  //
  // Tried in order, the first regular file wins:
  //  1. the name in each folder (an absolute name as it is);
  //  2. the same with every backslash read as a folder separator (runs of
  //     separators count as one);
  //  3. in the folder of each of those, a file whose name differs only in
  //     ASCII letter case from the last component (the first in byte order);
  //  4. the last component alone (after the last '/' or '\'), in each folder,
  //     exactly and then in any case, for absolute names too.
  std::optional<std::string> find(std::string_view written, std::span<const std::string> folders);

  // Where find looks, as a phrase for a message: "in /a, /b and the current
  // directory (also with '\' as a folder separator, in any letter case and as
  // 'x.png' alone)".
  static std::string describe_search(std::string_view written, std::span<const std::string> folders);

 private:
  // The names in a folder, sorted; read once per finder.
  const std::vector<std::string>& names_in(const std::string& folder);
  // A regular file in `folder` named `name` in any ASCII letter case.
  std::optional<std::string> find_in_any_case(const std::string& folder, std::string_view name);
  std::optional<std::string> search(const std::string& name, std::span<const std::string> folders);

  std::unordered_map<std::string, std::vector<std::string>> listings_;
  std::unordered_map<std::string, std::optional<std::string>> found_;
};

// Whether a name is absolute on the machine that wrote it: '/' or '\' first,
// or a drive letter with a separator ("C:\", "d:/").
bool is_absolute_name(std::string_view name) noexcept;

}  // namespace objlib

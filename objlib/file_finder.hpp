#pragma once
// Finding the files that a file names: the material libraries of an OBJ
// file, the texture images of a library. Models travel between machines, so
// a name is often written for another one: with Windows separators
// ("materials\box.mtl"), in another letter case, folders too ("Maps/Wood.JPG"
// for maps/wood.jpg, as a case-blind system finds it), or with a folder that
// only its author had ("C:\Users\someone\brick.png").

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace objlib {

class file_finder_t {
 public:
  // With `confine_to`, only files inside that folder (at any depth, after
  // resolving ".." and symbolic links) are found; anything else counts as
  // missing. Empty: no confinement.
  explicit file_finder_t(std::string_view confine_to = {});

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
  //  3. with '/' and '\' as separators, in each folder (from the root for
  //     an absolute name), each component in turn, folders too: as written
  //     where its folder holds it, else the first entry of that folder in
  //     byte order that differs from it only in ASCII letter case ("." and
  //     ".." as they are). One path per folder: a component without such an
  //     entry, or whose entry is a file where a folder is needed, ends it;
  //  4. the last component alone (after the last '/' or '\'), in each folder,
  //     exactly and then in any case, for absolute names too.
  std::optional<std::string> find(std::string_view written, std::span<const std::string> folders);

  // Where find looks, as a phrase for a message: "in /a, /b and the current
  // directory (also with '\' as a folder separator, in any letter case and as
  // 'x.png' alone)"; when confined, and a file was found outside, that too.
  std::string describe_search(std::string_view written, std::span<const std::string> folders);
  // Whether the last find passed over a file because it lies outside the
  // folder it is confined to.
  [[nodiscard]] bool refused_outside() const noexcept { return refused_outside_; }

 private:
  // The names in a folder, sorted; read once per finder.
  const std::vector<std::string>& names_in(const std::string& folder);
  // A regular file in `folder` named `name` in any ASCII letter case.
  std::optional<std::string> find_in_any_case(const std::string& folder, std::string_view name);
  // Step 3 of find for one folder: `name` has '/' as its only separator.
  std::optional<std::string> find_path_in_any_case(const std::string& folder, std::string_view name);
  std::optional<std::string> search(const std::string& name, std::span<const std::string> folders);
  // A regular file that the confinement allows.
  bool usable(const std::string& path);
  // usable(), and named in the letter case its folder stores.
  bool usable_as_named(const std::string& path);

  std::unordered_map<std::string, std::vector<std::string>> listings_;
  struct answer_t {
    std::optional<std::string> found;
    bool refused_outside = false;
  };
  std::unordered_map<std::string, answer_t> found_;
  std::string root_;  // resolved, with a final '/'; empty when not confined
  bool refused_outside_ = false;
};

// Whether a name is absolute on the machine that wrote it: '/' or '\' first,
// or a drive letter with a separator ("C:\", "d:/").
bool is_absolute_name(std::string_view name) noexcept;

}  // namespace objlib

#include "objlib/file_finder.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "objlib/file_io.hpp"
#include "support/path_text.hpp"
#include "support/platform.hpp"

namespace objlib {

namespace {

// The separator of resolved paths: '\\' on Windows, '/' elsewhere.
constexpr char resolved_separator = support::platform::windows_paths ? '\\' : '/';

bool is_separator(char c) noexcept { return c == '/' || c == '\\'; }

char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_in_any_case(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// Backslashes read as '/', runs of separators as one.
std::string with_forward_slashes(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    if (!is_separator(c)) {
      out.push_back(c);
    } else if (out.empty() || out.back() != '/') {
      out.push_back('/');
    }
  }
  return out;
}

// The last component: what follows the last '/' or '\'.
std::string_view last_component(std::string_view name) noexcept {
  const auto separator = name.find_last_of("/\\");
  return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

// Whether the file or folder at `path` exists under the last component's
// name in that letter case. The system is asked, not the folder's listing: a
// folder that may be passed through but not listed still holds its entries.
bool held_as_written(const std::string& path) {
  const auto stored = support::platform::stored_name(path);
  return stored && *stored == last_component(path);
}

// The folders searched for a relative name: the given ones, then the current
// directory, each once.
std::vector<std::string> search_folders(std::span<const std::string> folders) {
  std::vector<std::string> search;
  for (const std::string& folder : folders)
    if (std::find(search.begin(), search.end(), folder) == search.end()) search.push_back(folder);
  if (std::find(search.begin(), search.end(), std::string()) == search.end()) search.emplace_back();
  return search;
}

}  // namespace

bool is_absolute_name(std::string_view name) noexcept {
  if (name.empty()) return false;
  if (is_separator(name.front())) return true;
  const bool drive_letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
  return name.size() >= 3 && drive_letter && name[1] == ':' && is_separator(name[2]);
}

file_finder_t::file_finder_t(std::string_view confine_to) {
  if (confine_to.empty()) return;
  const auto resolved = support::platform::resolved_path(std::string(confine_to));
  // A folder that cannot be resolved confines to nothing at all.
  root_ = resolved ? *resolved : std::string("/nonexistent-confinement");
  if (!support::platform::is_folder_separator(root_.back())) root_.push_back(resolved_separator);
}

bool file_finder_t::usable_as_named(const std::string& path) {
  // A case-blind system (Windows) opens Brick.JPG for "brick.jpg": that is
  // left to the search in any letter case, which comes later (an exact name
  // elsewhere comes first) and names the file as stored, as on Linux.
  if constexpr (support::platform::windows_paths) {
    const auto stored = support::platform::stored_name(path);
    if (!stored || *stored != last_component(path)) return false;
  }
  return usable(path);
}

bool file_finder_t::usable(const std::string& path) {
  if (!is_regular_file(path)) return false;
  if (root_.empty()) return true;
  const auto resolved = support::platform::resolved_path(path);
  const bool inside = resolved && resolved->starts_with(root_);
  if (!inside) refused_outside_ = true;
  return inside;
}

const std::vector<std::string>& file_finder_t::names_in(const std::string& folder) {
  const auto known = listings_.find(folder);
  if (known != listings_.end()) return known->second;
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entry(support::path_of(folder.empty() ? "." : folder), error), end;
  for (; !error && entry != end; entry.increment(error)) names.push_back(support::text_of(entry->path().filename()));
  std::sort(names.begin(), names.end());
  return listings_.emplace(folder, std::move(names)).first->second;
}

std::optional<std::string> file_finder_t::find_in_any_case(const std::string& folder, std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const std::string& entry : names_in(folder)) {
    if (!equal_in_any_case(entry, name)) continue;
    std::string path = join_path(folder, entry);
    if (usable(path)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> file_finder_t::find_path_in_any_case(const std::string& folder, std::string_view name) {
  std::string path = folder;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = name.find('/', start);
    const std::string_view component = name.substr(start, end == std::string_view::npos ? end : end - start);
    if (component.empty()) return std::nullopt;  // "tex/" names no file
    const std::size_t folder_size = path.size();
    if (!path.empty() && !support::platform::is_folder_separator(path.back())) path.push_back('/');
    const std::size_t entry_start = path.size();
    path.append(component);
    if (component != "." && component != ".." && !held_as_written(path)) {
      const std::vector<std::string>& names = names_in(path.substr(0, folder_size));
      const auto entry = std::find_if(names.begin(), names.end(), [&](const std::string& entry_name) {
        return equal_in_any_case(entry_name, component);
      });
      if (entry == names.end()) return std::nullopt;
      path.replace(entry_start, std::string::npos, *entry);
    }
    if (end == std::string_view::npos) return usable(path) ? std::optional<std::string>(std::move(path)) : std::nullopt;
    std::error_code error;
    if (!std::filesystem::is_directory(support::path_of(path), error)) return std::nullopt;
    start = end + 1;
  }
}

std::optional<std::string> file_finder_t::find(std::string_view written, std::span<const std::string> folders) {
  const std::string name = system_path(written);
  if (name.empty()) return std::nullopt;
  // The same name is often asked for again (libraries of several lines, a
  // texture shared by materials); the folders are part of the question.
  std::string key = name;
  for (const std::string& folder : folders) {
    key.push_back('\0');
    key.append(folder);
  }
  if (const auto known = found_.find(key); known != found_.end()) {
    refused_outside_ = known->second.refused_outside;
    return known->second.found;
  }
  refused_outside_ = false;
  std::optional<std::string> result = search(name, folders);
  found_.emplace(std::move(key), answer_t{result, refused_outside_});
  return result;
}

std::optional<std::string> file_finder_t::search(const std::string& name, std::span<const std::string> folders) {
  const bool absolute = is_absolute_name(name);
  const std::vector<std::string> search = search_folders(folders);
  const auto candidates_for = [&](const std::string& file) {
    std::vector<std::string> candidates;
    if (absolute) {
      candidates.push_back(file);
    } else {
      for (const std::string& folder : search) candidates.push_back(join_path(folder, file));
    }
    return candidates;
  };
  const std::string slashed = with_forward_slashes(name);
  // Where a backslash separates folders anyway (Windows), the name as written
  // and with '/' are the same file: it is found, and named, as on Linux,
  // where a backslash is read as a separator only when the name as written
  // is not found. An absolute name is left as written.
  const bool same_file_slashed = support::platform::windows_paths && !absolute;
  for (const std::string& candidate : candidates_for(same_file_slashed ? slashed : name))
    if (usable_as_named(candidate)) return candidate;

  const std::vector<std::string> slashed_candidates = candidates_for(slashed);
  if (slashed != name) {
    for (const std::string& candidate : slashed_candidates)
      if (usable_as_named(candidate)) return candidate;
  }
  // The folder looked in is taken as it is: for an absolute name its root.
  if (absolute) {
    const std::size_t root = support::platform::root_length(slashed);
    if (auto found = find_path_in_any_case(slashed.substr(0, root), std::string_view(slashed).substr(root)))
      return found;
  } else {
    for (const std::string& folder : search)
      if (auto found = find_path_in_any_case(folder, slashed)) return found;
  }

  const std::string_view base = last_component(name);
  if (base.empty()) return std::nullopt;
  for (const std::string& folder : search) {
    std::string candidate = join_path(folder, base);
    if (usable_as_named(candidate)) return candidate;
  }
  for (const std::string& folder : search)
    if (auto found = find_in_any_case(folder, base)) return found;
  return std::nullopt;
}

std::string file_finder_t::describe_search(std::string_view written, std::span<const std::string> folders) {
  const std::string name = system_path(written);
  std::vector<std::string> places;
  for (const std::string& folder : search_folders(folders))
    places.push_back(folder.empty() ? "the current directory" : folder);
  std::string list;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i != 0) list += i + 1 == places.size() ? " and " : ", ";
    list += places[i];
  }
  const std::string base(last_component(name));
  std::string text = is_absolute_name(name) ? "at " + name + " (also with '\\' as a folder separator, in any letter case"
                                            : "in " + list + " (also with '\\' as a folder separator, in any letter case";
  if (!base.empty() && base != name) text += ", and as '" + base + "' alone" + (is_absolute_name(name) ? " in " + list : "");
  text += ")";
  if (!root_.empty()) {
    find(written, folders);
    if (refused_outside_)
      text += "; a file of that name lies outside " + root_.substr(0, root_.size() - 1) +
              ", the only folder the conversion is confined to read from";
  }
  return text;
}

}  // namespace objlib

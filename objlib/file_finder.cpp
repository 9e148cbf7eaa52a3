#include "objlib/file_finder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// "is not a regular file (a FIFO)", naming what it is where that is known.
std::string not_regular(support::platform::file_kind kind) {
  using support::platform::file_kind;
  switch (kind) {
    case file_kind::folder: return "is not a regular file (a folder)";
    case file_kind::fifo: return "is not a regular file (a FIFO)";
    case file_kind::device: return "is not a regular file (a device)";
    case file_kind::socket: return "is not a regular file (a socket)";
    default: return "is not a regular file";
  }
}

}  // namespace

std::string system_reason(int error) { return error == ENOMEM ? "out of memory" : std::strerror(error); }

found_file_buffer_t::int_type found_file_buffer_t::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const std::int64_t got = read(buffer_, sizeof buffer_);
  if (got <= 0) return traits_type::eof();
  setg(buffer_, buffer_, buffer_ + got);
  return traits_type::to_int_type(*gptr());
}

std::streamsize found_file_buffer_t::xsgetn(char_type* out, std::streamsize count) {
  std::streamsize done = std::min<std::streamsize>(egptr() - gptr(), count);
  if (done > 0) {
    std::memcpy(out, gptr(), static_cast<std::size_t>(done));
    gbump(static_cast<int>(done));
  }
  // The rest straight into the reader's block, not through the buffer.
  while (done < count) {
    const std::int64_t got = read(out + done, static_cast<std::size_t>(count - done));
    if (got <= 0) break;
    done += got;
  }
  return done;
}

found_file_buffer_t::pos_type found_file_buffer_t::seekoff(off_type offset, std::ios_base::seekdir from,
                                                           std::ios_base::openmode which) {
  if ((which & std::ios_base::in) == 0) return pos_type(off_type(-1));
  const auto base = static_cast<off_type>(from == std::ios_base::beg   ? 0
                                          : from == std::ios_base::cur ? position()
                                                                       : file_->identity().size);
  const off_type target = base + offset;
  if (target < 0) return pos_type(off_type(-1));
  const auto place = static_cast<std::uint64_t>(target);
  const std::uint64_t buffer_start = next_ - static_cast<std::uint64_t>(egptr() - eback());
  if (place >= buffer_start && place <= next_) {
    setg(eback(), eback() + (place - buffer_start), egptr());
  } else {
    setg(buffer_, buffer_, buffer_);
    next_ = place;
  }
  return pos_type(target);
}

found_file_buffer_t::pos_type found_file_buffer_t::seekpos(pos_type position, std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

std::int64_t found_file_buffer_t::read(char* out, std::size_t size) {
  if (read_error_ != 0) return -1;
  const std::int64_t got = file_->read_at(next_, out, size);
  if (got < 0) {
    read_error_ = errno != 0 ? errno : EIO;
    return -1;
  }
  next_ += static_cast<std::uint64_t>(got);
  return got;
}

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

void file_finder_t::pass_over(const std::string& path, std::string reason) {
  if (passed_over_.empty()) passed_over_ = path + " " + reason;
}

bool file_finder_t::usable(const std::string& path) {
  namespace platform = support::platform;
  const auto inside = [&](const std::optional<std::string>& resolved) {
    if (root_.empty()) return true;
    if (resolved && resolved->starts_with(root_)) return true;
    refused_outside_ = true;
    return false;
  };
  // Asked first, so that a folder, a pipe or a device is never opened (a
  // tape would rewind); the open file decides all the same.
  errno = 0;
  const platform::file_kind kind = platform::kind_at(path);
  if (kind == platform::file_kind::none) {
    // Nothing of the name here (a folder on the way that is a file, a name
    // the system cannot hold): the next place is tried, without a word.
    const int error = errno;
    if (error != 0 && error != ENOENT && error != ENOTDIR && error != ENAMETOOLONG && error != EINVAL &&
        inside(platform::resolved_path(path)))
      pass_over(path, "cannot be read (" + system_reason(error) + ")");
    return false;
  }
  if (kind != platform::file_kind::regular) {
    if (inside(platform::resolved_path(path))) pass_over(path, not_regular(kind));
    return false;
  }
  const int fd = platform::open_for_reading(path);
  if (fd < 0) {
    const int error = errno;
    if (error != ENOENT && inside(platform::resolved_path(path)))
      pass_over(path, "cannot be read (" + system_reason(error) + ")");
    return false;
  }
  struct closer {
    int fd;
    ~closer() {
      if (fd >= 0) support::platform::close_file(fd);
    }
  } close_unless_kept{fd};
  // What counts is the file that opened, whatever the path names by now.
  const platform::file_kind opened_kind = platform::kind_of(fd);
  const std::optional<platform::file_identity> identity = platform::regular_file_identity(fd);
  if (!inside(platform::resolved_path_of(fd))) return false;
  if (!identity) {
    pass_over(path, not_regular(opened_kind));
    return false;
  }
  opened_ = std::make_shared<const found_file_t>(path, fd, *identity);
  close_unless_kept.fd = -1;
  return true;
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

std::shared_ptr<const found_file_t> file_finder_t::find(std::string_view written,
                                                        std::span<const std::string> folders) {
  refused_outside_ = false;
  passed_over_.clear();
  opened_.reset();
  const std::string name = system_path(written);
  if (name.empty()) return nullptr;
  // The same name is often asked for again (libraries of several lines, a
  // texture shared by materials); the folders are part of the question.
  std::string key = name;
  for (const std::string& folder : folders) {
    key.push_back('\0');
    key.append(folder);
  }
  if (const auto known = found_.find(key); known != found_.end()) {
    answer_t& answer = known->second;
    if (auto file = answer.file.lock()) {
      refused_outside_ = answer.refused_outside;
      return file;
    }
    if (!answer.path) {
      refused_outside_ = answer.refused_outside;
      passed_over_ = answer.passed_over;
      return nullptr;
    }
    // Its file was closed since: the same path is opened, and checked, again;
    // if it is no longer usable, the search starts afresh.
    if (usable(*answer.path)) {
      refused_outside_ = answer.refused_outside;
      answer.file = opened_;
      return std::move(opened_);
    }
    found_.erase(known);
    refused_outside_ = false;
    passed_over_.clear();
  }
  std::optional<std::string> path = search(name, folders);
  if (path) passed_over_.clear();
  found_.emplace(std::move(key), answer_t{opened_, std::move(path), refused_outside_, passed_over_});
  return std::move(opened_);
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
    find(written, folders);  // an answer kept: nothing is searched again
    if (refused_outside_)
      text += "; a file of that name lies outside " + root_.substr(0, root_.size() - 1) +
              ", the only folder the conversion is confined to read from";
  }
  return text;
}

}  // namespace objlib

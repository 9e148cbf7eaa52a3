/*
 * Builds up the files of a folder out of sight and puts them in place together with a main file.
 * add() settles a name, writes the bytes through an output_file into a staging folder and records
 * the name; commit() renames what was staged and commits the main file last, so that it does not
 * appear before the files beside it. The first error sticks: from then on add() returns an empty
 * name and commit() returns false.
 */
#include "sketchup/output_folder.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "support/path_text.hpp"
#include "support/platform.hpp"

namespace sketchup {

namespace fs = std::filesystem;

namespace {

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Sizes are compared first, so a file of another length is turned down without being read. A file
// that cannot be read counts as different, which makes add() go on to the next number.
bool holds_bytes(const fs::path& path, std::span<const unsigned char> bytes) {
  std::error_code error;
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) != bytes.size() || error) return false;
  std::ifstream file(path, std::ios::binary);
  std::vector<char> held(bytes.size());
  if (!file.read(held.data(), static_cast<std::streamsize>(held.size()))) return false;
  return std::equal(held.begin(), held.end(), bytes.begin(),
                    [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

}  // namespace

fs::path image_folder_for(const std::string& path) {
  fs::path folder = support::path_of(path);
  folder.replace_extension();
  // A reference to the folder then needs no percent-encoding, which some
  // readers do not decode: each other character (a UTF-8 sequence, or a
  // byte that is none) becomes '_'.
  std::string name;
  for (const char c : support::text_of(folder.filename())) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
    if (kept) {
      name += c;
    } else if ((byte & 0xC0) != 0x80) {
      name += '_';
    }
  }
  // ".dae" alone has no stem to name the folder after; "." and ".." name
  // folders that are there already.
  if (name.find_first_not_of('.') == std::string::npos || ascii_lower(name) == ".dae") name = "textures";
  folder.replace_filename(support::path_of(name));
  return folder;
}

output_folder::~output_folder() { remove_staging(); }

// Turns 0 into EIO, since ok() takes 0 for no failure. Returns false so that callers can end with
// it.
bool output_folder::fail(int error) noexcept {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  return false;
}

void output_folder::remove_staging() noexcept {
  if (staging_.empty()) return;
  std::error_code ignored;
  fs::remove_all(staging_, ignored);
  staging_.clear();
}

bool output_folder::make_staging() {
  // Beside the target folder: the same file system, so that moving is a
  // rename.
  const fs::path parent = target_.parent_path();
  // Saves may run on several threads of one host.
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".orvane-%ld-%u.d", static_cast<long>(support::platform::process_id()), ++serial);
    const fs::path candidate = parent / name;
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      staging_ = candidate;
      return true;
    }
    if (error && error != std::errc::file_exists) return fail(error.value());
  }
  return fail(EEXIST);
}

bool output_folder::name_taken(const std::string& name) const {
  return std::find(folded_.begin(), folded_.end(), ascii_lower(name)) != folded_.end();
}

std::string output_folder::add(std::string_view stem, std::string_view extension, std::span<const unsigned char> bytes) {
  if (!ok()) return {};
  // Looked up until a first name is recorded. commit() relies on target_existed_ to choose between
  // moving the whole folder and moving single files.
  if (names_.empty()) {
    std::error_code error;
    const fs::file_status status = fs::status(target_, error);
    if (fs::is_directory(status)) {
      target_existed_ = true;
    } else if (fs::exists(status)) {
      fail(ENOTDIR);
      return {};
    } else if (error && error != std::errc::no_such_file_or_directory) {
      fail(error.value());
      return {};
    }
  }
  for (unsigned number = 1;; ++number) {
    std::string name(stem);
    if (number > 1) name += "-" + std::to_string(number);
    name += extension;
    // Names used in this save are skipped before bytes are compared: in a new folder, adding
    // "brick.png" twice gives "brick.png" and "brick-2.png" even for equal bytes.
    if (name_taken(name)) continue;
    if (target_existed_) {
      const fs::path there = target_ / support::path_of(name);
      std::error_code error;
      // symlink_status does not follow links, so a link that leads nowhere also counts as taken.
      if (fs::exists(fs::symlink_status(there, error))) {
        if (!holds_bytes(there, bytes)) continue;
        // Left out of written_, so that commit() does not move this file and undo does not delete
        // it.
        names_.push_back(name);
        folded_.push_back(ascii_lower(name));
        return name;
      }
    }
    if (staging_.empty() && !make_staging()) return {};
    output_file file(support::text_of(staging_ / support::path_of(name)));
    file.write(bytes.data(), bytes.size());
    if (!file.commit()) {
      fail(file.system_error());
      return {};
    }
    names_.push_back(name);
    folded_.push_back(ascii_lower(name));
    written_.push_back(name);
    return name;
  }
}

bool output_folder::commit(output_file& main) {
  if (!ok()) return false;
  if (written_.empty()) return main.commit();
  std::error_code error;
  std::size_t moved = 0;
  // A folder moved whole goes back to staging_, where the destructor removes it; moved is then 0
  // and the loop does nothing. Otherwise the files renamed so far are deleted: when the third of
  // three fails, moved is 2 and the first two go.
  const auto undo = [&] {
    std::error_code ignored;
    if (moved_whole_) {
      fs::rename(target_, staging_, ignored);
      moved_whole_ = false;
    }
    for (std::size_t i = 0; i < moved; ++i) fs::remove(target_ / support::path_of(written_[i]), ignored);
  };
  if (!target_existed_) {
    fs::rename(staging_, target_, error);
    if (error) return fail(error.value());
    moved_whole_ = true;
  } else {
    for (; moved < written_.size(); ++moved) {
      fs::rename(staging_ / support::path_of(written_[moved]), target_ / support::path_of(written_[moved]), error);
      if (error) {
        undo();
        return fail(error.value());
      }
    }
  }
  if (!main.commit()) {
    undo();
    return fail(main.system_error());
  }
  // The staging folder has become the target, so its old path is forgotten; in the other case the
  // emptied folder is removed.
  if (moved_whole_) staging_.clear();
  remove_staging();
  return true;
}

}  // namespace sketchup

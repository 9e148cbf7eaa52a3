#pragma once
// A folder of files that appears together with a main file, or not at all:
// the images beside a COLLADA file.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sketchup/output_file.hpp"
#include "support/path_text.hpp"

namespace sketchup {

// Files written into a folder beside a main output_file, as one save with
// it. Nothing is made until the first file; the files are written into a
// folder of our own beside the target (".orvane-...") and moved at commit():
// the whole folder when the target folder does not exist yet, file by file
// into it when it does. A file already in the target folder is never
// replaced nor removed: a name that is taken by other bytes gets a number
// ("brick-2.png"), and a file that holds the same bytes is used as it is.
// Destroyed without a successful commit, it leaves the target folder as it
// was and removes everything it made.
class output_folder {
 public:
  explicit output_folder(std::filesystem::path target) : target_(std::move(target)) {}
  ~output_folder();
  output_folder(const output_folder&) = delete;
  output_folder& operator=(const output_folder&) = delete;

  // Puts `bytes` into the folder under `stem` + `extension` (".png"), or
  // under the first free numbered name; returns the name used, unique in the
  // folder without regard to ASCII case. Empty once a step has failed (see
  // system_error()).
  std::string add(std::string_view stem, std::string_view extension, std::span<const unsigned char> bytes);

  // Moves the files into place, then commits `main`; when either fails,
  // undoes the move. True when both are in place.
  bool commit(output_file& main);

  [[nodiscard]] bool ok() const noexcept { return error_ == 0; }
  // The errno of the first step that failed; 0 when none did.
  [[nodiscard]] int system_error() const noexcept { return error_; }
  // The target folder's own name: how the main file refers to it.
  [[nodiscard]] std::string name() const { return support::text_of(target_.filename()); }

 private:
  bool fail(int error) noexcept;
  bool make_staging();
  [[nodiscard]] bool name_taken(const std::string& name) const;
  void remove_staging() noexcept;

  std::filesystem::path target_;
  std::filesystem::path staging_;  // empty until made
  bool target_existed_ = false;
  bool moved_whole_ = false;
  std::vector<std::string> names_;        // every name used, in order
  std::vector<std::string> written_;      // those written by this save
  std::vector<std::string> folded_;       // names_ in ASCII lower case
  int error_ = 0;
};

// The folder that holds a COLLADA file's images: beside the file, named as
// the file without its extension, with only ASCII letters, digits, '-', '_'
// and '.' ("house.dae": "house"; "maison été.dae": "maison__t_"). Files
// whose names differ only in other characters share one folder; since an
// output_folder never replaces a file there, each keeps its own images.
std::filesystem::path image_folder_for(const std::string& path);

}  // namespace sketchup

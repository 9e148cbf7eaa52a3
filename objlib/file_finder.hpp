#pragma once
// Finding the files that a file names: the material libraries of an OBJ
// file, the texture images of a library. Models travel between machines, so
// a name is often written for another one: with Windows separators
// ("materials\box.mtl"), in another letter case, folders too ("Maps/Wood.JPG"
// for maps/wood.jpg, as a case-blind system finds it), or with a folder that
// only its author had ("C:\Users\someone\brick.png").

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/platform.hpp"

namespace objlib {

// A file that the finder found, open for reading. What the finder checked
// (that it is a regular file, that it lies inside the folder the search is
// confined to) it checked on this open file, and whatever is read from it is
// that file: a link or a name swapped afterwards changes nothing. Closed
// with the last owner.
class found_file_t {
 public:
  found_file_t(std::string path, int descriptor, const support::platform::file_identity& identity) noexcept
      : path_(std::move(path)), descriptor_(descriptor), identity_(identity) {}
  ~found_file_t() { support::platform::close_file(descriptor_); }
  found_file_t(const found_file_t&) = delete;
  found_file_t& operator=(const found_file_t&) = delete;

  // Where it was found, as file_finder_t::find names it.
  [[nodiscard]] const std::string& path() const noexcept { return path_; }
  // Its identity (and size) when it was opened.
  [[nodiscard]] const support::platform::file_identity& identity() const noexcept { return identity_; }
  // Whether it is the file that `other` identifies: the same device and file number.
  [[nodiscard]] bool is(const support::platform::file_identity& other) const noexcept {
    return identity_.device == other.device && identity_.file == other.file;
  }
  // Reads up to `size` bytes from `offset`: how many (0 at the end), or -1
  // with errno set. Several readers may share the file.
  std::int64_t read_at(std::uint64_t offset, void* buffer, std::size_t size) const noexcept {
    return support::platform::read_at(descriptor_, offset, buffer, size);
  }

 private:
  std::string path_;
  int descriptor_;
  support::platform::file_identity identity_;
};

// A found file read from its start as a stream, for the readers of text. A
// failed read ends the stream; read_error() keeps its errno.
class found_file_buffer_t : public std::streambuf {
 public:
  explicit found_file_buffer_t(std::shared_ptr<const found_file_t> file) : file_(std::move(file)) {}
  [[nodiscard]] int read_error() const noexcept { return read_error_; }

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char_type* out, std::streamsize count) override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  // The offset in the file of the next byte to hand out.
  [[nodiscard]] std::uint64_t position() const noexcept {
    return next_ - static_cast<std::uint64_t>(egptr() - gptr());
  }
  std::int64_t read(char* out, std::size_t size);

  std::shared_ptr<const found_file_t> file_;
  std::uint64_t next_ = 0;  // offset of the byte after the buffer's last
  int read_error_ = 0;
  char buffer_[1 << 14];
};

// Why a file named by another file cannot be used, in the system's words
// where it has some: "out of memory" for ENOMEM, else strerror's text
// ("Permission denied").
std::string system_reason(int error);

class file_finder_t {
 public:
  // With `confine_to`, only files inside that folder (at any depth, after
  // resolving ".." and symbolic links) are found; anything else counts as
  // missing. Empty: no confinement.
  explicit file_finder_t(std::string_view confine_to = {});

  // The regular file that `written` (as objlib::system_path has it) stands
  // for, opened for reading; null when there is none. `folders` are the
  // folders of the naming file, in the order they are searched ("" is the
  // current directory); the current directory is searched after them. An
  // absolute name ('/' or '\' first, or a drive letter) is only looked for
  // where it points. Each candidate is opened (without waiting, should it
  // be a pipe) and checked as the open file: what cannot be opened, or opens
  // as anything but a regular file (a folder, a pipe, a device), or lies
  // outside the confinement, is passed over.
  //
  // Tried in order, the first regular file that opens wins:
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
  std::shared_ptr<const found_file_t> find(std::string_view written, std::span<const std::string> folders);

  // Where find looks, as a phrase for a message: "in /a, /b and the current
  // directory (also with '\' as a folder separator, in any letter case and as
  // 'x.png' alone)"; when confined, and a file was found outside, that too.
  std::string describe_search(std::string_view written, std::span<const std::string> folders);
  // Whether the last find passed over a file because it lies outside the
  // folder it is confined to.
  [[nodiscard]] bool refused_outside() const noexcept { return refused_outside_; }
  // What the last find, when it found nothing, passed over first that is
  // there but cannot be used, as "PATH is not a regular file (a FIFO)" or
  // "PATH cannot be read (Permission denied)"; empty when nothing of the name
  // is there (or all of it lies outside the confinement).
  [[nodiscard]] const std::string& passed_over() const noexcept { return passed_over_; }

 private:
  // The names in a folder, sorted; read once per finder.
  const std::vector<std::string>& names_in(const std::string& folder);
  // A regular file in `folder` named `name` in any ASCII letter case.
  std::optional<std::string> find_in_any_case(const std::string& folder, std::string_view name);
  // Step 3 of find for one folder: `name` has '/' as its only separator.
  std::optional<std::string> find_path_in_any_case(const std::string& folder, std::string_view name);
  std::optional<std::string> search(const std::string& name, std::span<const std::string> folders);
  // Opens `path` as a regular file that the confinement allows, kept as
  // opened_ for search's answer; else notes why it was passed over.
  bool usable(const std::string& path);
  // usable(), and named in the letter case its folder stores.
  bool usable_as_named(const std::string& path);
  // Notes the first thing of a name that is there but cannot be used.
  void pass_over(const std::string& path, std::string reason);

  std::unordered_map<std::string, std::vector<std::string>> listings_;
  // An answer, kept for the same question: the open file while anyone
  // holds it, else its path, which is opened (and checked) again.
  struct answer_t {
    std::weak_ptr<const found_file_t> file;
    std::optional<std::string> path;
    bool refused_outside = false;
    std::string passed_over;
  };
  std::unordered_map<std::string, answer_t> found_;
  std::string root_;  // resolved, with a final '/'; empty when not confined
  bool refused_outside_ = false;
  std::string passed_over_;
  std::shared_ptr<const found_file_t> opened_;  // what the last usable() opened
};

// Whether a name is absolute on the machine that wrote it: '/' or '\' first,
// or a drive letter with a separator ("C:\", "d:/").
bool is_absolute_name(std::string_view name) noexcept;

}  // namespace objlib

#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "objlib/material.hpp"
#include "objlib/mtl_reader.hpp"
#include "objlib/progress.hpp"
#include "objlib/scene.hpp"
#include "objlib/warnings.hpp"
#include "support/platform.hpp"

namespace objlib {

// The lines the reader rejects: a line that is the single character "v"
// ("parse error"), and a line that memory cannot hold ("a line too long to
// read (more than 4 GiB)"). `line()` is the physical line (from 1) on which
// the rejected logical line starts.
class parse_error_t : public std::runtime_error {
 public:
  explicit parse_error_t(const std::string& message, std::uint64_t line = 0)
      : std::runtime_error(message), line_(line) {}
  [[nodiscard]] std::uint64_t line() const noexcept { return line_; }

 private:
  std::uint64_t line_;
};

// Where an OBJ file comes from, and where the readers' warnings go.
struct obj_source_t {
  // The file as the user named it: warnings name it, and its folder is
  // searched first for the libraries it names (without it only the current
  // directory is).
  std::string_view path = {};
  // Gains a sentence for each library that cannot be opened, a file read as
  // UTF-16, "v", "vt" and "vn" lines with a number that cannot be read (one
  // for the file), the warnings of the libraries read, and a file without
  // OBJ data (see obj_read_t) unless `warn_of_no_obj_data` is false. Nothing
  // is kept when null.
  warning_list_t* warnings = nullptr;
  // When set, libraries are read only from inside this folder (see
  // file_finder_t); others count as missing.
  std::string_view confine_to = {};
  // The size of the blocks the text is read in; 0 for the usual one. Tests
  // set tiny blocks, so that every line crosses a block's edge.
  std::size_t block_size = 0;
  // Off for a caller that fails a file without OBJ data and says so itself.
  bool warn_of_no_obj_data = true;
};

// A material library that read_obj read: where it was found, and which
// file that is.
struct library_file_t {
  std::string path;
  support::platform::file_identity identity;
};

// What read_obj found, besides the records it put into the scene.
struct obj_read_t {
  // "mtllib" libraries that opened and were read, an empty one too.
  std::size_t libraries_opened = 0;
  // Whether the file holds any OBJ data: a vertex, texture coordinate or
  // normal, a face, a line, a group or an object (a "usemtl" or "s" line
  // makes the default object, so it counts), or a library that opened. An
  // empty file, one of comments only, or bytes of another kind (an image)
  // have none: there is nothing to convert.
  bool has_obj_data = false;
  // Each library read, in the order read (one named twice, twice): files
  // that the conversion's output must not replace.
  std::vector<library_file_t> libraries;
};

// Reads one OBJ file, from its start, in one pass. Clears the scene's
// `vertices`, `normals`, `texcoords` and `objects` first and fills them;
// appends the records of every "mtllib" library to its `materials`. A UTF-8 byte-order mark
// is skipped and UTF-16 text read as UTF-8. Reports progress at the first
// line that begins at or past each multiple of 1000 bytes of the text, which
// is also where a cancel request is noticed. Returns whether the file held
// OBJ data and how many libraries opened.
//
// Throws parse_error_t, cancelled_t from report_progress, library_error_t
// from a library (see read_mtl), or an allocation failure; the containers
// then keep what was read before.
obj_read_t read_obj(std::istream& in, scene_t& scene, progress_t* progress = nullptr, const obj_source_t& source = {});

// The physical line (from 1) on which the `index`-th "v" statement (1-based)
// of the OBJ text starts, counted as read_obj counts vertices; 0 when there
// is none. For messages about one vertex: it reads the text again.
std::uint64_t line_of_vertex(std::istream& in, std::int64_t index);

// The physical line (from 1) on which each of the faces numbered `faces`
// starts (0 for the first face of the file, in the order read_obj reads
// them, which is the order of the scene's tree), in one reading of the text;
// 0 for a number past the last face.
std::vector<std::uint64_t> lines_of_faces(std::istream& in, std::span<const std::uint64_t> faces);

}  // namespace objlib

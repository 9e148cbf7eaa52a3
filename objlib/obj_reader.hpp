#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

#include "objlib/material.hpp"
#include "objlib/scene.hpp"

class HostProgressCallback;

namespace objlib {

// The one kind of line the reader rejects: a line that is the single
// character "v". The message is always "parse error"; `line()` is the
// physical line (from 1) on which the rejected logical line starts.
class parse_error_t : public std::runtime_error {
 public:
  explicit parse_error_t(const std::string& message, std::uint64_t line = 0)
      : std::runtime_error(message), line_(line) {}
  [[nodiscard]] std::uint64_t line() const noexcept { return line_; }

 private:
  std::uint64_t line_;
};

// Reads one OBJ file, from its start, in one pass. Clears `vertices`,
// `normals`, `texcoords` and `objects` first and fills them; appends the
// records of every "mtllib" library to `materials`. Reports progress at every
// line that begins at a multiple of 1000 bytes, which is also where a cancel
// request is noticed. `obj_folder` is the folder of the OBJ file, searched
// first for a relative library name; without it only the current directory is.
//
// Throws parse_error_t, the cancel exception of ReportProgress, or an
// allocation failure; the containers then keep what was read before.
void read_obj(std::istream& in, vec3_list_t& vertices, vec3_list_t& normals, vec2_list_t& texcoords,
              object_list_t& objects, material_list_t& materials, HostProgressCallback* progress,
              std::string_view obj_folder = {});

}  // namespace objlib

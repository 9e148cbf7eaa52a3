#pragma once

#include <cstddef>
#include <iosfwd>
#include <stdexcept>
#include <string_view>

#include "objlib/material.hpp"
#include "objlib/warnings.hpp"

namespace objlib {

// A library that could not be read to its end. what() names the file and
// the line and says why ("lib.mtl:12: a line too long to read (more than
// 4 GiB)").
class library_error_t : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads one MTL library from the stream's position to its end and appends a
// record for each "newmtl". Only "newmtl", "Kd", "d" and "map_Kd" are read;
// everything else is skipped without a message. Property lines change the
// last record of the whole list, which before a library's first "newmtl" may
// come from an earlier library. A UTF-8 byte-order mark is skipped and UTF-16
// text is read as UTF-8. The text is read in blocks of `block_size` bytes (0
// for the usual size; tests set tiny ones).
//
// When `warnings` is given, it gains a sentence naming `file_name` for a
// library read as UTF-16 and for "Kd" or "d" lines with a number that could
// not be read (one for the whole library, at the first such line).
//
// Throws library_error_t, naming `file_name`, for a line that memory cannot
// hold; for no other content of the stream.
void read_mtl(std::istream& in, material_list_t& materials, warning_list_t* warnings = nullptr,
              std::string_view file_name = {}, std::size_t block_size = 0);

// The file name of a "map_Kd" line, from the values after the keyword:
// options before it ("-s 1 1 1", "-clamp on", ...) are skipped, and the rest
// of the line is the name, trailing blanks removed, blanks inside kept.
// Empty when nothing is left.
std::string_view texture_file_name(std::string_view values) noexcept;

}  // namespace objlib

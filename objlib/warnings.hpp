#pragma once
// What the readers and the conversion tell the user without stopping: a
// library that cannot be opened, a file read as UTF-16, numbers that could not
// be read, a texture left out. One sentence each, naming the file (and line).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace objlib {

using warning_list_t = std::vector<std::string>;

// Counts the lines of one file on which a number could not be read, and
// says so once, at the first of them.
class unreadable_numbers_t {
 public:
  void note(std::uint64_t line) noexcept {
    if (count_++ == 0) first_line_ = line;
  }
  // "FILE:LINE: N KINDS lines have a number that cannot be read (the first is
  // this one); CONSEQUENCE", when there was any.
  void report(warning_list_t& warnings, std::string_view file, std::string_view kinds,
              std::string_view consequence) const;

 private:
  std::uint64_t count_ = 0;
  std::uint64_t first_line_ = 0;
};

}  // namespace objlib

#include "objlib/warnings.hpp"

namespace objlib {

void unreadable_numbers_t::report(warning_list_t& warnings, std::string_view file, std::string_view kinds,
                                  std::string_view consequence) const {
  if (count_ == 0) return;
  std::string text(file);
  text += ":" + std::to_string(first_line_) + ": " + std::to_string(count_) + " ";
  text += kinds;
  text += count_ == 1 ? " line has a number that cannot be read (this one); "
                      : " lines have a number that cannot be read (the first is this one); ";
  text += consequence;
  warnings.push_back(std::move(text));
}

}  // namespace objlib

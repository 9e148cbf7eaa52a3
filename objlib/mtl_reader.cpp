#include "objlib/mtl_reader.hpp"

#include <istream>
#include <new>
#include <string>

#include "objlib/line_io.hpp"
#include "objlib/line_source.hpp"
#include "objlib/text_input.hpp"

namespace objlib {

namespace {

// The next blank-separated word of `text`, taken off its front.
std::string_view take_word(std::string_view& text) noexcept {
  text = trim_blanks(text);
  std::size_t end = 0;
  while (end < text.size() && !is_blank(text[end])) ++end;
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

bool is_number(std::string_view word) noexcept {
  float value = 0;
  return !word.empty() && parse_float(word.data(), word.data() + word.size(), value) == word.data() + word.size();
}

// How many words of arguments a texture map option takes. `up_to_three_numbers`:
// the following words that read completely as numbers, at most three.
constexpr int up_to_three_numbers = -1;
struct map_option_t {
  std::string_view name;
  int arguments;
};
constexpr map_option_t map_options[] = {
    {"-blendu", 1}, {"-blendv", 1}, {"-cc", 1},    {"-clamp", 1}, {"-bm", 1},
    {"-boost", 1},  {"-texres", 1}, {"-mm", 2},    {"-o", up_to_three_numbers},
    {"-s", up_to_three_numbers},    {"-t", up_to_three_numbers},  {"-imfchan", 1},
    {"-type", 1},
};

const map_option_t* find_map_option(std::string_view word) noexcept {
  for (const map_option_t& option : map_options)
    if (option.name == word) return &option;
  return nullptr;
}

}  // namespace

std::string_view texture_file_name(std::string_view values) noexcept {
  std::string_view rest = trim_blanks(values);
  for (;;) {
    std::string_view after = rest;
    const map_option_t* const option = find_map_option(take_word(after));
    if (option == nullptr) return rest;  // the name starts here
    rest = after;
    if (option->arguments == up_to_three_numbers) {
      for (int taken = 0; taken < 3; ++taken) {
        std::string_view next = rest;
        if (!is_number(take_word(next))) break;
        rest = next;
      }
    } else {
      for (int taken = 0; taken < option->arguments; ++taken) take_word(rest);
    }
    rest = trim_blanks(rest);
  }
}

void read_mtl(std::istream& in, material_list_t& materials, warning_list_t* warnings, std::string_view file_name,
              std::size_t block_size) {
  if (!in || in.eof()) return;
  text_input_t text(in);
  if (warnings != nullptr && text.converted_from_utf16())
    warnings->push_back(std::string(file_name) + ": read as UTF-16 text");
  // Libraries are small as a rule, and many may be read: a smaller block
  // than an OBJ file's, which grows for a long line all the same.
  line_source_t source(text, block_size != 0 ? block_size : std::size_t{1} << 16);
  unreadable_numbers_t unreadable;
  const auto check_numbers = [&](const line_cursor_t& cursor) {
    if (cursor.failed()) unreadable.note(source.line_number());
  };
  // Running out of memory on a line names the library and the line.
  const auto failure = [&](std::uint64_t line, const char* why) {
    return library_error_t(std::string(file_name) + ":" + std::to_string(line) + ": " + why);
  };
  try {
    while (!source.at_end()) {
      const std::string_view line = source.read_logical_line();
      if (line.empty()) continue;
      line_cursor_t cursor(line);
      // Keywords are exact and case-sensitive, and end at a space or a tab.
      // The character after the keyword is taken unseen, as the value reads expect.
      const std::string_view keyword = cursor.read_token();
      if (keyword == "newmtl") {
        cursor.consume();
        material_t& material = materials.emplace_back();
        // The rest of the line: names with blanks inside are common ("Wood Oak").
        const std::string_view name = trim_blanks(cursor.rest());
        if (!name.empty()) material.name.assign(name);  // no name: stays "default_material"
      } else if (materials.empty()) {
        continue;  // properties before any record have nothing to change
      } else if (keyword == "Kd") {
        cursor.consume();
        // Each channel keeps its value from the first number that cannot be read.
        float* diffuse = materials.back().diffuse;
        cursor.read_float(diffuse[0]);
        cursor.read_float(diffuse[1]);
        cursor.read_float(diffuse[2]);
        check_numbers(cursor);
      } else if (keyword == "d") {
        cursor.consume();
        cursor.read_float(materials.back().dissolve);
        check_numbers(cursor);
      } else if (keyword == "map_Kd") {
        cursor.consume();
        const std::string_view path = texture_file_name(cursor.rest());
        if (!path.empty()) materials.back().texture_path.assign(path);
      }
    }
  } catch (const line_too_long_t& error) {
    throw failure(error.line(), error.what());
  } catch (const std::bad_alloc&) {
    // A line that fits, but not once more as its record's name or path.
    throw failure(source.line_number(), "not enough memory to read this line");
  }
  if (warnings != nullptr)
    unreadable.report(*warnings, file_name, "\"Kd\" or \"d\"", "what cannot be read keeps its previous value");
}

}  // namespace objlib

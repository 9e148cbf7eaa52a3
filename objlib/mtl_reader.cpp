#include "objlib/mtl_reader.hpp"

#include <istream>
#include <string>

#include "objlib/line_io.hpp"

namespace objlib {

void read_mtl(std::istream& in, material_list_t& materials) {
  std::string line;
  while (in && !in.eof()) {
    read_logical_line(in, line);
    if (line.empty()) continue;
    line_cursor_t cursor(line);
    // Keywords are exact and case-sensitive; a keyword followed by a tab runs
    // into its value and so matches nothing. The character after the keyword
    // is taken unseen, as the value reads expect.
    const std::string_view keyword = cursor.read_token();
    if (keyword == "newmtl") {
      cursor.consume();
      material_t& material = materials.emplace_back();
      cursor.read_word(material.name);  // no name: stays "default_material"
    } else if (materials.empty()) {
      continue;  // properties before any record have nothing to change
    } else if (keyword == "Kd") {
      cursor.consume();
      // Each channel keeps its value from the first number that cannot be read.
      float* diffuse = materials.back().diffuse;
      cursor.read_float(diffuse[0]);
      cursor.read_float(diffuse[1]);
      cursor.read_float(diffuse[2]);
    } else if (keyword == "d") {
      cursor.consume();
      cursor.read_float(materials.back().dissolve);
    } else if (keyword == "map_Kd") {
      cursor.consume();
      // The first word after the keyword, exactly as written: options before
      // the file name are not understood, and a name with a space is cut.
      cursor.read_word(materials.back().texture_path);
    }
  }
}

}  // namespace objlib

// The COLLADA saver. The document is streamed: a first walk over the tree
// finds the materials and images that faces show and the entities that
// have lines, and each mesh is then sized and written in turn, walking its
// faces once per list (the counts that lead each list, its normals, its
// texture coordinates, its polygons and triangles) with the glTF saver's
// numbering and splitting, so that both formats hold the same vertices and
// triangles.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sketchup/edges.hpp"
#include "sketchup/gltf_walk.hpp"
#include "sketchup/image.hpp"
#include "sketchup/json_text.hpp"
#include "sketchup/savers.hpp"

namespace sketchup {

namespace {

using gltf::gltf_uv;
using gltf::material_buckets;
using gltf::primitive_plan;
using gltf::primitive_walker;

// The code point of the UTF-8 sequence at text[i] and its length; length 0
// for bytes that are not UTF-8, or no XML character.
std::pair<std::uint32_t, std::size_t> next_code_point(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return {c, 1};
  const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  std::uint32_t code = length == 4 ? c & 0x07u : length == 3 ? c & 0x0Fu : c & 0x1Fu;
  bool valid = length != 0 && c <= 0xF4 && i + length <= text.size();
  for (std::size_t k = 1; valid && k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    valid = (next & 0xC0) == 0x80;
    code = code << 6 | (next & 0x3Fu);
  }
  // The shortest form only, no surrogate, nothing past U+10FFFF.
  static constexpr std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  valid = valid && code >= least[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
          code != 0xFFFE && code != 0xFFFF;
  return {code, valid ? length : 0};
}

// Names and other text as XML character data or an attribute's value: the
// five markup characters as entities, line breaks and tabs as character
// references (an attribute would turn them into blanks), and what is no
// XML character (other control characters, bytes that are not UTF-8,
// U+FFFE, U+FFFF) as U+FFFD.
void put_text(json_text& out, std::string_view text) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::size_t plain = 0;  // start of the run of bytes taken as they are
  const auto put_instead = [&](std::size_t at, std::size_t length, std::string_view instead) {
    out.raw(text.substr(plain, at - plain)).raw(instead);
    plain = at + length;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '<': put_instead(i, 1, "&lt;"); break;
        case '>': put_instead(i, 1, "&gt;"); break;
        case '&': put_instead(i, 1, "&amp;"); break;
        case '"': put_instead(i, 1, "&quot;"); break;
        case '\'': put_instead(i, 1, "&apos;"); break;
        case '\t': put_instead(i, 1, "&#9;"); break;
        case '\n': put_instead(i, 1, "&#10;"); break;
        case '\r': put_instead(i, 1, "&#13;"); break;
        default:
          if (c < 0x20) put_instead(i, 1, replacement);
      }
      ++i;
      continue;
    }
    const std::size_t length = next_code_point(text, i).second;
    if (length == 0) {
      put_instead(i, 1, replacement);
      ++i;
    } else {
      i += length;
    }
  }
  out.raw(text.substr(plain));
}

// Letters beyond ASCII that a name may hold: those of the Latin, Greek
// and Cyrillic alphabets, kana, CJK ideographs and Hangul, as XML 1.0 lists
// its letters (other characters become '_').
bool letter_beyond_ascii(std::uint32_t code) {
  static constexpr std::uint32_t ranges[][2] = {
      {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0xFF},     {0x100, 0x131},   {0x134, 0x13E},   {0x141, 0x148},
      {0x14A, 0x17E},   {0x386, 0x386},   {0x388, 0x38A},   {0x38C, 0x38C},   {0x38E, 0x3A1},   {0x3A3, 0x3CE},
      {0x401, 0x40C},   {0x40E, 0x44F},   {0x451, 0x45C},   {0x45E, 0x481},   {0x3041, 0x3094}, {0x30A1, 0x30FA},
      {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
  };
  for (const auto& range : ranges)
    if (code >= range[0] && code <= range[1]) return true;
  return false;
}

bool ascii_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

// COLLADA 1.4.1 types the shown name of nodes and materials as an NCName:
// no blanks, no punctuation but '-', '_' and '.', a letter or '_' first.
// The name in that form: each other character as '_', and a '_' before a
// name that starts otherwise. Calls put(piece) with the text; returns
// whether it is the name unchanged.
template <class Put>
bool ncname_form(std::string_view name, Put&& put) {
  bool unchanged = true;
  std::size_t run = 0;  // start of the characters kept as they are
  for (std::size_t i = 0; i < name.size();) {
    const auto [code, length] = next_code_point(name, i);
    const bool letter = length > 1 ? letter_beyond_ascii(code)
                                   : length == 1 && ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || code == '_');
    const bool kept = letter || (length == 1 && ascii_name_character(name[i]));
    if (i == 0 && kept && !letter) {
      put(std::string_view("_"));
      unchanged = false;
    }
    const std::size_t next = i + (length == 0 ? 1 : length);
    if (!kept) {
      put(name.substr(run, i - run));
      put(std::string_view("_"));
      run = next;
      unchanged = false;
    }
    i = next;
  }
  put(name.substr(run));
  return unchanged;
}

// ` name="..."` with the name's NCName form, when it has one; true when
// that is not the name itself, which put_name_extra then keeps.
bool put_name_attribute(json_text& out, std::string_view name) {
  if (name.empty()) return true;
  out.raw(" name=\"");
  const bool unchanged = ncname_form(name, [&](std::string_view piece) { out.raw(piece); });
  out.raw("\"");
  return !unchanged;
}

// The name as it is, for readers that look for it (the tests do).
void put_name_extra(json_text& out, std::string_view name) {
  out.raw("<extra><technique profile=\"OrvaneOBJImporter\"><name>");
  put_text(out, name);
  out.raw("</name></technique></extra>");
}

// An id: the kind and a number, which make it unique in the document, then
// the name's letters, digits, '-', '_' and '.' (others as '_'), so that a
// reader of the file still sees what it is. Always a valid NCName.
void put_id(json_text& out, std::string_view kind, std::size_t number, std::string_view name = {}) {
  out.raw(kind).count(number);
  if (name.empty()) return;
  char readable[41];
  std::size_t length = 0;
  readable[length++] = '_';
  for (std::size_t i = 0; i < name.size() && length < sizeof readable; ++i) {
    const char c = name[i];
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
    readable[length++] = kept ? c : '_';
  }
  out.raw(std::string_view(readable, length));
}

// A file name for an image: the stem's letters, digits, '-' and '_' (others
// as '_'), short, never empty nor hidden.
std::string file_stem(std::string_view name) {
  std::string stem;
  for (std::size_t i = 0; i < name.size() && stem.size() < 64; ++i) {
    const char c = name[i];
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    stem += kept ? c : '_';
  }
  return stem.empty() ? "texture" : stem;
}

// The texture file's own name without folders and extension, for a file
// texture; the material's name for pixels.
std::string image_stem(const texture& image) {
  if (!image.from_file) return file_stem(image.owner != nullptr ? std::string_view(image.owner->name) : "texture");
  std::string_view path = image.path;
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const std::size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
  return file_stem(path);
}

// A relative URI: every byte outside the unreserved set percent-encoded.
void put_uri_segment(json_text& out, std::string_view segment) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char c : segment) {
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '_' || c == '.' || c == '~';
    if (unreserved) {
      out.raw(std::string_view(&c, 1));
    } else {
      const auto byte = static_cast<unsigned char>(c);
      const char encoded[3] = {'%', hex[byte >> 4], hex[byte & 15]};
      out.raw(std::string_view(encoded, 3));
    }
  }
}

// Collects text, for pieces made once and written many times.
struct string_sink final : byte_sink {
  std::string text;
  void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// The walks' visitors: counting, then each list of a mesh as text.
struct count_visitor {
  static constexpr bool needs_faces_of_whole_parts = true;
  std::size_t polygons = 0;         // faces without holes
  std::size_t hole_triangles = 0;   // the triangles of faces with holes
  void vertex(const su_point3d_t&, const gltf_uv&, const normal3f&) {}
  void face(const gltf::face_corners& face) {
    if (face.holes.empty()) {
      ++polygons;
    } else {
      hole_triangles += face.triangle_count();
    }
  }
  void whole_part(const fill_part&) {}
};

// A component of a unit normal to seven decimals, trailing zeros dropped:
// as close as a float near 1 comes, and far quicker to write than the
// shortest text that reads back exactly (the walk's cost was in that).
char* put_unit_component(char* end, float value) {
  const double magnitude = std::fabs(static_cast<double>(value));
  auto digits = static_cast<std::uint32_t>(std::min(magnitude, 1.0) * 1e7 + 0.5);
  if (value < 0 && digits != 0) *end++ = '-';
  *end++ = static_cast<char>('0' + digits / 10'000'000);
  digits %= 10'000'000;
  if (digits == 0) return end;
  *end++ = '.';
  for (std::uint32_t place = 1'000'000; digits != 0; place /= 10) {
    *end++ = static_cast<char>('0' + digits / place);
    digits %= place;
  }
  return end;
}

struct normal_visitor {
  static constexpr bool needs_faces_of_whole_parts = false;
  json_text& out;
  void vertex(const su_point3d_t&, const gltf_uv&, const normal3f& normal) {
    char* end = out.room_for(3 * 11);
    for (int k = 0; k < 3; ++k) {
      end = put_unit_component(end, normal[k]);
      *end++ = k < 2 ? ' ' : '\n';
    }
    out.advance(end);
  }
  void face(const gltf::face_corners&) {}
  void whole_part(const fill_part&) {}
};

struct uv_visitor {
  static constexpr bool needs_faces_of_whole_parts = false;
  json_text& out;
  void vertex(const su_point3d_t&, const gltf_uv& uv, const normal3f&) {
    out.shortest_float(uv[0]).raw(" ").shortest_float(uv[1]).raw("\n");
  }
  void face(const gltf::face_corners&) {}
  void whole_part(const fill_part&) {}
};

// The corners of a primitive's faces in <p>: per corner its position (the
// point's place in the positions list), its normal and, when textured, its
// texture coordinates (both numbered as the walk numbers vertices). Faces
// without holes go to a <polylist> in loop order, those with holes to
// <triangles>, split: `holed` says which this walk writes.
struct corner_visitor {
  static constexpr bool needs_faces_of_whole_parts = true;
  json_text& out;
  triangulator& splitter;
  std::span<const std::uint32_t> position_of;  // by part's first point + point
  std::span<const std::size_t> part_points;    // where each part's points start in position_of
  std::size_t normal_base;
  std::size_t uv_base;
  bool textured;
  bool holed;
  void vertex(const su_point3d_t&, const gltf_uv&, const normal3f&) {}
  void whole_part(const fill_part&) {}
  // Up to three numbers of up to 20 digits, a blank after each.
  char* put_corner(char* end, const std::uint32_t* position, index_t point, std::uint32_t number) const {
    end = std::to_chars(end, end + 20, position[point]).ptr;
    *end++ = ' ';
    end = std::to_chars(end, end + 20, normal_base + number).ptr;
    *end++ = ' ';
    if (textured) {
      end = std::to_chars(end, end + 20, uv_base + number).ptr;
      *end++ = ' ';
    }
    return end;
  }
  // A face or a triangle a line, written in place: the writer's hottest loop.
  void face(const gltf::face_corners& face) {
    if (face.holes.empty() == holed) return;
    const std::uint32_t* position = position_of.data() + part_points[face.part];
    if (!holed) {
      const std::span<const index_t> loop = face.outer;
      for (std::size_t first = 0; first < loop.size(); first += 64) {
        const std::size_t last = std::min(loop.size(), first + 64);
        char* end = out.room_for((last - first) * 3 * 21);
        for (std::size_t k = first; k < last; ++k) end = put_corner(end, position, loop[k], face.numbers[k]);
        if (last == loop.size()) end[-1] = '\n';
        out.advance(end);
      }
      return;
    }
    // A holed face's corners: the outer loop's, then each hole's.
    const auto point_of = [&](std::uint32_t k) {
      if (k < face.outer.size()) return face.outer[k];
      std::size_t at = face.outer.size();
      for (std::size_t h = face.holes.first;; ++h) {
        const auto hole = face.block->hole(h);
        if (k < at + hole.size()) return hole[k - at];
        at += hole.size();
      }
    };
    for (const triangle_t& t : splitter.split(*face.block, face.face, face.holes, face.points)) {
      char* end = out.room_for(3 * 3 * 21);
      for (const std::uint32_t k : t) end = put_corner(end, position, point_of(k), face.numbers[k]);
      end[-1] = '\n';
      out.advance(end);
    }
  }
};

class collada_document {
 public:
  collada_document(const save_input& input, json_text& out, output_folder& images, save_progress& progress)
      : input_(input), out_(out), images_(images), progress_(progress) {
    collect(input.root.contents);
  }

  void write() {
    // Every face is read four times (its normal, then walks for the sizes,
    // the normals and the corners), the textured ones once more, and those
    // in a primitive with holed faces once more again.
    progress_.start_writing(0, 4);
    if (!write_image_files()) return;
    make_material_ids();
    out_.raw("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n");
    write_asset();
    if (!used_.images.empty()) write_images();
    if (!used_.materials.empty() || any_lines_) write_materials();
    if (mesh_count_ > 0) {
      out_.raw("<library_geometries>\n");
      primitive_walker walker(most_points_, progress_, false);
      std::size_t mesh = 0, number = 0;
      write_geometries(input_.root.contents, walker, mesh, number);
      out_.raw("</library_geometries>\n");
    }
    write_scene();
    out_.raw("</COLLADA>\n");
  }

 private:
  void use(std::uint32_t ref) {
    if (ref != 0) used_.use(*input_.materials[ref - 1]);
  }

  // Which entities have a geometry and which have lines: those with faces
  // made, and those with loose edges that no face has, which only the
  // edges' analysis tells.
  void collect(const entities& contents) {
    if (!contents.parts.empty()) {
      bool faces = false, loose = false;
      for (const fill_part& part : contents.parts) {
        faces = faces || part.face_count() > 0;
        loose = loose || part.edges_given > 0;
      }
      bool lines = false;
      if (loose) {
        graph_.analyse(contents, false);
        lines = !graph_.loose().empty();
      }
      mesh_kinds_.push_back(static_cast<std::uint8_t>((faces || lines ? has_geometry : 0) | (lines ? has_lines : 0)));
      if (faces || lines) ++mesh_count_;
      any_lines_ = any_lines_ || lines;
    }
    for (const fill_part& part : contents.parts) {
      most_points_ = std::max<std::size_t>(most_points_, part.point_count);
      if (part.face_count() == 0) continue;
      if (!part.mixed_materials) {
        use(part.shown_material);
      } else {
        material_buckets::for_each_stretch(part, [&](std::size_t, std::size_t, std::uint32_t ref) { use(ref); });
      }
    }
    for (const auto& child : contents.groups) collect(child->contents);
  }

  // What collect found for the entities that is the `number`-th with parts
  // in the tree's order; counts it.
  enum : std::uint8_t { has_geometry = 1, has_lines = 2 };
  [[nodiscard]] std::uint8_t mesh_kind(const entities& contents, std::size_t& number) const noexcept {
    return contents.parts.empty() ? 0 : mesh_kinds_[number++];
  }

  // The images, each written once into the folder beside the file.
  bool write_image_files() {
    for (const texture* image : used_.images) {
      const embedded_image bytes = image_to_embed(*image);
      const bool png = std::string_view(bytes.mime_type) == "image/png";
      image_files_.push_back(images_.add(image_stem(*image), png ? ".png" : ".jpg", bytes.bytes));
      if (image_files_.back().empty()) return false;
    }
    return true;
  }

  void write_asset() {
    using namespace std::chrono;
    const auto second = floor<seconds>(system_clock::now());
    const auto day = floor<days>(second);
    const year_month_day date(day);
    const hh_mm_ss time(second - day);
    char now[32];
    std::snprintf(now, sizeof now, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    out_.raw("<asset><contributor><authoring_tool>Orvane OBJ importer</authoring_tool></contributor><created>");
    out_.raw(now).raw("</created><modified>").raw(now).raw("</modified>");
    // The model is in inches, Z up: as it stands.
    out_.raw("<unit name=\"inch\" meter=\"0.0254\"/><up_axis>Z_UP</up_axis></asset>\n");
  }

  void write_images() {
    out_.raw("<library_images>\n");
    for (std::size_t i = 0; i < used_.images.size(); ++i) {
      out_.raw("<image id=\"");
      put_id(out_, "image", i + 1);
      out_.raw("\"><init_from>");
      put_uri_segment(out_, images_.name());
      out_.raw("/");
      put_uri_segment(out_, image_files_[i]);
      out_.raw("</init_from></image>\n");
    }
    out_.raw("</library_images>\n");
  }

  // Made once: each group's triangles and binding name them again.
  void put_material_id(std::size_t k) { out_.raw(material_ids_[k]); }
  void make_material_ids() {
    for (std::size_t k = 0; k < used_.materials.size(); ++k) {
      string_sink id;
      {
        json_text text(id);
        put_id(text, "material", k + 1, used_.materials[k]->name);
        text.flush();
      }
      material_ids_.push_back(std::move(id.text));
    }
  }

  static void put_unit_float(json_text& out, unsigned char byte) { out.shortest_float(static_cast<float>(byte / 255.0)); }

  // One Lambert effect per material: its colour, or its texture (then no
  // colour, as in the glTF saver); with use-opacity on, its opacity as
  // transparency. Faces show on both sides.
  void write_materials() {
    out_.raw("<library_effects>\n");
    for (std::size_t k = 0; k < used_.materials.size(); ++k) {
      const material& m = *used_.materials[k];
      out_.raw("<effect id=\"");
      put_id(out_, "effect", k + 1);
      out_.raw("\"><profile_COMMON>");
      std::size_t image = 0;
      if (m.image != nullptr) {
        image = used_.image_index.at(m.image) + 1;
        out_.raw("<newparam sid=\"");
        put_id(out_, "surface", image);
        out_.raw("\"><surface type=\"2D\"><init_from>");
        put_id(out_, "image", image);
        out_.raw("</init_from></surface></newparam><newparam sid=\"");
        put_id(out_, "sampler", image);
        out_.raw("\"><sampler2D><source>");
        put_id(out_, "surface", image);
        out_.raw("</source></sampler2D></newparam>");
      }
      out_.raw("<technique sid=\"common\"><lambert><diffuse>");
      if (m.image != nullptr) {
        out_.raw("<texture texture=\"");
        put_id(out_, "sampler", image);
        out_.raw("\" texcoord=\"UVSET0\"/>");
      } else {
        out_.raw("<color>");
        put_unit_float(out_, m.color.red);
        out_.raw(" ");
        put_unit_float(out_, m.color.green);
        out_.raw(" ");
        put_unit_float(out_, m.color.blue);
        out_.raw(" 1</color>");
      }
      out_.raw("</diffuse>");
      if (m.use_opacity) {
        // A_ONE: the opacity is the transparent colour's alpha (1) times
        // the transparency.
        out_.raw("<transparent opaque=\"A_ONE\"><color>1 1 1 1</color></transparent><transparency><float>");
        out_.number(m.opacity).raw("</float></transparency>");
      }
      out_.raw("</lambert></technique>"
               "<extra><technique profile=\"GOOGLEEARTH\"><double_sided>1</double_sided></technique></extra>"
               "</profile_COMMON></effect>\n");
    }
    // Lines are drawn black, as the modelling application draws edges.
    if (any_lines_)
      out_.raw("<effect id=\"edges-effect\"><profile_COMMON><technique sid=\"common\"><lambert><diffuse>"
               "<color>0 0 0 1</color></diffuse></lambert></technique></profile_COMMON></effect>\n");
    out_.raw("</library_effects>\n<library_materials>\n");
    for (std::size_t k = 0; k < used_.materials.size(); ++k) {
      out_.raw("<material id=\"");
      put_material_id(k);
      out_.raw("\"");
      const bool renamed = put_name_attribute(out_, used_.materials[k]->name);
      out_.raw("><instance_effect url=\"#");
      put_id(out_, "effect", k + 1);
      out_.raw("\"/>");
      if (renamed) put_name_extra(out_, used_.materials[k]->name);
      out_.raw("</material>\n");
    }
    if (any_lines_)
      out_.raw("<material id=\"edges-material\" name=\"edges\"><instance_effect url=\"#edges-effect\"/></material>\n");
    out_.raw("</library_materials>\n");
  }

  // Meshes in the order of the nodes: the model's own faces, then each
  // group's, parents before children.
  void write_geometries(const entities& contents, primitive_walker& walker, std::size_t& mesh, std::size_t& number) {
    if (mesh_kind(contents, number) & has_geometry) write_mesh(contents, walker, ++mesh);
    for (const auto& child : contents.groups) write_geometries(child->contents, walker, mesh, number);
  }

  void put_source_start(std::size_t mesh, std::string_view list, std::size_t values) {
    out_.raw("<source id=\"");
    put_id(out_, "geometry", mesh);
    out_.raw("-").raw(list).raw("\"><float_array id=\"");
    put_id(out_, "geometry", mesh);
    out_.raw("-").raw(list).raw("-array\" count=\"").count(values).raw("\">\n");
  }
  void put_source_end(std::size_t mesh, std::string_view list, std::size_t count, std::string_view params) {
    out_.raw("</float_array><technique_common><accessor source=\"#");
    put_id(out_, "geometry", mesh);
    out_.raw("-").raw(list).raw("-array\" count=\"").count(count).raw("\" stride=\"");
    out_.count(params.size()).raw("\">");
    for (const char param : params) out_.raw("<param name=\"").raw(std::string_view(&param, 1)).raw("\" type=\"float\"/>");
    out_.raw("</accessor></technique_common></source>\n");
  }
  // The inputs of a <polylist> or <triangles>: a corner's position, normal
  // and texture coordinates each have a number of their own.
  void put_corner_inputs(std::size_t mesh, bool textured) {
    out_.raw("<input semantic=\"VERTEX\" source=\"#");
    put_id(out_, "geometry", mesh);
    out_.raw("-vertices\" offset=\"0\"/><input semantic=\"NORMAL\" source=\"#");
    put_id(out_, "geometry", mesh);
    out_.raw("-normals\" offset=\"1\"/>");
    if (textured) {
      out_.raw("<input semantic=\"TEXCOORD\" source=\"#");
      put_id(out_, "geometry", mesh);
      out_.raw("-uv\" offset=\"2\" set=\"0\"/>");
    }
  }
  void put_material_attribute(std::uint32_t material_ref) {
    if (material_ref == 0) return;
    out_.raw(" material=\"");
    put_material_id(used_.index.at(material_ref - 1));
    out_.raw("\"");
  }

  // The points that faces made and lines use, each once, in the parts'
  // order: their places in the positions list, in position_of_.
  std::size_t number_positions(const entities& contents, std::span<const loose_line> lines) {
    part_points_.clear();
    std::size_t total = 0;
    for (const fill_part& part : contents.parts) {
      part_points_.push_back(total);
      total += part.point_count;
    }
    constexpr std::uint32_t unused = UINT32_MAX;
    position_of_.assign(total, unused);
    const auto use = [&](std::size_t p, std::span<const index_t> loop) {
      for (const index_t corner : loop) position_of_[part_points_[p] + corner] = 0;
    };
    for (std::size_t p = 0; p < contents.parts.size(); ++p) {
      const fill_part& part = contents.parts[p];
      if (normals_.part(p, part).kind == normal_kind::per_point) {
        // Every point is a corner of a face made.
        std::fill_n(position_of_.begin() + static_cast<std::ptrdiff_t>(part_points_[p]), part.point_count, 0);
        continue;
      }
      const face_block& block = *part.block;
      for (std::size_t i = 0; i < part.face_count(); ++i) {
        const std::size_t f = part.face_at(i);
        use(p, block.face(f));
        const face_block::hole_range holes = block.holes_of(f);
        for (std::size_t h = holes.first; h < holes.last; ++h) use(p, block.hole(h));
      }
    }
    for (const loose_line& line : lines) use(line.part, line.ends);
    std::uint32_t next = 0;
    for (std::uint32_t& place : position_of_)
      if (place != unused) place = next++;
    return next;
  }

  void write_mesh(const entities& contents, primitive_walker& walker, std::size_t mesh) {
    std::span<const loose_line> lines;
    const edge_graph* normals_from = analyse_for_saving(contents, graph_, lines);
    normals_.clear();
    normals_.add(
        contents, normals_from,
        [&](std::size_t p) {
          const fill_part& part = contents.parts[p];
          return !part.mixed_materials &&
                 (part.shown_material == 0 || input_.materials[part.shown_material - 1]->image == nullptr);
        },
        progress_);
    const gltf::mesh_normals normals{normals_, 0};
    buckets_.sort(contents);
    primitives_.clear();
    std::size_t vertices = 0, uvs = 0;
    for (std::size_t slot = 0; slot < buckets_.refs().size(); ++slot) {
      primitive_counts counts;
      counts.plan.material_ref = buckets_.refs()[slot];
      if (counts.plan.material_ref != 0) counts.plan.image = input_.materials[counts.plan.material_ref - 1]->image;
      count_visitor counting;
      walker.walk(contents, buckets_, slot, counts.plan, normals, counting);
      counts.plan.vertex_count = walker.vertex_count();
      counts.polygons = counting.polygons;
      counts.hole_triangles = counting.hole_triangles;
      vertices += counts.plan.vertex_count;
      if (counts.plan.image != nullptr) uvs += counts.plan.vertex_count;
      primitives_.push_back(counts);
    }
    const std::size_t positions = number_positions(contents, lines);
    out_.raw("<geometry id=\"");
    put_id(out_, "geometry", mesh);
    out_.raw("\"><mesh>\n");
    put_source_start(mesh, "positions", 3 * positions);
    for (std::size_t p = 0; p < contents.parts.size(); ++p) {
      const std::span<const su_point3d_t> points = contents.parts[p].points();
      const std::uint32_t* place = position_of_.data() + part_points_[p];
      for (std::size_t i = 0; i < points.size(); ++i) {
        if (place[i] == UINT32_MAX) continue;
        out_.shortest_float(static_cast<float>(points[i].x)).raw(" ").shortest_float(static_cast<float>(points[i].y));
        out_.raw(" ").shortest_float(static_cast<float>(points[i].z)).raw("\n");
      }
    }
    put_source_end(mesh, "positions", positions, "XYZ");
    if (vertices > 0) {
      put_source_start(mesh, "normals", 3 * vertices);
      normal_visitor normal_text{out_};
      for (std::size_t slot = 0; slot < primitives_.size(); ++slot)
        walker.walk(contents, buckets_, slot, primitives_[slot].plan, normals, normal_text);
      put_source_end(mesh, "normals", vertices, "XYZ");
    }
    if (uvs > 0) {
      put_source_start(mesh, "uv", 2 * uvs);
      uv_visitor uv_text{out_};
      for (std::size_t slot = 0; slot < primitives_.size(); ++slot)
        if (primitives_[slot].plan.image != nullptr)
          walker.walk(contents, buckets_, slot, primitives_[slot].plan, normals, uv_text);
      put_source_end(mesh, "uv", uvs, "ST");
    }
    out_.raw("<vertices id=\"");
    put_id(out_, "geometry", mesh);
    out_.raw("-vertices\"><input semantic=\"POSITION\" source=\"#");
    put_id(out_, "geometry", mesh);
    out_.raw("-positions\"/></vertices>\n");
    std::size_t normal_base = 0, uv_base = 0;
    for (std::size_t slot = 0; slot < primitives_.size(); ++slot) {
      const primitive_counts& counts = primitives_[slot];
      const primitive_plan& plan = counts.plan;
      const bool textured = plan.image != nullptr;
      corner_visitor corners{out_, splitter_, position_of_, part_points_, normal_base, uv_base, textured, false};
      if (counts.polygons > 0) {
        out_.raw("<polylist");
        put_material_attribute(plan.material_ref);
        out_.raw(" count=\"").count(counts.polygons).raw("\">");
        put_corner_inputs(mesh, textured);
        out_.raw("<vcount>\n");
        write_corner_counts(contents, slot);
        out_.raw("</vcount><p>\n");
        walker.walk(contents, buckets_, slot, plan, normals, corners);
        out_.raw("</p></polylist>\n");
      }
      if (counts.hole_triangles > 0) {
        out_.raw("<triangles");
        put_material_attribute(plan.material_ref);
        out_.raw(" count=\"").count(counts.hole_triangles).raw("\">");
        put_corner_inputs(mesh, textured);
        out_.raw("<p>\n");
        corners.holed = true;
        walker.walk(contents, buckets_, slot, plan, normals, corners);
        out_.raw("</p></triangles>\n");
      }
      normal_base += plan.vertex_count;
      if (textured) uv_base += plan.vertex_count;
    }
    if (!lines.empty()) {
      out_.raw("<lines material=\"edges-material\" count=\"").count(lines.size());
      out_.raw("\"><input semantic=\"VERTEX\" source=\"#");
      put_id(out_, "geometry", mesh);
      out_.raw("-vertices\" offset=\"0\"/><p>\n");
      for (const loose_line& line : lines) {
        const std::uint32_t* place = position_of_.data() + part_points_[line.part];
        out_.count(place[line.ends[0]]).raw(" ").count(place[line.ends[1]]).raw("\n");
      }
      out_.raw("</p></lines>\n");
    }
    out_.raw("</mesh></geometry>\n");
  }

  // The <vcount> of a primitive's polylist: the corners of each face
  // without holes, in the walks' order, twenty a line.
  void write_corner_counts(const entities& contents, std::size_t slot) {
    std::size_t on_line = 0;
    for (std::size_t p = 0; p < contents.parts.size(); ++p) {
      const face_block& block = *contents.parts[p].block;
      buckets_.for_each_face(slot, p, [&](std::size_t f) {
        if (!block.holes_of(f).empty()) return;
        char* end = out_.room_for(21);
        if (on_line > 0) *end++ = on_line % 20 == 0 ? '\n' : ' ';
        end = std::to_chars(end, end + 20, block.face(f).size()).ptr;
        ++on_line;
        out_.advance(end);
      });
    }
    out_.raw("\n");
  }

  // The node tree: one node per group, named as the group, with its faces'
  // and lines' mesh; the model's own, if any, in a node without a name
  // first.
  void write_scene() {
    // A visual scene holds at least one node: a model without any has none.
    std::size_t number = 0;
    const std::uint8_t own = mesh_kind(input_.root.contents, number);
    if (!(own & has_geometry) && input_.root.contents.groups.empty()) return;
    out_.raw("<library_visual_scenes>\n<visual_scene id=\"scene\">\n");
    std::size_t node = 0, mesh = 0;
    if (own & has_geometry) {
      out_.raw("<node id=\"");
      put_id(out_, "node", node++);
      out_.raw("\">");
      write_instance(input_.root.contents, ++mesh, own);
      out_.raw("</node>\n");
    } else {
      ++node;
    }
    for (const auto& child : input_.root.contents.groups) write_node(*child, node, mesh, number);
    out_.raw("</visual_scene>\n</library_visual_scenes>\n"
             "<scene><instance_visual_scene url=\"#scene\"/></scene>\n");
  }

  void write_node(const group& node_group, std::size_t& node, std::size_t& mesh, std::size_t& number) {
    out_.raw("<node id=\"");
    put_id(out_, "node", node++, node_group.name);
    out_.raw("\"");
    const bool renamed = put_name_attribute(out_, node_group.name);
    out_.raw(">");
    const std::uint8_t kind = mesh_kind(node_group.contents, number);
    if (kind & has_geometry) write_instance(node_group.contents, ++mesh, kind);
    out_.raw("\n");
    for (const auto& child : node_group.contents.groups) write_node(*child, node, mesh, number);
    if (renamed) put_name_extra(out_, node_group.name);
    out_.raw("</node>\n");
  }

  void write_instance(const entities& contents, std::size_t mesh, std::uint8_t kind) {
    out_.raw("<instance_geometry url=\"#");
    put_id(out_, "geometry", mesh);
    out_.raw("\">");
    buckets_.sort(contents, true);
    bool bound = false;
    const auto bind = [&] {
      if (!bound) out_.raw("<bind_material><technique_common>");
      bound = true;
    };
    for (const std::uint32_t ref : buckets_.refs()) {
      if (ref == 0) continue;
      bind();
      const std::size_t k = used_.index.at(ref - 1);
      out_.raw("<instance_material symbol=\"");
      put_material_id(k);
      out_.raw("\" target=\"#");
      put_material_id(k);
      if (used_.materials[k]->image != nullptr) {
        out_.raw("\"><bind_vertex_input semantic=\"UVSET0\" input_semantic=\"TEXCOORD\" input_set=\"0\"/>"
                 "</instance_material>");
      } else {
        out_.raw("\"/>");
      }
    }
    if (kind & has_lines) {
      bind();
      out_.raw("<instance_material symbol=\"edges-material\" target=\"#edges-material\"/>");
    }
    if (bound) out_.raw("</technique_common></bind_material>");
    out_.raw("</instance_geometry>");
  }

  const save_input& input_;
  json_text& out_;
  output_folder& images_;
  save_progress& progress_;
  std::size_t mesh_count_ = 0;
  std::size_t most_points_ = 0;
  materials_in_use used_;
  std::vector<std::string> image_files_;  // names in the folder, per image
  std::vector<std::string> material_ids_;  // per material used
  material_buckets buckets_;
  // A primitive's plan, and what its faces come to.
  struct primitive_counts {
    primitive_plan plan;
    std::size_t polygons = 0;
    std::size_t hole_triangles = 0;
  };
  std::vector<primitive_counts> primitives_;
  triangulator splitter_;
  // Per entities with parts, in the tree's order: has_geometry, has_lines.
  support::bulk_vector<std::uint8_t> mesh_kinds_;
  bool any_lines_ = false;
  edge_graph graph_;
  normal_table normals_;  // the mesh's being written
  std::vector<std::uint32_t> position_of_;
  std::vector<std::size_t> part_points_;
};

}  // namespace

void write_collada(const save_input& input, byte_sink& out, output_folder& images, save_progress& progress) {
  json_text text(out);
  collada_document document(input, text, images, progress);
  document.write();
  text.flush();
}

}  // namespace sketchup

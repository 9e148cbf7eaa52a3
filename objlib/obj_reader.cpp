#include "objlib/obj_reader.hpp"

#include <fstream>
#include <istream>
#include <limits>
#include <new>

#include "objlib/file_io.hpp"
#include "objlib/line_io.hpp"
#include "objlib/line_source.hpp"
#include "objlib/mtl_reader.hpp"
#include "shell/progress.hpp"

namespace objlib {

namespace {

constexpr const char* parsing_message = "Parsing obj file...";

// A relative index r names element r + n + 1 of a list of n; anything still
// outside 1..n stays as it is, for the consumers to reject.
inline std::int32_t resolve_index(std::int32_t index, std::size_t list_size) noexcept {
  if (index >= 0) return index;
  const std::int64_t resolved = std::int64_t{index} + static_cast<std::int64_t>(list_size) + 1;
  // Past 2^31 elements a resolved index has no int32 form; 0 marks it invalid.
  return resolved > std::numeric_limits<std::int32_t>::max() ? 0 : static_cast<std::int32_t>(resolved);
}

class obj_reader_t {
 public:
  obj_reader_t(vec3_list_t& vertices, vec3_list_t& normals, vec2_list_t& texcoords, object_list_t& objects,
               material_list_t& materials, std::string_view obj_folder)
      : vertices_(vertices), normals_(normals), texcoords_(texcoords), objects_(objects),
        materials_(materials), obj_folder_(obj_folder) {}

  void read(std::istream& in, HostProgressCallback* progress);

 private:
  // The faces of the current chunk are gathered in `faces_` and handed to the
  // chunk when the tree changes shape, at the end, and on the way out of a
  // failure: one exact allocation per list for most chunks instead of a
  // series of growing ones.
  chunk_t& current_chunk() {
    if (chunk_ == nullptr) chunk_ = &insertion_point(objects_);
    return *chunk_;
  }
  [[nodiscard]] bool current_chunk_has_faces() const noexcept { return !faces_.empty(); }
  void leave_chunk() {
    if (chunk_ != nullptr && !faces_.empty()) {
      face_list_t& faces = chunk_->faces;
      bool copied = false;
      if (faces_.byte_size() < (std::size_t{1} << 20)) {
        try {
          faces = faces_;  // copies exactly what is used
          faces_.clear();
          copied = true;
        } catch (const std::bad_alloc&) {
          // handed over below without a copy
        }
      }
      if (!copied) {
        faces = std::move(faces_);  // large: no second copy
        faces_ = face_list_t();
        try {
          faces.shrink_to_fit();
        } catch (const std::bad_alloc&) {
          // the spare room stays
        }
      }
    }
    chunk_ = nullptr;
  }
  void read_vertex_data(line_cursor_t cursor, std::size_t line_size, std::uint64_t line_number);
  void read_face(line_cursor_t cursor);
  void read_group(line_cursor_t cursor);
  void read_object(line_cursor_t cursor);
  void read_material_choice(line_cursor_t cursor);
  void read_smoothing_group(line_cursor_t cursor);
  void read_material_library(line_cursor_t cursor);

  vec3_list_t& vertices_;
  vec3_list_t& normals_;
  vec2_list_t& texcoords_;
  object_list_t& objects_;
  material_list_t& materials_;
  std::string_view obj_folder_;
  std::string current_material_ = "null_material";
  std::int32_t current_smoothing_group_ = -1;
  // The insertion point, kept while no line changes the tree's shape.
  chunk_t* chunk_ = nullptr;
  face_list_t faces_;
};

void obj_reader_t::read(std::istream& in, HostProgressCallback* progress) {
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  in.seekg(0, std::ios::beg);
  const double input_size = end > 0 ? static_cast<double>(end) : 0.0;

  clear_scene(vertices_, normals_, texcoords_, objects_);

  // Whatever ends the reading, the faces read so far stay in the tree.
  struct hand_over_t {
    obj_reader_t& reader;
    ~hand_over_t() { reader.leave_chunk(); }
  } hand_over{*this};
  line_source_t source(in);
  // The end of the input is noticed only when a read runs into it: after a
  // final LF one more pass runs, with its position check, over an empty line.
  while (!source.at_end()) {
    const std::uint64_t position = source.position();
    if (position % 1000 == 0)
      ReportProgress(progress, input_size > 0 ? static_cast<double>(position) * 100.0 / input_size : 0.0,
                     parsing_message);
    const std::string_view line = source.read_logical_line();
    if (line.empty()) continue;
    line_cursor_t cursor(line, line.data() + line.size() + line_source_t::padding);
    // Only the first character decides, exactly and case-sensitively, and
    // nothing is skipped before it: an indented or upper-case statement is
    // ignored, while any line starting with 's' is a smoothing-group line.
    switch (line.front()) {
      case 'v': read_vertex_data(cursor, line.size(), source.line_number()); break;
      case 'f': read_face(cursor); break;
      case 'g': read_group(cursor); break;
      case 'o': read_object(cursor); break;
      case 's': read_smoothing_group(cursor); break;
      case 'u': read_material_choice(cursor); break;
      case 'm': read_material_library(cursor); break;
      default: break;
    }
  }
}

// "v", "vn", "vt". A coordinate that cannot be read is 0, and the element is
// appended all the same, since later indices count one element per line.
// Extra values (w, vertex colours, a third texture coordinate) are ignored,
// and so is any other second character ("vp").
void obj_reader_t::read_vertex_data(line_cursor_t cursor, std::size_t line_size, std::uint64_t line_number) {
  cursor.consume();
  // The one line the reader rejects: a "v" with nothing after it.
  if (line_size == 1) throw parse_error_t("parse error", line_number);
  const int second = cursor.peek();
  cursor.consume();
  switch (second) {
    case ' ':
    case '\t': {
      vec3_t& vertex = vertices_.emplace_back();
      cursor.read_float(vertex.x);
      cursor.read_float(vertex.y);
      cursor.read_float(vertex.z);
      break;
    }
    case 'n': {
      vec3_t& normal = normals_.emplace_back();
      cursor.read_float(normal.x);
      cursor.read_float(normal.y);
      cursor.read_float(normal.z);
      break;
    }
    case 't': {
      vec2_t& texcoord = texcoords_.emplace_back();
      cursor.read_float(texcoord.u);
      cursor.read_float(texcoord.v);
      break;
    }
    default: break;
  }
}

// Corners v, v/t, v//n or v/t/n, any number of them. The face ends at the
// first index that cannot be read and is appended with what it holds, even
// with no corner at all. After a slash, a character other than '/' or a space
// starts an index read that skips whitespace (so "1/\t2" takes 2 as the
// texture index); a slash after which no index can be read adds nothing.
// After each corner one character is taken unseen, normally its blank.
void obj_reader_t::read_face(line_cursor_t cursor) {
  cursor.consume();
  current_chunk();
  face_list_t& faces = faces_;
  // Every index takes at least one character and one separator, so half the
  // line bounds the entries of each kind; the window is written without checks.
  face_list_t::append_window_t out = faces.open_face(cursor.rest().size() / 2 + 1);
  const std::size_t vertex_count = vertices_.size(), texcoord_count = texcoords_.size(),
                    normal_count = normals_.size();
  std::int32_t index = 0;
  while (cursor.read_int(index)) {
    *out.vertex++ = resolve_index(index, vertex_count);
    if (cursor.peek() == '/') {
      cursor.consume();
      int next = cursor.peek();
      if (next != '/' && next != ' ' && cursor.read_int(index)) *out.texcoord++ = resolve_index(index, texcoord_count);
      if (cursor.peek() == '/') {
        cursor.consume();
        next = cursor.peek();
        if (next != '/' && next != ' ' && cursor.read_int(index)) *out.normal++ = resolve_index(index, normal_count);
      }
    }
    cursor.consume();
  }
  faces.close_face(out);
}

// "g NAME": a new group for every line, never merged by name. Only the first
// word counts; without one the group is "default_group". Its first chunk,
// made by the next face, starts at "null_material", not at the material in
// force before the "g" line.
void obj_reader_t::read_group(line_cursor_t cursor) {
  std::string name = "default_group";
  cursor.consume();
  cursor.consume();
  cursor.read_word(name);
  leave_chunk();
  if (objects_.empty()) objects_.push_back(object_t{"default_object", {}});
  objects_.back().groups.push_back(group_t{std::move(name), {}});
}

// "o NAME": a new object for every line; without a name "default_object".
void obj_reader_t::read_object(line_cursor_t cursor) {
  std::string name = "default_object";
  cursor.consume();
  cursor.consume();
  cursor.read_word(name);
  leave_chunk();
  objects_.push_back(object_t{std::move(name), {}});
}

// "usemtl NAME". An empty current chunk takes the new name; one holding faces
// is followed by a new chunk. Without a name the material in force stays.
void obj_reader_t::read_material_choice(line_cursor_t cursor) {
  if (cursor.read_token() != "usemtl") return;
  chunk_t* chunk = &current_chunk();
  cursor.consume();
  if (current_chunk_has_faces()) {
    leave_chunk();
    group_t& group = objects_.back().groups.back();
    group.chunks.push_back(chunk_t{"null_material", current_smoothing_group_, {}});
    chunk = chunk_ = &group.chunks.back();
  }
  std::string_view name;
  if (cursor.read_word(name)) current_material_.assign(name);
  chunk->material = current_material_;
}

// "s N" or "s off". Any statement that starts with 's' lands here (surfaces,
// shadow objects): it keeps the smoothing group when no number follows, but
// still starts a new chunk after faces. 0 stays 0; only a value starting with
// 'o' turns smoothing off, and a minus wraps as strtoul does ("-1" is -1).
void obj_reader_t::read_smoothing_group(line_cursor_t cursor) {
  cursor.consume();
  chunk_t* chunk = &current_chunk();
  cursor.consume();
  if (current_chunk_has_faces()) {
    leave_chunk();
    group_t& group = objects_.back().groups.back();
    group.chunks.push_back(chunk_t{current_material_, -1, {}});
    chunk = chunk_ = &group.chunks.back();
  }
  std::uint32_t value = 0;
  if (cursor.peek() == 'o') {
    current_smoothing_group_ = -1;
  } else if (cursor.read_uint(value)) {
    current_smoothing_group_ = static_cast<std::int32_t>(value);
  }
  chunk->smoothing_group = current_smoothing_group_;
}

// "mtllib NAME": only the first name is read. A relative name is looked for
// in the OBJ file's folder, then in the current directory; a library that
// cannot be opened is skipped without a message.
void obj_reader_t::read_material_library(line_cursor_t cursor) {
  if (cursor.read_token() != "mtllib") return;
  cursor.consume();
  std::string_view word;
  if (!cursor.read_word(word)) return;
  const std::string name = clean_utf8_path(word);
  if (name.empty()) return;
  std::ifstream library;
  std::string opened = join_path(obj_folder_, name);
  if (opened == name || !open_input_file(library, opened)) {
    opened = name;
    if (!open_input_file(library, opened)) return;
  }
  const std::size_t first_new = materials_.size();
  read_mtl(library, materials_);
  const std::string library_dir = folder_of(opened);
  for (std::size_t i = first_new; i < materials_.size(); ++i) materials_[i].library_dir = library_dir;
}

}  // namespace

void read_obj(std::istream& in, vec3_list_t& vertices, vec3_list_t& normals, vec2_list_t& texcoords,
              object_list_t& objects, material_list_t& materials, HostProgressCallback* progress,
              std::string_view obj_folder) {
  obj_reader_t reader(vertices, normals, texcoords, objects, materials, obj_folder);
  reader.read(in, progress);
}

}  // namespace objlib

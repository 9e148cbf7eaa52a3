#include "objlib/obj_reader.hpp"

#include <algorithm>
#include <fstream>
#include <istream>
#include <limits>
#include <new>
#include <optional>

#include "objlib/file_finder.hpp"
#include "objlib/file_io.hpp"
#include "objlib/line_io.hpp"
#include "objlib/line_source.hpp"
#include "objlib/mtl_reader.hpp"
#include "objlib/text_input.hpp"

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
  obj_reader_t(scene_t& scene, const obj_source_t& source)
      : scene_(scene), vertices_(scene.vertices), normals_(scene.normals), texcoords_(scene.texcoords),
        objects_(scene.objects), materials_(scene.materials), block_size_(source.block_size), file_name_(source.path.empty() ? "the OBJ input" : std::string(source.path)),
        library_folders_{folder_of(source.path)}, warnings_(source.warnings),
        warn_of_no_obj_data_(source.warn_of_no_obj_data), finder_(source.confine_to) {}

  obj_read_t read(std::istream& in, progress_t* progress);

 private:
  // The insertion point (see object_list_t::ensure_chunk), made at the first
  // line that needs it and kept while no line changes the tree's shape.
  void current_chunk() {
    if (!have_chunk_) objects_.ensure_chunk(current_material_, current_smoothing_group_);
    have_chunk_ = true;
  }
  [[nodiscard]] bool current_chunk_has_faces_or_lines() const noexcept {
    return objects_.last_chunk_has_faces_or_lines();
  }
  void leave_chunk() noexcept { have_chunk_ = false; }
  void read_vertex_data(line_cursor_t cursor, std::size_t line_size, std::uint64_t line_number);
  void read_face(line_cursor_t cursor);
  [[gnu::noinline]] void read_line(line_cursor_t cursor);
  void read_group(line_cursor_t cursor);
  void read_object(line_cursor_t cursor);
  void read_material_choice(line_cursor_t cursor);
  void read_smoothing_group(line_cursor_t cursor);
  // Rare lines, kept out of the loop so that the hot handlers stay inlined there.
  [[gnu::noinline]] void read_material_library(line_cursor_t cursor, std::uint64_t line_number);
  void read_library(const std::string& name, const std::shared_ptr<const found_file_t>& found,
                    std::uint64_t line_number);
  void warn(std::string text) {
    if (warnings_ != nullptr) warnings_->push_back(std::move(text));
  }
  [[gnu::noinline]] void report_file_warnings(bool has_obj_data);
  // Whether the file held OBJ data, as obj_read_t::has_obj_data says.
  [[nodiscard]] bool has_obj_data() const noexcept;

  scene_t& scene_;
  vec3_list_t& vertices_;
  vec3_list_t& normals_;
  vec2_list_t& texcoords_;
  object_list_t& objects_;
  material_list_t& materials_;
  std::size_t block_size_;
  std::string file_name_;
  // Where a relative library name is looked for first: the OBJ file's folder.
  std::string library_folders_[1];
  warning_list_t* warnings_;
  bool warn_of_no_obj_data_;
  file_finder_t finder_;
  unreadable_numbers_t unreadable_numbers_;
  std::size_t libraries_opened_ = 0;
  std::vector<library_file_t> libraries_;
  std::string_view current_material_ = "null_material";  // kept in the tree's storage
  std::int32_t current_smoothing_group_ = -1;
  bool have_chunk_ = false;
};

obj_read_t obj_reader_t::read(std::istream& in, progress_t* progress) {
  in.clear();
  in.seekg(0, std::ios::beg);
  text_input_t text(in);
  const double input_size = static_cast<double>(text.size());
  if (text.converted_from_utf16()) warn(file_name_ + ": read as UTF-16 text");

  clear_scene(scene_);

  // Faces go straight into the tree: whatever ends the reading, the faces
  // read so far are there.
  line_source_t source(text, block_size_ != 0 ? block_size_ : line_source_t::default_block_size);
  // The end of the input is noticed only when a read runs into it: after a
  // final LF one more pass runs, with its position check, over an empty line.
  // A report at the first line to start at or past each multiple of 1000
  // bytes: a line that starts exactly there reports as it always did, and
  // the bar (and a cancel request) never waits for a lucky line length.
  std::uint64_t next_report = 0;
  while (!source.at_end()) {
    const std::uint64_t position = source.position();
    if (position >= next_report) {
      report_progress(progress, input_size > 0 ? static_cast<double>(position) * 100.0 / input_size : 0.0,
                      parsing_message);
      next_report = (position / 1000 + 1) * 1000;
    }
    std::string_view line;
    try {
      line = source.read_logical_line();
    } catch (const line_too_long_t& error) {
      throw parse_error_t(error.what(), error.line());
    }
    if (line.empty()) continue;
    line_cursor_t cursor(line, line.data() + line.size() + line_source_t::padding);
    // Only the first character decides, exactly and case-sensitively, and
    // nothing is skipped before it: an indented or upper-case statement is
    // ignored, while any line starting with 's' is a smoothing-group line.
    switch (line.front()) {
      case 'v': read_vertex_data(cursor, line.size(), source.line_number()); break;
      case 'f': read_face(cursor); break;
      case 'l': read_line(cursor); break;
      case 'g': read_group(cursor); break;
      case 'o': read_object(cursor); break;
      case 's': read_smoothing_group(cursor); break;
      case 'u': read_material_choice(cursor); break;
      case 'm': read_material_library(cursor, source.line_number()); break;
      default: break;
    }
  }
  leave_chunk();
  objects_.shrink_to_fit();
  obj_read_t result{libraries_opened_, has_obj_data(), std::move(libraries_)};
  report_file_warnings(result.has_obj_data);
  return result;
}

void obj_reader_t::report_file_warnings(bool has_obj_data) {
  if (warnings_ == nullptr) return;
  unreadable_numbers_.report(*warnings_, file_name_, "\"v\", \"vt\" or \"vn\"", "the value is read as 0");
  if (!has_obj_data && warn_of_no_obj_data_)
    warn(file_name_ +
         ": nothing was read: the file has no vertex data, face, line, group, object or material library (is it an "
         "OBJ file?)");
}

// Faces and lines lie in objects, and so do the groups and chunks that "g",
// "usemtl" and "s" lines make: an object stands for them all.
bool obj_reader_t::has_obj_data() const noexcept {
  return !vertices_.empty() || !texcoords_.empty() || !normals_.empty() || !objects_.empty() || libraries_opened_ != 0;
}

// "v", "vn", "vt". A coordinate that cannot be read is 0, and the element is
// appended all the same, since later indices count one element per line; the
// file's warning counts such lines. Extra values (w, vertex colours, a third
// texture coordinate) are ignored, and so is any other second character ("vp").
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
    default: return;
  }
  if (cursor.failed()) [[unlikely]]
    unreadable_numbers_.note(line_number);
}

// The corners of an "f" or "l" line, from the cursor on: v, v/t, v//n or
// v/t/n, any number of them, until the first index that cannot be read.
// After a slash, a character other than '/' or a space starts an index read
// that skips whitespace (so "1/\t2" takes 2 as the texture index); a slash
// after which no index can be read adds nothing. After each corner one
// character is taken unseen, normally its blank. Each index goes to `out` as
// written: out.vertex(i), out.texcoord(i), out.normal(i). Always inlined, so
// that a face pays nothing for sharing it.
template <class Out>
[[gnu::always_inline]] inline void read_corners(line_cursor_t& cursor, Out& out) {
  std::int32_t index = 0;
  while (cursor.read_int(index)) {
    out.vertex(index);
    if (cursor.peek() == '/') {
      cursor.consume();
      int next = cursor.peek();
      if (next != '/' && next != ' ' && cursor.read_int(index)) out.texcoord(index);
      if (cursor.peek() == '/') {
        cursor.consume();
        next = cursor.peek();
        if (next != '/' && next != ' ' && cursor.read_int(index)) out.normal(index);
      }
    }
    cursor.consume();
  }
}

// "f": corners as read_corners reads them, so the face ends at the first
// index that cannot be read; it is appended with what it holds, even with no
// corner at all.
void obj_reader_t::read_face(line_cursor_t cursor) {
  cursor.consume();
  current_chunk();
  // Every index takes at least one character and one separator, so half the
  // line bounds the entries of each kind; the window is written without checks.
  struct face_corners_t {
    object_list_t::append_window_t window;
    std::size_t vertex_count, texcoord_count, normal_count;
    void vertex(std::int32_t index) noexcept { *window.vertex++ = resolve_index(index, vertex_count); }
    void texcoord(std::int32_t index) noexcept { *window.texcoord++ = resolve_index(index, texcoord_count); }
    void normal(std::int32_t index) noexcept { *window.normal++ = resolve_index(index, normal_count); }
  } out{objects_.open_face(cursor.rest().size() / 2 + 1), vertices_.size(), texcoords_.size(), normals_.size()};
  read_corners(cursor, out);
  objects_.close_face(out.window);
}

// "l" and a blank: a polyline, its corners read as a face's are. Corners
// may carry texture indices (three.js's verify.obj writes "l -8/-2 -7/-1")
// or normal indices; both are read and dropped, since a line has neither.
// A line of fewer than two vertices is no edge and adds nothing, not even
// the insertion point. Any other second character ("lod 1") and a lone "l"
// are ignored.
void obj_reader_t::read_line(line_cursor_t cursor) {
  cursor.consume();
  const int second = cursor.peek();
  if (second != ' ' && second != '\t') return;
  struct line_corners_t {
    std::int32_t* vertex_out;
    std::size_t vertex_count;
    void vertex(std::int32_t index) noexcept { *vertex_out++ = resolve_index(index, vertex_count); }
    void texcoord(std::int32_t) noexcept {}
    void normal(std::int32_t) noexcept {}
  };
  std::int32_t* const first = objects_.open_line(cursor.rest().size() / 2 + 1);  // bounded as a face's corners
  line_corners_t out{first, vertices_.size()};
  read_corners(cursor, out);
  if (out.vertex_out - first < 2) return;
  current_chunk();
  objects_.close_line(out.vertex_out);
}

// "g NAME": a new group for every line, never merged by name. The name is
// the rest of the line without its outer blanks, blanks inside kept ("g front
// cube" names "front cube"), as exporters write a name with spaces unescaped;
// one character after the 'g' is taken unseen, whatever it is ("gfoo" names
// "oo"). Without a name the group is "default_group". Its first chunk, made
// by the next face, takes the material in force.
void obj_reader_t::read_group(line_cursor_t cursor) {
  cursor.consume();
  cursor.consume();
  const std::string_view name = trim_blanks(cursor.rest());
  leave_chunk();
  objects_.add_group(name.empty() ? "default_group" : name);
}

// "o NAME": a new object for every line, named as a group is ("o cube 1" and
// "o cube 2" are two names); without a name "default_object".
void obj_reader_t::read_object(line_cursor_t cursor) {
  cursor.consume();
  cursor.consume();
  const std::string_view name = trim_blanks(cursor.rest());
  leave_chunk();
  objects_.add_object(name.empty() ? "default_object" : name);
}

// "usemtl NAME". An empty current chunk takes the new name; one holding faces
// is followed by a new chunk. The name is the rest of the line without its
// outer blanks ("usemtl Wood Oak" names "Wood Oak"); without one the material
// in force stays.
void obj_reader_t::read_material_choice(line_cursor_t cursor) {
  if (cursor.read_token() != "usemtl") return;
  current_chunk();
  cursor.consume();
  if (current_chunk_has_faces_or_lines()) objects_.add_chunk("null_material", current_smoothing_group_);
  const std::string_view name = trim_blanks(cursor.rest());
  if (!name.empty()) current_material_ = objects_.keep_material_name(name);
  objects_.set_last_chunk_material(current_material_);
}

// "s N" or "s off". Any statement that starts with 's' lands here (surfaces,
// shadow objects): it keeps the smoothing group when no number follows, but
// still starts a new chunk after faces. 0 stays 0; only a value starting with
// 'o' turns smoothing off, and a minus wraps as strtoul does ("-1" is -1).
void obj_reader_t::read_smoothing_group(line_cursor_t cursor) {
  cursor.consume();
  current_chunk();
  cursor.consume();
  if (current_chunk_has_faces_or_lines()) objects_.add_chunk(current_material_, -1);
  std::uint32_t value = 0;
  if (cursor.peek() == 'o') {
    current_smoothing_group_ = -1;
  } else if (cursor.read_uint(value)) {
    current_smoothing_group_ = static_cast<std::int32_t>(value);
  }
  objects_.set_last_chunk_smoothing_group(current_smoothing_group_);
}

// "mtllib NAME...": every library of the line. Words are separated by blanks,
// but a backslash before a blank makes the blank part of the word. Names may
// hold blanks unescaped too ("mtllib box mtllib red.mtl" names one file), so
// words are gathered into a name until it names a library that can be found,
// or its last word ends in ".mtl", or the line ends. A name that cannot be
// found is a warning; the rest of the file reads on.
void obj_reader_t::read_material_library(line_cursor_t cursor, std::uint64_t line_number) {
  if (cursor.read_token() != "mtllib") return;
  cursor.consume();
  const std::string_view rest = trim_blanks(cursor.rest());
  std::string name;
  std::size_t pos = 0;
  while (pos < rest.size()) {
    const std::size_t blanks_start = pos;
    while (pos < rest.size() && is_blank(rest[pos])) ++pos;
    if (!name.empty()) name.append(rest.substr(blanks_start, pos - blanks_start));
    const std::size_t word_start = name.size();
    while (pos < rest.size() && !is_blank(rest[pos])) {
      const bool escaped_blank = rest[pos] == '\\' && pos + 1 < rest.size() && is_blank(rest[pos + 1]);
      if (escaped_blank) ++pos;
      name.push_back(rest[pos++]);
    }
    // No path is longer than that: past it, only the end of the name counts.
    constexpr std::size_t longest_path = 4096;
    const std::shared_ptr<const found_file_t> found =
        name.size() <= longest_path ? finder_.find(name, library_folders_) : nullptr;
    const std::string_view word = std::string_view(name).substr(word_start);
    const bool ends_in_mtl = word.size() >= 4 && (word[word.size() - 4] == '.') &&
                             (word[word.size() - 3] | 0x20) == 'm' && (word[word.size() - 2] | 0x20) == 't' &&
                             (word[word.size() - 1] | 0x20) == 'l';
    if (found || ends_in_mtl || pos >= rest.size()) {
      read_library(name, found, line_number);
      name.clear();
    }
  }
}

void obj_reader_t::read_library(const std::string& name, const std::shared_ptr<const found_file_t>& found,
                                std::uint64_t line_number) {
  const std::string at = file_name_ + ":" + std::to_string(line_number) + ": the material library '" + name + "'";
  if (!found) {
    // Why, when something of the name is there: a folder, a pipe, a file
    // that may not be read.
    const std::string& passed_over = finder_.passed_over();
    warn(at +
         (finder_.refused_outside()  ? " lies outside the folder that the conversion is confined to read from"
          : !passed_over.empty() ? " cannot be opened: " + passed_over
                                 : std::string(" cannot be opened")) +
         "; faces that use its materials will be white");
    return;
  }
  // Read from the file that the finder opened and checked.
  found_file_buffer_t buffer(found);
  std::istream library(&buffer);
  const std::size_t first_new = materials_.size();
  read_mtl(library, materials_, warnings_, found->path());
  if (buffer.read_error() != 0)
    warn(found->path() + ": cannot be read to its end (" + system_reason(buffer.read_error()) +
         "); its materials read before that are kept");
  ++libraries_opened_;
  libraries_.push_back({found->path(), found->identity()});
  const std::string library_dir = folder_of(found->path());
  for (std::size_t i = first_new; i < materials_.size(); ++i) materials_[i].library_dir = library_dir;
}

}  // namespace

std::uint64_t line_of_vertex(std::istream& in, std::int64_t index) {
  in.clear();
  in.seekg(0, std::ios::beg);
  text_input_t text(in);
  line_source_t source(text);
  std::int64_t seen = 0;
  while (!source.at_end()) {
    const std::string_view line = source.read_logical_line();
    if (line.size() >= 2 && line[0] == 'v' && (line[1] == ' ' || line[1] == '\t') && ++seen == index)
      return source.line_number();
  }
  return 0;
}

std::vector<std::uint64_t> lines_of_faces(std::istream& in, std::span<const std::uint64_t> faces) {
  std::vector<std::uint64_t> lines(faces.size(), 0);
  if (faces.empty()) return lines;
  // The numbers in ascending order, to be met as the text goes by.
  std::vector<std::size_t> order(faces.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return faces[a] < faces[b]; });
  in.clear();
  in.seekg(0, std::ios::beg);
  text_input_t text(in);
  line_source_t source(text);
  std::uint64_t seen = 0;
  std::size_t next = 0;
  while (!source.at_end() && next < order.size()) {
    const std::string_view line = source.read_logical_line();
    // Every line that starts with 'f' is a face to the reader.
    if (line.empty() || line[0] != 'f') continue;
    for (; next < order.size() && faces[order[next]] == seen; ++next) lines[order[next]] = source.line_number();
    ++seen;
  }
  return lines;
}

obj_read_t read_obj(std::istream& in, scene_t& scene, progress_t* progress, const obj_source_t& source) {
  obj_reader_t reader(scene, source);
  return reader.read(in, progress);
}

}  // namespace objlib

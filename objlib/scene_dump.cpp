/*
 * Turns a scene held in memory into text for inspection, as a line of counts or as one JSON
 * document. Both ways walk the same tree, from objects through groups and chunks to faces and
 * lines, and change nothing in it. The JSON path sends each piece through a buffering writer,
 * which hands full blocks to the stdio stream and remembers whether a write came up short. String
 * escaping is a separate function that appends to a std::string, so it works on the writer's
 * buffer as well as on a caller's own text.
 */
#include "objlib/scene_dump.hpp"

#include "objlib/text_input.hpp"

#include <charconv>
#include <cstring>

namespace objlib {

scene_counts_t count_scene(const scene_t& scene) {
  // The binding has to name every member of scene_t in declaration order, so adding a member there
  // stops this function and write_scene_json from compiling until both are looked at.
  const auto& [vertices, normals, texcoords, objects, materials] = scene;
  scene_counts_t counts;
  counts.vertices = vertices.size();
  counts.normals = normals.size();
  counts.texcoords = texcoords.size();
  counts.objects = objects.size();
  counts.materials = materials.size();
  for (const object_t& object : objects) {
    counts.groups += object.groups.size();
    for (const group_t& group : object.groups) {
      counts.chunks += group.chunks.size();
      for (const chunk_t& chunk : group.chunks) {
        counts.faces += chunk.faces.size();
        // The span's length is the end offset of the chunk's last face, so no loop over faces is
        // needed: a triangle and then a quad end at 3 and 7, giving 7 corners.
        counts.corners += chunk.faces.all_vertex_indices().size();
        counts.lines += chunk.lines.size();
      }
    }
  }
  return counts;
}

std::string format_counts(const scene_counts_t& counts) {
  std::string text;
  const auto field = [&text](const char* name, std::size_t value) {
    if (!text.empty()) text.push_back(' ');
    text += name;
    text.push_back('=');
    text += std::to_string(value);
  };
  field("vertices", counts.vertices);
  field("normals", counts.normals);
  field("texcoords", counts.texcoords);
  field("objects", counts.objects);
  field("groups", counts.groups);
  field("chunks", counts.chunks);
  field("faces", counts.faces);
  field("corners", counts.corners);
  field("materials", counts.materials);
  if (counts.lines != 0) field("lines", counts.lines);
  return text;
}

namespace {

// Gathers output in memory so that the many tiny pieces of a document don't each cost an fwrite.
// The stream stays the caller's: it is neither closed nor passed to fflush here.
class json_writer_t {
 public:
  explicit json_writer_t(std::FILE* out) : out_(out) { buffer_.reserve(capacity); }
  // A failure in this last flush can't be reported, so a caller who needs the result calls flush()
  // first; the buffer is then empty and this does nothing.
  ~json_writer_t() { flush(); }
  json_writer_t(const json_writer_t&) = delete;
  json_writer_t& operator=(const json_writer_t&) = delete;

  void raw(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= capacity) flush();
  }
  void number(float value) {
    // The shortest round-trip form of a float fits easily in 32 characters, and the longest 64-bit
    // integer takes 20 of the 24 below, so the error code isn't examined.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    raw(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
  }
  void number(std::int64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    raw(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
  }
  void string(std::string_view text) {
    append_json_string(buffer_, text);
    if (buffer_.size() >= capacity) flush();
  }
  template <class List>
  void indices(const List& list) {
    raw("[");
    bool first = true;
    for (const std::int32_t index : list) {
      if (!first) raw(",");
      first = false;
      // The braces pick the integer overload: a plain std::int32_t converts equally well to float
      // and to std::int64_t, and the call would be ambiguous.
      number(std::int64_t{index});
    }
    raw("]");
  }
  bool flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) ok_ = false;
    // Cleared even after a short write, so the buffer can't keep growing on a failing stream. ok_
    // is never set back to true, so one failure shows in every later result.
    buffer_.clear();
    return ok_;
  }

 private:
  // A threshold rather than a limit: text is appended first and the size checked afterwards, so
  // one long string can take the buffer past it.
  static constexpr std::size_t capacity = 1 << 16;
  std::FILE* out_;
  std::string buffer_;
  bool ok_ = true;
};

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p != end) {
    const unsigned char c = *p;
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      ++p;
      continue;
    }
    // Zero sends the byte to the escape branch. Control characters and 0x7F are forced there
    // although they are valid UTF-8.
    const std::size_t length = c < 0x20 || c == 0x7F ? 0 : utf8_sequence_length(p, end);
    if (length == 0) {
      // A control character, or a byte outside any valid UTF-8 sequence.
      const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      out.append(escape, sizeof escape);
      ++p;
    } else {
      out.append(reinterpret_cast<const char*>(p), length);
      p += length;
    }
  }
  out.push_back('"');
}

bool write_scene_json(std::FILE* out, const scene_t& scene) {
  const auto& [vertices, normals, texcoords, objects, materials] = scene;
  json_writer_t json(out);
  const auto vec3_list = [&json](const vec3_list_t& list) {
    json.raw("[");
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The separator comes before each element, so no comma trails the last one and an empty list
      // is written as [].
      json.raw(i == 0 ? "\n[" : ",\n[");
      json.number(list[i].x);
      json.raw(",");
      json.number(list[i].y);
      json.raw(",");
      json.number(list[i].z);
      json.raw("]");
    }
    json.raw("]");
  };
  json.raw("{\"vertices\":");
  vec3_list(vertices);
  json.raw(",\n\"normals\":");
  vec3_list(normals);
  json.raw(",\n\"texcoords\":[");
  for (std::size_t i = 0; i < texcoords.size(); ++i) {
    json.raw(i == 0 ? "\n[" : ",\n[");
    json.number(texcoords[i].u);
    json.raw(",");
    json.number(texcoords[i].v);
    json.raw("]");
  }
  json.raw("],\n\"materials\":[");
  for (std::size_t i = 0; i < materials.size(); ++i) {
    const material_t& material = materials[i];
    json.raw(i == 0 ? "\n{\"name\":" : ",\n{\"name\":");
    json.string(material.name);
    json.raw(",\"diffuse\":[");
    json.number(material.diffuse[0]);
    json.raw(",");
    json.number(material.diffuse[1]);
    json.raw(",");
    json.number(material.diffuse[2]);
    json.raw("],\"texture_path\":");
    json.string(material.texture_path);
    json.raw(",\"dissolve\":");
    json.number(material.dissolve);
    json.raw("}");
  }
  json.raw("],\n\"objects\":[");
  for (std::size_t o = 0; o < objects.size(); ++o) {
    json.raw(o == 0 ? "\n{\"name\":" : ",\n{\"name\":");
    json.string(objects[o].name);
    json.raw(",\"groups\":[");
    const auto& groups = objects[o].groups;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      json.raw(g == 0 ? "\n{\"name\":" : ",\n{\"name\":");
      json.string(groups[g].name);
      json.raw(",\"chunks\":[");
      const auto& chunks = groups[g].chunks;
      for (std::size_t c = 0; c < chunks.size(); ++c) {
        json.raw(c == 0 ? "\n{\"material\":" : ",\n{\"material\":");
        json.string(chunks[c].material);
        json.raw(",\"smoothing_group\":");
        json.number(std::int64_t{chunks[c].smoothing_group});
        json.raw(",\"faces\":[");
        bool first = true;
        for (const face_t face : chunks[c].faces) {
          json.raw(first ? "\n{\"v\":" : ",\n{\"v\":");
          first = false;
          json.indices(face.vertex_indices);
          // Texture coordinates come before normals, the order of an OBJ corner (v/vt/vn),
          // although face_t holds them the other way round.
          json.raw(",\"vt\":");
          json.indices(face.texcoord_indices);
          json.raw(",\"vn\":");
          json.indices(face.normal_indices);
          json.raw("}");
        }
        json.raw("]");
        if (!chunks[c].lines.empty()) {
          json.raw(",\"lines\":[");
          // Reset because the loop over faces leaves it false once it has written one.
          first = true;
          for (const std::span<const std::int32_t> line : chunks[c].lines) {
            json.raw(first ? "\n" : ",\n");
            first = false;
            json.indices(line);
          }
          json.raw("]");
        }
        json.raw("}");
      }
      json.raw("]}");
    }
    json.raw("]}");
  }
  json.raw("]}\n");
  // Writes what is still buffered and reports on every write since the start, not just this one.
  return json.flush();
}

}  // namespace objlib

// The glTF saver: the container around the plan's document and buffer.
// Neither the buffer nor the JSON is built in memory: a first walk over the
// faces sizes every primitive, the JSON is written from those sizes (for GLB,
// once to count its length and once to the file), and further walks stream
// the vertices and indices straight to the file. The walks must agree
// exactly, so each one runs the same numbering code (gltf_walk.hpp).

#include <cstdint>
#include <limits>
#include <string_view>

#include "sketchup/gltf_plan.hpp"
#include "sketchup/json_text.hpp"
#include "sketchup/savers.hpp"

namespace sketchup {

namespace {

using namespace gltf;

void put_u32(byte_sink& out, std::uint32_t value) {
  const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  out.write(bytes, 4);
}

}  // namespace

void write_gltf(const save_input& input, byte_sink& out, bool binary, save_progress& progress) {
  const gltf_plan plan(input, progress);
  if (!binary) {
    // The buffer goes inside the text, as a data URI streamed through base64.
    progress.start_writing(static_cast<std::uint64_t>(plan.buffer_size()) / 3 * 4);
    json_text text(out);
    plan.write_document(text, [&](json_text& in_buffer) {
      in_buffer.raw(",\"uri\":\"data:application/octet-stream;base64,");
      in_buffer.flush();
      base64_sink encoded(out);
      plan.write_buffer(encoded, progress);
      encoded.finish();
      in_buffer.raw("\"");
    });
    text.flush();
    return;
  }
  const auto no_uri = [](json_text&) {};
  counting_sink counter;
  {
    json_text text(counter);
    plan.write_document(text, no_uri);
    text.flush();
  }
  const std::size_t json_size = padded4(counter.bytes());
  const std::size_t bin_chunk = plan.buffer_size() > 0 ? 8 + plan.buffer_size() : 0;
  const std::size_t total = 12 + 8 + json_size + bin_chunk;
  if (total > std::numeric_limits<std::uint32_t>::max()) throw too_large_for_format("GLB files end at 4 GiB");
  progress.start_writing(total);
  put_u32(out, 0x46546C67);  // "glTF"
  put_u32(out, 2);
  put_u32(out, static_cast<std::uint32_t>(total));
  put_u32(out, static_cast<std::uint32_t>(json_size));
  put_u32(out, 0x4E4F534A);  // "JSON"
  json_text text(out);
  plan.write_document(text, no_uri);
  text.raw(std::string_view("   ", json_size - counter.bytes()));
  text.flush();
  if (bin_chunk > 0) {
    put_u32(out, static_cast<std::uint32_t>(plan.buffer_size()));
    put_u32(out, 0x004E4942);  // "BIN\0"
    plan.write_buffer(out, progress);
  }
}

}  // namespace sketchup

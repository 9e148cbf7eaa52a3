// The glTF saver: the container around the plan's document and buffer.
// Neither the buffer nor the JSON is built in memory: a first walk over the
// faces sizes every primitive, the JSON is written from those sizes (for GLB
// after a header whose lengths are filled in at the end), and further walks
// stream the vertices and indices straight to the file. The walks must agree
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

void write_gltf(const save_input& input, rewritable_sink& out, bool binary, save_progress& progress) {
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
  // The header and the JSON chunk's length are known only once the JSON is
  // written: placeholders first, the values written over them at the end.
  // A file that would pass 4 GiB is given up as soon as that is certain.
  const std::size_t bin_chunk = plan.buffer_size() > 0 ? 8 + plan.buffer_size() : 0;
  constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max();
  const auto too_large = [] { return too_large_for_format("GLB files end at 4 GiB"); };
  if (bin_chunk > limit - 20) throw too_large();
  progress.start_writing(20 + plan.document_size_estimate() + bin_chunk);
  put_u32(out, 0x46546C67);  // "glTF"
  put_u32(out, 2);
  put_u32(out, 0);  // the total length
  put_u32(out, 0);  // the JSON's length
  put_u32(out, 0x4E4F534A);  // "JSON"
  counting_sink_to json_bytes(out);
  {
    json_text text(json_bytes);
    plan.write_document(text, [](json_text&) {});
    text.raw(std::string_view("   ", padded4(json_bytes.bytes() + text.pending()) - json_bytes.bytes() - text.pending()));
    text.flush();
  }
  const std::size_t json_size = json_bytes.bytes();
  if (json_size > limit - 20 - bin_chunk) throw too_large();
  if (bin_chunk > 0) {
    put_u32(out, static_cast<std::uint32_t>(plan.buffer_size()));
    put_u32(out, 0x004E4942);  // "BIN\0"
    plan.write_buffer(out, progress);
  }
  const std::uint32_t lengths[2] = {static_cast<std::uint32_t>(20 + json_size + bin_chunk),
                                    static_cast<std::uint32_t>(json_size)};
  unsigned char bytes[8];
  for (int k = 0; k < 2; ++k)
    for (int b = 0; b < 4; ++b) bytes[4 * k + b] = static_cast<unsigned char>(lengths[k] >> (8 * b));
  out.write_at(8, bytes, sizeof bytes);
}

}  // namespace sketchup

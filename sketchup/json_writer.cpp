// The .json saver: streams the model as text, one material or face a line.

#include <algorithm>
#include <string>

#include "sketchup/edges.hpp"

#include "sketchup/json_text.hpp"
#include "sketchup/savers.hpp"

namespace sketchup {

namespace {

// The object is closed in two places: without an image "null}" ends the material at once, and with
// one the last "}}" ends the texture and then the material. A new member has to come before the
// texture or be written on both paths.
void write_material(json_text& out, const material& m) {
  out.raw("{\"name\":").string(m.name).raw(",\"color\":[");
  out.count(m.color.red).raw(",").count(m.color.green).raw(",").count(m.color.blue).raw(",").count(m.color.alpha);
  out.raw("],\"opacity\":").number(m.opacity).raw(",\"use_opacity\":").raw(m.use_opacity ? "true" : "false");
  out.raw(",\"texture\":");
  if (m.image == nullptr) {
    out.raw("null}");
    return;
  }
  const texture& t = *m.image;
  if (t.from_file) {
    out.raw("{\"source\":\"file\",\"path\":").string(t.path);
  } else {
    out.raw("{\"source\":\"pixels\"");
  }
  out.raw(",\"width\":").count(t.width).raw(",\"height\":").count(t.height);
  if (!t.from_file) out.raw(",\"bits_per_pixel\":").count(t.bits_per_pixel);
  out.raw("}}");
}

// Material refs count from 1, with 0 for none, so ref 3 is written as 2 and ref 0 as null. Uv refs
// use 0 the same way, and uv_record must not be called with it, since it reads from word ref - 1.
void write_side(json_text& out, const face_block& block, const face_sides_t& sides, side_t side) {
  out.raw("{\"material\":");
  if (sides.material[side] == 0) {
    out.raw("null");
  } else {
    out.count(sides.material[side] - 1);
  }
  uv_pairs_t pairs;
  if (sides.uv[side] != 0) pairs = block.uv_record(sides.uv[side]);
  out.raw(",\"uv\":").open('[');
  for (std::uint32_t k = 0; k < pairs.count; ++k)
    out.item().raw("[").number(pairs.uv[k][0]).raw(",").number(pairs.uv[k][1]).raw("]");
  out.close(']').raw(",\"uv_corners\":").open('[');
  // Entry k here is the corner that pair k of "uv" belongs to, so both loops must run over the
  // same pairs in the same order.
  for (std::uint32_t k = 0; k < pairs.count; ++k) out.item().count(pairs.corners[k]);
  out.close(']').raw("}");
}

void write_point(json_text& out, const su_point3d_t& p) {
  out.raw("[").number(p.x).raw(",").number(p.y).raw(",").number(p.z).raw("]");
}

void write_loop(json_text& out, std::span<const index_t> loop, std::span<const su_point3d_t> points) {
  out.open('[');
  for (index_t corner : loop) write_point(out.item(), points[corner]);
  out.close(']');
}

void write_face(json_text& out, const fill_part& part, std::size_t f) {
  const face_block& block = *part.block;
  const std::span<const su_point3d_t> points = part.points();
  out.raw("{\"vertices\":");
  write_loop(out, block.face(f), points);
  // The member is left out for a face without holes, so a reader has to take its absence as none.
  if (const face_block::hole_range holes = block.holes_of(f); !holes.empty()) {
    out.raw(",\"holes\":").open('[');
    for (std::size_t h = holes.first; h < holes.last; ++h) write_loop(out.item(), block.hole(h), points);
    out.close(']');
  }
  const face_sides_t sides = block.sides(f);
  out.raw(",\"front\":");
  write_side(out, block, sides, front_side);
  out.raw(",\"back\":");
  write_side(out, block, sides, back_side);
  out.raw("}");
}

// Each group is written in full, by recursion, before the faces of the entities that hold it. One
// edge graph serves the whole tree: a level analyses its own contents only after its groups are
// done, and reads the loose lines at once, before a later call analyses other contents.
void write_entities(json_text& out, const entities& contents, std::size_t depth, save_progress& progress,
                    edge_graph& edges) {
  out.raw("{\"groups\":").open('[');
  for (const auto& child : contents.groups) {
    out.item().line(depth + 1).raw("{\"name\":").string(child->name).raw(",\"entities\":");
    write_entities(out, child->contents, depth + 1, progress, edges);
    out.raw("}");
  }
  out.close(']').raw(",\"faces\":").open('[');
  for (const fill_part& part : contents.parts) {
    for (std::size_t i = 0; i < part.face_count(); ++i) {
      progress.faces(1);
      out.item().line(depth + 1);
      write_face(out, part, part.face_at(i));
    }
  }
  out.close(']');
  // Edges are analysed only where some part was given any. Without them, or when none is loose,
  // there is no "lines" member at all.
  if (std::any_of(contents.parts.begin(), contents.parts.end(), [](const fill_part& p) { return p.edges_given > 0; })) {
    edges.analyse(contents, false);
    if (!edges.loose().empty()) {
      out.raw(",\"lines\":").open('[');
      for (const loose_line& line : edges.loose()) {
        const std::span<const su_point3d_t> points = contents.parts[line.part].points();
        out.item().line(depth + 1).raw("[");
        write_point(out, points[line.ends[0]]);
        out.raw(",");
        write_point(out, points[line.ends[1]]);
        out.raw("]");
      }
      out.close(']');
    }
  }
  out.raw("}");
}

// Adds to the sums it is given and never resets them, so the caller starts them at zero and one
// call on the root covers every nested group.
void add_totals(const entities& contents, edge_totals& edges, skipped_faces_t& skipped) {
  const edge_totals& own = count_edges(contents);
  edges.edges += own.edges;
  edges.soft += own.soft;
  edges.smooth += own.smooth;
  if (contents.skipped != nullptr) skipped += *contents.skipped;
  for (const auto& child : contents.groups) add_totals(child->contents, edges, skipped);
}

}  // namespace

void write_json(const save_input& input, byte_sink& sink, save_progress& progress) {
  progress.start_writing(0);
  json_text out(sink);
  out.raw("{\"materials\":").open('[');
  for (const auto& m : input.materials) {
    out.item().line(1);
    write_material(out, *m);
  }
  out.close(']').raw(",").line(0).raw("\"entities\":");
  edge_graph graph;
  write_entities(out, input.root.contents, 0, progress, graph);
  edge_totals edges;
  skipped_faces_t skipped{};
  add_totals(input.root.contents, edges, skipped);
  out.raw(",").line(0).raw("\"edges\":").count(edges.edges);
  out.raw(",").line(0).raw("\"soft_edges\":").count(edges.soft);
  out.raw(",").line(0).raw("\"smooth_edges\":").count(edges.smooth);
  out.raw(",").line(0).raw("\"skipped_faces\":").open('{');
// Each reason's name serves both as the key and as the field of skipped, so renaming a reason also
// changes the text of the file.
#define SKETCHUP_WRITE(name, text) out.item().raw("\"" #name "\":").count(skipped.name);
  SU_SKIPPED_FACE_REASONS(SKETCHUP_WRITE)
#undef SKETCHUP_WRITE
  out.close('}').raw("}\n");
  // The destructor of json_text does not flush, so without this call the text still in its buffer,
  // which is all of a small model, would never reach the sink.
  out.flush();
}

}  // namespace sketchup

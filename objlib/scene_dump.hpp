#pragma once
// Writing the scene model as read, for inspection: a JSON document and a
// one-line summary of counts.

#include <cstdio>
#include <string>

#include "objlib/material.hpp"
#include "objlib/scene.hpp"

namespace objlib {

struct scene_counts_t {
  std::size_t vertices = 0, normals = 0, texcoords = 0, objects = 0, groups = 0, chunks = 0, faces = 0,
              corners = 0, materials = 0, lines = 0;
};

scene_counts_t count_scene(const scene_t& scene);

// "vertices=N normals=N texcoords=N objects=N groups=N chunks=N faces=N corners=N materials=N",
// and " lines=N" after it for a scene that has lines, so that the line of a
// file without them reads as it always did.
std::string format_counts(const scene_counts_t& counts);

// The scene as one JSON object: "vertices", "normals", "texcoords",
// "materials", "objects", in that order; a chunk is "material",
// "smoothing_group", "faces" and, only when it has lines, "lines" (each a
// list of vertex indices). Floats are the shortest text that
// reads back as the same float; strings keep valid UTF-8 as it is and escape
// control characters and every byte outside a valid sequence as \u00XX.
// Returns false when writing failed.
bool write_scene_json(std::FILE* out, const scene_t& scene);

// The JSON string form described above, quotes included, appended to `out`.
void append_json_string(std::string& out, std::string_view text);

}  // namespace objlib

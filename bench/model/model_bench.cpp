// Builds models through the model API and saves them as GLB and as COLLADA
// (.dae, in a second run of the same build), timing both and
// reporting peak memory; for comparison, reads the same geometry as OBJ text
// with the project's reader. Each case runs in a child process of its own, so
// that its peak memory (ru_maxrss from wait4) is its own.
//
//   model_bench [--triangles N] [--quads N] [--groups N] [--out DIR] [--no-obj] [--statistics]
//
// Triangles: a grid of N triangles without texture coordinates, one
// material, in one group. Quads: a grid of N quads, each corner with its
// (u, v) pair, one textured material. Groups: N groups of 20 triangles each,
// a geometry input per group, as an OBJ file of many small groups makes.
// Every face is made as the importer makes it: loop, vertex indices, add,
// front and back material, then one fill per group. --statistics also asks
// for SUModelGetStatistics after saving (its edge count is the cost), which
// then shows in the peak.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "objlib/file_io.hpp"
#include "objlib/obj_reader.hpp"
#include "sketchup/model_api.h"
#include "sketchup/model_stats.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

void check(su_result_t result, const char* what) {
  if (result != SU_RESULT_OK) {
    std::fprintf(stderr, "%s failed: %d\n", what, static_cast<int>(result));
    std::exit(3);
  }
}

struct grid {
  std::size_t columns = 0, rows = 0;  // cells
  bool triangles = true;
  std::size_t groups = 1;  // copies of the grid, side by side, one group each
  [[nodiscard]] std::size_t point(std::size_t column, std::size_t row) const { return row * (columns + 1) + column; }
  [[nodiscard]] std::size_t face_count() const { return groups * columns * rows * (triangles ? 2 : 1); }
  [[nodiscard]] std::size_t point_count() const { return (columns + 1) * (rows + 1); }
};

grid grid_for(std::size_t faces, bool triangles) {
  const std::size_t cells = triangles ? faces / 2 : faces;
  grid g;
  g.triangles = triangles;
  g.columns = static_cast<std::size_t>(std::sqrt(static_cast<double>(cells)));
  g.rows = cells / g.columns;
  return g;
}

// Calls face(corners, count) for each face of the grid, in order.
template <class Face>
void for_each_face(const grid& g, Face&& face) {
  for (std::size_t r = 0; r < g.rows; ++r) {
    for (std::size_t c = 0; c < g.columns; ++c) {
      const std::size_t a = g.point(c, r), b = g.point(c + 1, r), d = g.point(c, r + 1), e = g.point(c + 1, r + 1);
      if (g.triangles) {
        const std::size_t first[3] = {a, b, e}, second[3] = {a, e, d};
        face(first, 3);
        face(second, 3);
      } else {
        const std::size_t quad[4] = {a, b, e, d};
        face(quad, 4);
      }
    }
  }
}

// The vertex list of copy `copy` of the grid.
std::vector<su_point3d_t> grid_points(const grid& g, std::size_t copy) {
  std::vector<su_point3d_t> points(g.point_count());
  const double offset = static_cast<double>(copy * (g.columns + 1));
  for (std::size_t r = 0; r <= g.rows; ++r) {
    for (std::size_t c = 0; c <= g.columns; ++c) {
      // Heights vary for triangles; quads stay flat to stay planar.
      const double z = g.triangles ? 0.25 * static_cast<double>((c * 7 + r * 3) % 5) : 0.0;
      points[g.point(c, r)] = {offset + static_cast<double>(c), static_cast<double>(r), z};
    }
  }
  return points;
}

void build_group(const grid& g, std::size_t copy, su_entities_t top, su_material_t material,
                 std::vector<su_point3d_t>& points) {
  su_group_t group{};
  check(SUGroupCreate(&group), "SUGroupCreate");
  const std::string name = "group" + std::to_string(copy);
  check(SUGroupSetName(group, name.c_str()), "SUGroupSetName");
  check(SUEntitiesAddGroup(top, group), "SUEntitiesAddGroup");
  su_entities_t contents{};
  check(SUGroupGetEntities(group, &contents), "SUGroupGetEntities");
  su_geometry_input_t input{};
  check(SUGeometryInputCreate(&input), "SUGeometryInputCreate");
  check(SUGeometryInputSetVertices(input, points.size(), points.data()), "SUGeometryInputSetVertices");
  // The caller's copy goes once handed over, so that the peak is the model's.
  std::vector<su_point3d_t>().swap(points);
  const bool textured = !g.triangles;
  const double cell_uv = 1.0 / 16;
  for_each_face(g, [&](const std::size_t* corners, std::size_t count) {
    su_loop_input_t loop{};
    SULoopInputCreate(&loop);
    for (std::size_t k = 0; k < count; ++k) SULoopInputAddVertexIndex(loop, corners[k]);
    std::size_t face = 0;
    check(SUGeometryInputAddFace(input, &loop, &face), "SUGeometryInputAddFace");
    su_material_input_t side{};
    side.material = material;
    if (textured) {
      side.num_uv_coords = count;
      for (std::size_t k = 0; k < count; ++k) {
        const std::size_t column = corners[k] % (g.columns + 1), row = corners[k] / (g.columns + 1);
        side.uv_coords[k][0] = static_cast<double>(static_cast<float>(column * cell_uv));
        side.uv_coords[k][1] = static_cast<double>(static_cast<float>(row * cell_uv));
        side.vertex_indices[k] = corners[k];
      }
    }
    check(SUGeometryInputFaceSetFrontMaterial(input, face, &side), "SUGeometryInputFaceSetFrontMaterial");
    check(SUGeometryInputFaceSetBackMaterial(input, face, &side), "SUGeometryInputFaceSetBackMaterial");
  });
  check(SUEntitiesFill(contents, input, false), "SUEntitiesFill");
  // As a host must: the model keeps what the fill made, not the input.
  check(SUGeometryInputRelease(&input), "SUGeometryInputRelease");
}

void build_and_save(const grid& g, const std::string& path, bool with_statistics) {
  // The caller's vertex lists, made before the clock starts, as a reader
  // would have them.
  std::vector<std::vector<su_point3d_t>> points;
  for (std::size_t copy = 0; copy < g.groups; ++copy) points.push_back(grid_points(g, copy));
  const auto start = clock_type::now();
  SUInitialize();
  su_model_t model{};
  check(SUModelCreate(&model), "SUModelCreate");
  su_entities_t top{};
  check(SUModelGetEntities(model, &top), "SUModelGetEntities");
  su_material_t material{};
  check(SUMaterialCreate(&material), "SUMaterialCreate");
  check(SUMaterialSetName(material, "surface"), "SUMaterialSetName");
  if (!g.triangles) {
    unsigned char checker[8 * 8 * 3];
    for (int i = 0; i < 64; ++i) std::memset(checker + 3 * i, ((i / 8 + i % 8) % 2) * 255, 3);
    su_texture_t texture{};
    check(SUTextureCreateFromImageData(&texture, 8, 8, 24, checker), "SUTextureCreateFromImageData");
    check(SUMaterialSetTexture(material, texture), "SUMaterialSetTexture");
  }
  for (std::size_t copy = 0; copy < g.groups; ++copy) build_group(g, copy, top, material, points[copy]);
  const double built = seconds_since(start);
  const auto save_start = clock_type::now();
  check(SUModelSaveToFile(model, path.c_str()), "SUModelSaveToFile");
  const double saved = seconds_since(save_start);
  std::printf("  build %.2f s, save %.2f s", built, saved);
  if (with_statistics) {
    // What the command-line tool asks for after saving; counting edges is
    // the work here.
    const auto statistics_start = clock_type::now();
    su_model_statistics_t counts{};
    check(SUModelGetStatistics(model, &counts), "SUModelGetStatistics");
    std::printf(", statistics %.2f s (%zu edges)", seconds_since(statistics_start), counts.edges);
  }
  const auto end_start = clock_type::now();
  SUModelRelease(&model);
  SUTerminate();
  std::printf(", release %.2f s", seconds_since(end_start));
}

void write_obj(const grid& g, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::string text;
  char line[96];
  const auto put = [&](int size) {
    text.append(line, static_cast<std::size_t>(size));
    if (text.size() > (1 << 20)) {
      out << text;
      text.clear();
    }
  };
  for (std::size_t copy = 0; copy < g.groups; ++copy) {
    if (g.groups > 1) put(std::snprintf(line, sizeof line, "g group%zu\n", copy));
    for (const su_point3d_t& p : grid_points(g, copy)) {
      put(std::snprintf(line, sizeof line, "v %g %g %g\n", p.x, p.y, p.z));
      if (!g.triangles) put(std::snprintf(line, sizeof line, "vt %g %g\n", p.x / 16.0, p.y / 16.0));
    }
    const std::size_t base = copy * g.point_count() + 1;
    for_each_face(g, [&](const std::size_t* corners, std::size_t count) {
      text += 'f';
      for (std::size_t k = 0; k < count; ++k) {
        const std::size_t v = base + corners[k];
        put(g.triangles ? std::snprintf(line, sizeof line, " %zu", v) : std::snprintf(line, sizeof line, " %zu/%zu", v, v));
      }
      text += '\n';
    });
  }
  out << text;
}

void read_obj_file(const std::string& path) {
  const auto start = clock_type::now();
  std::ifstream file;
  if (!objlib::open_input_file(file, path)) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    std::exit(3);
  }
  objlib::scene_t scene;
  objlib::read_obj(file, scene, nullptr);
  std::printf("  read %.2f s", seconds_since(start));
}

// Runs `work` in a child process and prints its peak memory.
void run_case(const char* title, const std::function<void()>& work) {
  std::printf("%s:", title);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    work();
    std::fflush(stdout);
    std::_Exit(0);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("  FAILED\n");
    std::exit(1);
  }
  std::printf(", peak %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t triangles = 10'000'000, quads = 1'000'000, groups = 100'000;
  std::string out_dir = ".";
  bool with_obj = true, with_statistics = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--triangles" && i + 1 < argc) {
      triangles = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--quads" && i + 1 < argc) {
      quads = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--groups" && i + 1 < argc) {
      groups = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--out" && i + 1 < argc) {
      out_dir = argv[++i];
    } else if (arg == "--no-obj") {
      with_obj = false;
    } else if (arg == "--statistics") {
      with_statistics = true;
    } else {
      std::fprintf(stderr, "usage: model_bench [--triangles N] [--quads N] [--groups N] [--out DIR] [--no-obj] [--statistics]\n");
      return 2;
    }
  }
  struct scenario {
    std::string name;
    grid g;
  };
  std::vector<scenario> scenarios;
  if (triangles > 0) scenarios.push_back({"triangles", grid_for(triangles, true)});
  if (quads > 0) scenarios.push_back({"quads", grid_for(quads, false)});
  if (groups > 0) {
    grid small;
    small.columns = 5;
    small.rows = 2;
    small.groups = groups;
    scenarios.push_back({"triangles in " + std::to_string(groups) + " groups", small});
  }
  for (const scenario& s : scenarios) {
    // The same model saved as GLB and as COLLADA, one after the other.
    for (const char* format : {"GLB", "DAE"}) {
      const std::string path = out_dir + (format[0] == 'G' ? "/bench-model.glb" : "/bench-model.dae");
      const std::string title = std::to_string(s.g.face_count()) + " " + s.name + " to " + format;
      run_case(title.c_str(), [&] { build_and_save(s.g, path, with_statistics); });
      std::ifstream saved(path, std::ios::binary | std::ios::ate);
      std::printf("  %s %.0f MB\n", format, static_cast<double>(saved.tellg()) / 1e6);
      std::remove(path.c_str());
      std::filesystem::remove_all(out_dir + "/bench-model");  // the COLLADA file's images
    }
    if (with_obj) {
      const std::string obj = out_dir + "/bench-model.obj";
      write_obj(s.g, obj);
      std::ifstream text(obj, std::ios::binary | std::ios::ate);
      const std::string read_title =
          "  the same as OBJ (" + std::to_string(static_cast<long long>(static_cast<double>(text.tellg()) / 1e6)) +
          " MB), read";
      run_case(read_title.c_str(), [&] { read_obj_file(obj); });
      std::remove(obj.c_str());
    }
  }
  return 0;
}

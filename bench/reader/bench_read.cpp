// Reads one OBJ file with the project's reader or with tinyobjloader and
// prints one line: reader, MB, seconds, MB/s, peak resident MB, and a count
// that shows the file was read. Run once per process, so that the peak is
// this reader's alone.
//
//   bench_read orvane|tinyobj FILE.obj

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "objlib/file_io.hpp"
#include "objlib/obj_reader.hpp"

#ifdef ORVANE_HAVE_TINYOBJ
#include <tiny_obj_loader.h>
#endif

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_read orvane|tinyobj FILE.obj\n");
    return 2;
  }
  const std::string reader = argv[1], path = argv[2];
  const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  const auto start = std::chrono::steady_clock::now();
  std::size_t count = 0;
  if (reader == "orvane") {
    std::ifstream in;
    if (!objlib::open_input_file(in, path)) return 1;
    objlib::scene_t scene;
    objlib::read_obj(in, scene, nullptr, {path});
    for (const auto& object : scene.objects)
      for (const auto& group : object.groups)
        for (const auto& chunk : group.chunks) count += chunk.faces.size();
#ifdef ORVANE_HAVE_TINYOBJ
  } else if (reader == "tinyobj") {
    tinyobj::ObjReader obj;
    tinyobj::ObjReaderConfig config;
    config.triangulate = false;
    if (!obj.ParseFromFile(path, config)) return 1;
    for (const auto& shape : obj.GetShapes()) count += shape.mesh.num_face_vertices.size();
#endif
  } else {
    std::fprintf(stderr, "unknown reader %s\n", reader.c_str());
    return 2;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  std::printf("%-8s %9.1f MB %8.3f s %8.1f MB/s  peak %8.1f MB (%.2f x file)  faces %zu\n", reader.c_str(), megabytes,
              seconds, megabytes / seconds, peak_mb, peak_mb / megabytes, count);
  return 0;
}

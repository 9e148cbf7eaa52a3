// Writes large, realistic OBJ files for the benchmarks: a terrain-like
// surface split into objects, groups and material runs, with v/vt/vn,
// triangles and quads, and some objects written with relative indices; or
// the same kind of geometry as many small groups; or one large face, concave
// (a comb, teeth up from a base) or convex (a disc), for triangulation.
//
//   generate_obj surface SIZE_MB OUT.obj
//   generate_obj groups GROUP_COUNT OUT.obj [SIDE [bare]]
//       SIDE x SIDE quads a group, 2 unless given; `bare` writes positions
//       only, no vt/vn, as exported building models often are
//   generate_obj comb CORNERS OUT.obj
//   generate_obj disc CORNERS OUT.obj

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class writer_t {
 public:
  explicit writer_t(std::FILE* out) : out_(out) {}
  ~writer_t() { flush(); }
  void text(const char* s) { append(s, std::strlen(s)); }
  void number(double value) {
    char buffer[48];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6).ptr;
    append(buffer, static_cast<std::size_t>(end - buffer));
  }
  void integer(long long value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    append(buffer, static_cast<std::size_t>(end - buffer));
  }
  void ch(char c) { append(&c, 1); }
  unsigned long long written() const { return written_ + used_; }
  void flush() {
    std::fwrite(buffer_, 1, used_, out_);
    written_ += used_;
    used_ = 0;
  }

 private:
  void append(const char* s, std::size_t n) {
    if (used_ + n > sizeof buffer_) flush();
    std::memcpy(buffer_ + used_, s, n);
    used_ += n;
  }
  std::FILE* out_;
  char buffer_[1 << 16];
  std::size_t used_ = 0;
  unsigned long long written_ = 0;
};

enum class patch_faces { quads, triangles, mixed_rows };

// One patch of (nx+1) x (ny+1) vertices at the given origin: its v/vt/vn
// lines, then its faces: quads, pairs of triangles, or triangles in every
// other row. `base` is the number of vertices written before the patch. The
// height is f(x) + g(y), so that every quad is exactly planar, as a real
// model's faces are: each one is built, none left out as bent.
void write_patch(writer_t& out, int nx, int ny, double x0, double y0, long long base, bool relative,
                 patch_faces faces, bool positions_only = false) {
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i) {
      const double x = x0 + i * 0.5, y = y0 + j * 0.5;
      const double z = 1.5 * std::sin(x * 0.05) + 1.5 * std::cos(y * 0.07);
      out.text("v ");
      out.number(x);
      out.ch(' ');
      out.number(z);
      out.ch(' ');
      out.number(-y);
      if (positions_only) {
        out.ch('\n');
        continue;
      }
      out.text("\nvt ");
      out.number(static_cast<double>(i) / nx);
      out.ch(' ');
      out.number(static_cast<double>(j) / ny);
      out.text("\nvn ");
      // The surface (x, z, -y): its normal is (-dz/dx, 1, dz/dy).
      const double nxv = -0.075 * std::cos(x * 0.05), nzv = -0.105 * std::sin(y * 0.07);
      const double length = std::sqrt(nxv * nxv + 1 + nzv * nzv);
      out.number(nxv / length);
      out.ch(' ');
      out.number(1 / length);
      out.ch(' ');
      out.number(nzv / length);
      out.ch('\n');
    }
  }
  const long long count = static_cast<long long>(nx + 1) * (ny + 1);
  const auto corner = [&](int i, int j) {
    const long long local = static_cast<long long>(j) * (nx + 1) + i;
    const long long index = relative ? local - count : base + local + 1;
    out.ch(' ');
    out.integer(index);
    if (positions_only) return;
    out.ch('/');
    out.integer(index);
    out.ch('/');
    out.integer(index);
  };
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      if (faces == patch_faces::triangles || (faces == patch_faces::mixed_rows && j % 2 == 1)) {
        out.ch('f');
        corner(i, j);
        corner(i + 1, j);
        corner(i + 1, j + 1);
        out.text("\nf");
        corner(i, j);
        corner(i + 1, j + 1);
        corner(i, j + 1);
        out.ch('\n');
      } else {
        out.ch('f');
        corner(i, j);
        corner(i + 1, j);
        corner(i + 1, j + 1);
        corner(i, j + 1);
        out.ch('\n');
      }
    }
  }
}

void write_library(const std::string& obj_path, int materials) {
  std::string path = obj_path;
  const auto dot = path.rfind('.');
  path = (dot == std::string::npos ? path : path.substr(0, dot)) + ".mtl";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return;
  for (int m = 0; m < materials; ++m)
    std::fprintf(out, "newmtl mat_%d\nKa 0 0 0\nKd %.3f %.3f %.3f\nKs 0.5 0.5 0.5\nNs 10\nd %s\nillum 2\n\n", m,
                 0.2 + 0.7 * (m % 5) / 4.0, 0.3 + 0.6 * (m % 3) / 2.0, 0.9 - 0.1 * (m % 7), m % 4 == 3 ? "0.5" : "1");
  std::fclose(out);
}

std::string library_name(const std::string& obj_path) {
  std::string name = obj_path.substr(obj_path.rfind('/') == std::string::npos ? 0 : obj_path.rfind('/') + 1);
  const auto dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".mtl";
}

// One face of about `corners` corners in the plane z = 0, walked
// counter-clockwise: a comb (concave: every tooth's gap is a reflex corner)
// or a disc (convex).
void write_large_face(writer_t& out, bool comb, long long corners) {
  long long written = 0;
  const auto vertex = [&](double x, double y) {
    out.text("v ");
    out.number(x);
    out.ch(' ');
    out.number(y);
    out.text(" 0\n");
    ++written;
  };
  if (comb) {
    const long long teeth = std::max(1LL, (corners - 2) / 2);
    vertex(0, 0);
    vertex(2.0 * static_cast<double>(teeth), 0);
    for (long long tooth = teeth - 1; tooth >= 0; --tooth) {
      vertex(2.0 * static_cast<double>(tooth) + 2, 5);
      if (tooth != 0) vertex(2.0 * static_cast<double>(tooth) + 1, 1);
    }
    vertex(0, 5);
  } else {
    for (long long k = 0; k < corners; ++k) {
      const double angle = 6.283185307179586 * static_cast<double>(k) / static_cast<double>(corners);
      vertex(1000 * std::cos(angle), 1000 * std::sin(angle));
    }
  }
  out.ch('f');
  for (long long k = 1; k <= written; ++k) {
    out.ch(' ');
    out.integer(k);
  }
  out.ch('\n');
}

}  // namespace

int main(int argc, char** argv) {
  const bool groups_with_side = (argc == 5 || (argc == 6 && std::strcmp(argv[5], "bare") == 0)) &&
                                std::strcmp(argv[1], "groups") == 0 && std::atoi(argv[4]) > 0;
  const bool bare = argc == 6;
  const bool known =
      groups_with_side || (argc == 4 && (std::strcmp(argv[1], "surface") == 0 || std::strcmp(argv[1], "groups") == 0 ||
                                         std::strcmp(argv[1], "comb") == 0 || std::strcmp(argv[1], "disc") == 0));
  if (!known) {
    std::fprintf(stderr, "usage: generate_obj surface SIZE_MB OUT.obj | generate_obj groups COUNT OUT.obj [SIDE [bare]] | "
                         "generate_obj comb|disc CORNERS OUT.obj\n");
    return 2;
  }
  if (std::strcmp(argv[1], "comb") == 0 || std::strcmp(argv[1], "disc") == 0) {
    std::FILE* file = std::fopen(argv[3], "wb");
    if (file == nullptr) {
      std::perror(argv[3]);
      return 1;
    }
    {
      writer_t out(file);
      write_large_face(out, std::strcmp(argv[1], "comb") == 0, std::atoll(argv[2]));
    }
    return std::fclose(file) == 0 ? 0 : 1;
  }
  const bool groups_kind = std::strcmp(argv[1], "groups") == 0;
  const int side = groups_with_side ? std::atoi(argv[4]) : 2;
  const long long amount = std::atoll(argv[2]);
  const std::string path = argv[3];
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    return 1;
  }
  constexpr int material_count = 24;
  write_library(path, material_count);
  writer_t out(file);
  out.text("# generated benchmark model\nmtllib ");
  out.text(library_name(path).c_str());
  out.ch('\n');
  long long vertices = 0;
  if (groups_kind) {
    // COUNT small groups of SIDE x SIDE quads (2 unless given), 50 groups to
    // an object.
    for (long long g = 0; g < amount; ++g) {
      if (g % 50 == 0) {
        out.text("o part_");
        out.integer(g / 50);
        out.ch('\n');
      }
      out.text("g piece_");
      out.integer(g);
      out.text("\nusemtl mat_");
      out.integer(g % material_count);
      out.text("\ns ");
      out.integer(g % 3 == 0 ? 0 : 1);
      out.ch('\n');
      write_patch(out, side, side, static_cast<double>(g % 300) * 2.5, static_cast<double>(g / 300) * 2.5, vertices,
                  g % 7 == 0, patch_faces::quads, bare);
      vertices += static_cast<long long>(side + 1) * (side + 1);
    }
  } else {
    // Objects of 4 groups, each group 2 material runs of a 60 x 40 patch,
    // until the file reaches SIZE_MB.
    const unsigned long long target = static_cast<unsigned long long>(amount) << 20;
    long long patch = 0;
    for (long long object = 0; out.written() < target; ++object) {
      out.text("o terrain_");
      out.integer(object);
      out.ch('\n');
      for (int group = 0; group < 4 && out.written() < target; ++group) {
        out.text("g tile_");
        out.integer(object);
        out.ch('_');
        out.integer(group);
        out.ch('\n');
        for (int run = 0; run < 2; ++run, ++patch) {
          out.text("usemtl mat_");
          out.integer(patch % material_count);
          out.ch('\n');
          write_patch(out, 60, 40, static_cast<double>(patch % 40) * 30.0, static_cast<double>(patch / 40) * 20.0,
                      vertices, object % 10 == 9, object % 3 == 1 ? patch_faces::triangles : patch_faces::mixed_rows);
          vertices += 61 * 41;
        }
      }
    }
  }
  out.flush();
  if (std::fclose(file) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  return 0;
}

#pragma once
// What options a conversion used, read back from the model it wrote: two
// quads in one group, folded along the edge they share, show five of them;
// a triangle whose texture is found nowhere shows the sixth.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane::test_support {

// The first corner is (1, 2, 3); both quads are planar, so they are kept
// whole unless triangulated. They meet at 45 degrees in smoothing group 1,
// so that the edge between them is smooth only by the file's word.
inline const std::string probe_obj =
    "v 1 2 3\nv 4 2 3\nv 4 5 3\nv 1 5 3\nv 7 2 6\nv 7 5 6\ng box\ns 1\nf 1 2 3 4\nf 2 5 6 3\n";

// A triangle whose material's texture is found nowhere: it converts only
// when textures that cannot be read are skipped, with a warning (or when New
// material for each group leaves the file's materials unused).
inline const std::string texture_probe_obj =
    "mtllib texture_probe.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nusemtl brick\nf 1/1 2/1 3/1\n";
inline const std::string texture_probe_mtl = "newmtl brick\nKd 1 0 0\nmap_Kd missing.png\n";
// How the plug-in's failure for it starts, and how it ends: with the check
// box that gets round it.
inline const std::string texture_failure_start = "The texture 'missing.png' of material 'brick' cannot be used: ";
inline const std::string texture_failure_end =
    "; check \"Skip textures that cannot be read\" in the import options to import without it";
inline const std::string texture_warning_start =
    "warning: material 'brick' is made without its texture 'missing.png': ";

// The factor of each unit to inches, as the nearest float.
struct unit_scale_t {
  const char* name;
  float scale;
};
inline constexpr unit_scale_t unit_scales[] = {
    {"Millimeters", 0.03937007859349251f}, {"Centimeters", 0.3937007784843445f}, {"Meters", 39.370079040527344f},
    {"Kilometers", 39370.078125f},         {"Inches", 1.0f},                     {"Feet", 12.0f},
    {"Yards", 36.0f},                      {"Miles", 63360.0f},
};

struct observed_options_t {
  double scale = 0;                 // of the first corner's x
  bool flip_yz = false;             // (1, 2, 3) became (s, -3s, 2s)
  bool triangulated = false;        // each quad became two triangles
  bool material_per_group = false;  // the group got a material of its own
  // The model's "smooth_edges": the fold when smoothing, and the diagonal
  // of each triangulated quad, which is smooth whatever the option says.
  std::size_t smooth_edges = 0;
  bool operator==(const observed_options_t&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const observed_options_t& o) {
  return out << "{scale " << o.scale << (o.flip_yz ? ", flip YZ" : ", no flip") << (o.triangulated ? ", triangulated" : "")
             << (o.material_per_group ? ", material per group" : "") << ", " << o.smooth_edges << " smooth edges}";
}

// What a model written as .json from probe_obj shows.
inline observed_options_t observe_options(const std::filesystem::path& json_path) {
  std::ifstream in(json_path);
  const auto model = nlohmann::json::parse(in);
  const auto& group = model["entities"]["groups"][0]["entities"]["groups"][0];
  const auto& faces = group["entities"]["faces"];
  const auto& corner = faces[0]["vertices"][0];
  observed_options_t observed;
  observed.scale = corner[0].get<double>();
  observed.flip_yz = corner[1].get<double>() == -3 * observed.scale && corner[2].get<double>() == 2 * observed.scale;
  observed.triangulated = faces.size() == 4;
  observed.material_per_group = model["materials"][0]["name"] == "box_mat";
  observed.smooth_edges = model["smooth_edges"].get<std::size_t>();
  return observed;
}

// The options a conversion was given, starting at the dialog's defaults.
struct chosen_options_t {
  float scale = 39.370079040527344f;  // Meters
  bool flip_yz = true;
  bool triangulate = false;
  bool material_per_group = false;
  bool smooth = true;
};

inline observed_options_t expected_options(const chosen_options_t& chosen) {
  const std::size_t diagonals = chosen.triangulate ? 2 : 0;
  return {static_cast<double>(chosen.scale), chosen.flip_yz, chosen.triangulate, chosen.material_per_group,
          diagonals + (chosen.smooth ? 1 : 0)};
}

// The dialog's defaults: Meters, Flip YZ, Smooth surfaces, nothing else.
inline observed_options_t default_options() { return expected_options({}); }

}  // namespace orvane::test_support

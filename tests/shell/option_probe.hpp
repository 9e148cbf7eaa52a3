#pragma once
// What options a conversion used, read back from the model it wrote: one
// quad in one group shows all four.

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane::test_support {

// The first corner is (1, 2, 3); the quad is planar, so it is kept whole
// unless triangulated.
inline const std::string probe_obj = "v 1 2 3\nv 4 2 3\nv 4 5 3\nv 1 5 3\ng box\nf 1 2 3 4\n";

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
  bool triangulated = false;        // the quad became two triangles
  bool material_per_group = false;  // the group got a material of its own
  bool operator==(const observed_options_t&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const observed_options_t& o) {
  return out << "{scale " << o.scale << (o.flip_yz ? ", flip YZ" : ", no flip") << (o.triangulated ? ", triangulated" : "")
             << (o.material_per_group ? ", material per group" : "") << "}";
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
  observed.triangulated = faces.size() == 2;
  observed.material_per_group = model["materials"][0]["name"] == "box_mat";
  return observed;
}

inline observed_options_t expected_options(float scale, bool flip_yz, bool triangulated, bool material_per_group) {
  return {static_cast<double>(scale), flip_yz, triangulated, material_per_group};
}

// The dialog's defaults: Meters, Flip YZ, nothing else.
inline observed_options_t default_options() { return expected_options(39.370079040527344f, true, false, false); }

}  // namespace orvane::test_support

#pragma once
// Shared by the conversion tests: a folder per test, a conversion of OBJ text
// to the JSON form of the model, and short ways to look into that form.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "convert/convert.hpp"
#include "convert/import_options.hpp"
#include "objlib/file_io.hpp"
#include "objlib/obj_reader.hpp"
#include "sketchup/testing.h"

namespace convert_test {

using namespace convert;
namespace fs = std::filesystem;
using json = nlohmann::json;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A 2 x 2 PNG, written by hand: a real image for the texture reader.
inline std::string tiny_png() {
  static const unsigned char bytes[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00,
      0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0xC0, 0xF0, 0x1F, 0x8C, 0x80, 0x18, 0x00,
      0x1D, 0xF0, 0x03, 0xFD, 0xAE, 0x3F, 0xE2, 0x38, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42,
      0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

using objlib::scene_t;

// An OBJ file as the reader sees it.
inline scene_t read_scene(const fs::path& path) {
  scene_t scene;
  std::ifstream in;
  if (!objlib::open_input_file(in, path.string())) throw std::runtime_error("cannot open " + path.string());
  const std::string file = path.string();
  objlib::read_obj(in, scene, nullptr, {file});
  return scene;
}

struct converted_t {
  bool ok = false;
  ConversionReport report;
  json model;  // the saved JSON, when ok
};

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("orvane-convert-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    su_testing_clear_failures();
  }
  void TearDown() override {
    su_testing_clear_failures();
    EXPECT_FALSE(su_testing_is_initialized()) << "the conversion left the model API running";
    fs::remove_all(folder_);
  }
  // Joined with '/', as the conversion joins the names it finds (on Windows
  // too).
  std::string path(const std::string& name) const { return folder_.string() + "/" + name; }
  std::string write(const std::string& name, const std::string& text) const {
    const fs::path file = folder_ / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return path(name);
  }
  // Writes `obj` as model.obj and converts it to model.json.
  converted_t convert(const std::string& obj, const ObjImportOptions& options = inches(),
                      objlib::progress_t* progress = nullptr, const ConversionChoices& choices = {}) const {
    const std::string input = write("model.obj", obj);
    const std::string output = path("model.json");
    fs::remove(output);
    converted_t result;
    result.ok = ConvertObjFile(options, input, output, progress, &result.report, choices);
    if (result.ok) result.model = json::parse(read_file(output));
    return result;
  }
  // Options that leave coordinates as written: inches, no flip.
  static FixedImportOptions inches() {
    FixedImportOptions options;
    options.unit_name = "Inches";
    options.flip_yz = "No";
    return options;
  }

  fs::path folder_;
};

// The entities of a group reached by names from the top level, e.g.
// {"object", "group"}.
inline const json& entities_at(const json& model, std::initializer_list<const char*> names) {
  const json* entities = &model.at("entities");
  for (const char* name : names) {
    const json* found = nullptr;
    for (const json& group : entities->at("groups"))
      if (group.at("name") == name) found = &group.at("entities");
    if (found == nullptr) throw std::runtime_error(std::string("no group ") + name);
    entities = found;
  }
  return *entities;
}

// The names of the materials, in creation order.
inline std::vector<std::string> material_names(const json& model) {
  std::vector<std::string> names;
  for (const json& material : model.at("materials")) names.push_back(material.at("name"));
  return names;
}

// The default object and group that faces land in when a file names none.
inline const json& default_faces(const json& model) {
  return entities_at(model, {"default_object", "default_group"}).at("faces");
}

}  // namespace convert_test

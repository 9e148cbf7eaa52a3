// The plug-in's file: where it is built, what it exports and how it links.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string run(const std::string& command) {
  FILE* const pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return text;
}

TEST(PluginLibrary, IsBuiltAsLibOrvaneImporterSo) {
  EXPECT_EQ(std::filesystem::path(ORVANE_PLUGIN_PATH),
            std::filesystem::path(ORVANE_BINARY_DIR) / "lib" / "OrvaneImporter.so");
  EXPECT_TRUE(std::filesystem::is_regular_file(ORVANE_PLUGIN_PATH));
}

TEST(PluginLibrary, ExportsOnlyTheEntryPoint) {
  std::istringstream lines(run("nm -D --defined-only '" ORVANE_PLUGIN_PATH "'"));
  std::vector<std::string> symbols;
  for (std::string address, type, name; lines >> address >> type >> name;) symbols.push_back(type + " " + name);
  EXPECT_EQ(symbols, std::vector<std::string>{"T GetSketchUpModelImporterInterface"});
}

TEST(PluginLibrary, IsNeverReallyUnloaded) {
  // GTK cannot be loaded into a process a second time.
  EXPECT_NE(run("readelf -d '" ORVANE_PLUGIN_PATH "'").find("Flags: NODELETE"), std::string::npos);
}

}  // namespace

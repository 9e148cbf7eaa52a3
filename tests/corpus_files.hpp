#pragma once
// The OBJ files of the shared corpus, for the tests that run over all of them.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <limits>
#include <vector>

namespace orvane::test_support {

// Every .obj file under the corpus folder, sorted, up to `max_bytes` in size.
inline std::vector<std::filesystem::path> corpus_obj_files(
    std::uintmax_t max_bytes = std::numeric_limits<std::uintmax_t>::max()) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ORVANE_CORPUS_DIR))
    if (entry.is_regular_file() && entry.path().extension() == ".obj" && entry.file_size() <= max_bytes)
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Whether the file is empty, or holds only comments and blank lines: no OBJ
// data, which the conversion refuses.
inline bool holds_nothing(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos && line[first] != '#') return false;
  }
  return true;
}

}  // namespace orvane::test_support

/*
 * Names a scratch directory after the process id, the suite and the test, so test processes
 * running at the same time do not share files. SetUp must run before write or path is used, since
 * both build on the folder it sets.
 */
#pragma once
// A folder of its own for each test, removed afterwards.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace orvane::test_support {

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              ("orvane-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" + test->name());
    // Clears what an earlier run under the same process id may have left.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string write(const std::string& name, const std::string& text) const {
    const auto path = folder_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

}  // namespace orvane::test_support

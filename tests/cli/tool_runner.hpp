/*
 * Starts the built tool as a separate process, waits for it, and returns its exit status with both
 * output streams as text. Each run sends the streams to two temporary files, which are read back
 * and deleted before the result is returned. Outside Windows the command passes through the shell,
 * so each word is quoted first. The fixture supplies the input side: a test writes its files into
 * a folder of its own and hands the returned paths to the runner.
 */
#pragma once
// Runs orvane-import as a user would and collects what it printed.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>

#include "tests/windows_process.hpp"
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::test_support {

struct tool_result_t {
  int status = -1;
  std::string out, err;
};

// Nothing is special to the shell inside single quotes except the closing quote, so an inner quote
// ends the string, adds an escaped one and reopens it: it's becomes 'it'\''s'. An empty argument
// becomes '' and is still passed.
inline std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Binary mode keeps line ends as the tool wrote them. A file that cannot be opened gives an empty
// string, the same as a silent run.
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline tool_result_t run_tool(const std::vector<std::string>& arguments) {
  // The process id separates test programs running side by side, and the counter separates the
  // runs within one.
  static int counter = 0;
  const auto base = std::filesystem::temp_directory_path() /
                    ("orvane-tool-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
#ifdef _WIN32
  std::vector<std::string> command = {std::string(ORVANE_BINARY_DIR) + "/bin/orvane-import.exe"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  tool_result_t result;
  result.status = run_process(command, base.string() + ".out", base.string() + ".err");
#else
  std::string command = shell_quote(std::string(ORVANE_BINARY_DIR) + "/bin/orvane-import");
  for (const auto& argument : arguments) command += " " + shell_quote(argument);
  // With empty standard input, a tool that tried to read it would see the end at once instead of
  // waiting on the terminal.
  command += " >" + shell_quote(base.string() + ".out") + " 2>" + shell_quote(base.string() + ".err") + " </dev/null";
  const int raw = std::system(command.c_str());
  tool_result_t result;
  // std::system returns a wait status, not the exit code, so it has to be unpacked. Anything but a
  // normal exit gives -1, which no exit code can equal.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  result.out = slurp(base.string() + ".out");
  result.err = slurp(base.string() + ".err");
  std::filesystem::remove(base.string() + ".out");
  std::filesystem::remove(base.string() + ".err");
  return result;
}

// A fresh folder for each test's files.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("orvane-cli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short may have left a folder of the same name, and its files must not
    // leak into this test.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string write(const std::string& name, const std::string& text) const {
    const std::filesystem::path file = folder_ / name;
    // Binary mode makes the size on disk equal text.size(), which byte-based progress tests rely
    // on. The temporary stream closes at the end of the statement, so the file is complete before
    // the tool opens it.
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  std::filesystem::path folder_;
};

}  // namespace orvane::test_support

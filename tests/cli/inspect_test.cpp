// The tool's scene inspection: --dump-scene, --scene-stats, --progress-log,
// and what it says when a file cannot be read.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/tool_runner.hpp"
#include "tests/corpus_files.hpp"

namespace {

namespace fs = std::filesystem;
using orvane::test_support::run_tool;

// Built from the source-tree macro, not the working directory, so it names the same file wherever
// the tests are started.
const std::string example = std::string(ORVANE_SOURCE_DIR) + "/examples/cottage/cottage.obj";

using TempFiles = orvane::test_support::ToolTest;

TEST(SceneStats, PrintsOneLineOfCounts) {
  const auto result = run_tool({"--scene-stats", example});
  EXPECT_EQ(result.status, 0) << result.err;
  // The whole output is compared, so the order of the counts and the single line end are part of
  // the contract. The 66 corners over 17 faces show that not every face is a quad, which would
  // give 68.
  EXPECT_EQ(result.out,
            "vertices=40 normals=0 texcoords=4 objects=1 groups=5 chunks=5 faces=17 corners=66 materials=5\n");
  EXPECT_EQ(result.err, "");
}

TEST(DumpScene, WritesTheSceneAsJsonWithLibrariesFoundBesideTheFile) {
  const auto result = run_tool({"--dump-scene", example});
  // Fatal on purpose: after a failed run the output need not be JSON, and the parse below would
  // throw.
  ASSERT_EQ(result.status, 0) << result.err;
  const auto scene = nlohmann::json::parse(result.out);
  // Also fatal, because indexing a const JSON array past its end is undefined, and entries 3 and 4
  // are read next.
  ASSERT_EQ(scene["materials"].size(), 5u);
  EXPECT_EQ(scene["materials"][3]["name"], "door_wood");
  EXPECT_EQ(scene["materials"][3]["texture_path"], "textures/wood.png");
  // Widened to double, 0.35f is about 0.34999999404, which is not equal to 0.35. The comparison
  // holds only because the dump prints the short form, which parses back as the double 0.35.
  EXPECT_EQ(scene["materials"][4]["dissolve"], 0.35);  // the float 0.35f, written shortest
  EXPECT_EQ(scene["objects"][0]["groups"][4]["name"], "chimney");
  // The chimney's faces are written with relative indices.
  EXPECT_EQ(scene["objects"][0]["groups"][4]["chunks"][0]["faces"][0]["v"], nlohmann::json::parse("[33,34,38,37]"));
}

TEST_F(TempFiles, AParseErrorNamesTheFileAndLine) {
  const std::string path = write("bad.obj", "v 1 2 3\n# fine\nv\nv 4 5 6\n");
  for (const char* mode : {"--dump-scene", "--scene-stats"}) {
    const auto result = run_tool({mode, path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, path + ":3: parse error\n");
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(TempFiles, AFileThatCannotBeOpenedIsSaidSoWithTheSystemsReason) {
  // SetUp has created the folder, while missing.obj is never written. The reasons are the system's
  // own texts, so these cases depend on its wording.
  const struct {
    std::string path, reason;
  } cases[] = {
      {(folder_ / "missing.obj").string(), "No such file or directory"},
      {folder_.string(), "Is a directory"},
  };
  for (const auto& c : cases) {
    const auto result = run_tool({"--scene-stats", c.path});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.path + ": Can't open file! (" + c.reason + ")\n");
  }
}

TEST_F(TempFiles, ProgressLogShowsEachReportAsPercentTabMessage) {
  std::string text = "#" + std::string(998, 'x') + "\n";  // a line starts at 1000
  // The "v" line takes 8 bytes and the last one 1492, so 1000 + 8 + 1492 = 2500. The line starting
  // at 1008 gets no report; the 40 comes from 1000 / 2500, and the 100 from the pass after the
  // final line end.
  text += "v 0 0 0\n" + std::string(1491, '#') + "\n";       // 2500 bytes in all
  ASSERT_EQ(text.size(), 2500u);
  const auto result = run_tool({"--scene-stats", "--progress-log", write("p.obj", text)});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "0\tParsing obj file...\n40\tParsing obj file...\n100\tParsing obj file...\n");

  // 3000 bytes, a line at 1000, no final line end and so no extra pass.
  const auto odd = run_tool({"--dump-scene", "--progress-log",
                             write("q.obj", "v 1 2 3" + std::string(992, ' ') + "\n" + std::string(2000, '#'))});
  // 1000 / 3000 is printed with the full digits of a double, and the log stops there without
  // reaching 100.
  EXPECT_EQ(odd.err, "0\tParsing obj file...\n33.333333333333336\tParsing obj file...\n");
}

// Status 2 keeps a wrong command line apart from status 1, which the tests above expect for files
// that cannot be read. The last two calls pass a good file, so only the flags can be at fault.
TEST(Usage, WrongArgumentsAreAUsageError) {
  EXPECT_EQ(run_tool({}).status, 2);
  EXPECT_EQ(run_tool({"--no-such-flag", example}).status, 2);
  EXPECT_EQ(run_tool({"--dump-scene", "--scene-stats", example}).status, 2);
}

TEST(Corpus, EveryFileDumpsAsValidJson) {
  const auto files = orvane::test_support::corpus_obj_files();
  // Without a lower bound, an empty list would let the loop pass without checking anything.
  EXPECT_GE(files.size(), 26u);
  for (const fs::path& file : files) {
    const auto result = run_tool({"--dump-scene", file.string()});
    EXPECT_EQ(result.status, 0) << file << ": " << result.err;
    // accept() returns false on bad JSON where parse() would throw, so one bad file does not keep
    // the rest from being checked.
    EXPECT_TRUE(nlohmann::json::accept(result.out)) << file;
  }
}

}  // namespace

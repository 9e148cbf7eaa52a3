/*
 * Checks when a caller is asked to stop, when it gets a report, and what a stop leaves behind.
 * Some tests call the reporting helper directly; the others run the OBJ reader over texts whose
 * line starts sit at chosen byte offsets. Questions and reports land in one list, so the tests can
 * check their order too. The count that triggers a stop runs over a recorder's whole life, so each
 * run starts with a new one.
 */
#include "objlib/progress.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <type_traits>

#include "objlib/obj_reader.hpp"
#include "tests/objlib/progress_recorder.hpp"
#include "tests/objlib/scene_text.hpp"

namespace {

using orvane::test_support::ProgressRecorder;
using Events = std::vector<std::string>;

TEST(ReportProgress, AsksWhetherToStopThenReports) {
  ProgressRecorder progress;
  objlib::report_progress(&progress, 12.5, "Saving...");
  EXPECT_EQ(progress.events, (Events{"cancel?", "12.5%", "Saving..."}));
  objlib::report_progress(nullptr, 50, "nothing to report to");
}

TEST(ReportProgress, AStopThrowsItsOwnTypeAndReportsNothing) {
  ProgressRecorder progress(1);
  EXPECT_THROW(objlib::report_progress(&progress, 0, "Parsing obj file..."), objlib::cancelled_t);
  EXPECT_EQ(progress.events, (Events{"cancel?"}));
  // Still a std::exception, for code that knows no more.
  static_assert(std::is_base_of_v<std::exception, objlib::cancelled_t>);
}

// A text of `size` bytes whose lines start exactly at the given offsets (and
// at 0); the filler lines are comments.
std::string text_with_lines_at(std::size_t size, std::vector<std::size_t> starts, bool final_lf) {
  // The offsets must rise, with gaps of at least 2, the last one up to `size` included: a line
  // needs its '#' and its LF, and length - 2 would wrap below that.
  std::string text;
  starts.push_back(size);
  for (std::size_t next : starts) {
    const std::size_t length = next - text.size();
    text.push_back('#');
    text.append(length - 2, 'x');
    text.push_back('\n');
  }
  // Overwriting the LF instead of dropping it keeps the text at `size` bytes.
  if (!final_lf) text.back() = 'x';
  return text;
}

// A percentage is 100 * offset / size. 1999 falls just short of 2000, so the line at 2003 of 2500
// bytes reports 80.12. In the continuation case the backslash and LF are bytes 998 and 999, so
// offset 1000 lies inside the joined line and the next report waits for the end, 1004 of 1004.
TEST(ReadObjProgress, ReportsAtTheFirstLineAtOrPastEachMultipleOf1000) {
  const struct {
    const char* name;
    std::string text;
    Events reports;
  } cases[] = {
      {"empty input", "", {"0% Parsing obj file..."}},
      {"line at 1000, the next past 2000", text_with_lines_at(2500, {1000, 1999, 2003}, true),
       {"0% Parsing obj file...", "40% Parsing obj file...", "80.12% Parsing obj file..."}},
      // Lines of even length never start at 1001 or 2001: reports go on.
      {"no line on a multiple", text_with_lines_at(2500, {999, 1001, 2001}, true),
       {"0% Parsing obj file...", "40.04% Parsing obj file...", "80.04% Parsing obj file..."}},
      {"lines at 1000 and 2000", text_with_lines_at(2500, {1000, 2000}, true),
       {"0% Parsing obj file...", "40% Parsing obj file...", "80% Parsing obj file..."}},
      {"final LF at a multiple of 1000 adds 100", text_with_lines_at(2000, {1000}, true),
       {"0% Parsing obj file...", "50% Parsing obj file...", "100% Parsing obj file..."}},
      {"no final LF, no extra pass", text_with_lines_at(2000, {1000}, false),
       {"0% Parsing obj file...", "50% Parsing obj file..."}},
      {"continuations hide a line start", "#" + std::string(997, 'x') + "\\\nyyy\n",
       {"0% Parsing obj file...", "100% Parsing obj file..."}},
  };
  for (const auto& c : cases) {
    ProgressRecorder progress;
    objlib::test_support::read_text(c.text, &progress);
    EXPECT_EQ(progress.reports(), c.reports) << c.name;
  }
}

TEST(ReadObjProgress, APendingCancelStopsBeforeAnythingIsParsed) {
  ProgressRecorder progress(1);
  objlib::scene_t scene;
  std::istringstream in("v 1 2 3\n");
  EXPECT_THROW(read_obj(in, scene, &progress),
               objlib::cancelled_t);
  EXPECT_EQ(progress.events, (Events{"cancel?"}));
  EXPECT_TRUE(scene.vertices.empty());
}

TEST(ReadObjProgress, ACancelLaterKeepsWhatWasRead) {
  // Lines of 500 bytes: a report at 0, 1000, 2000, ...; cancel at the third.
  std::string text;
  // The lines at 0, 500, 1000 and 1500 are read before the question at 2000, hence four vertices.
  for (int i = 0; i < 10; ++i) text += "v 1 2 3 #" + std::string(490, 'x') + "\n";
  ProgressRecorder progress(3);
  objlib::scene_t scene;
  std::istringstream in(text);
  EXPECT_THROW(read_obj(in, scene, &progress),
               objlib::cancelled_t);
  EXPECT_EQ(scene.vertices.size(), 4u);
}

}  // namespace

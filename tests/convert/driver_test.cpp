// One conversion from end to end: its reports, its failures, and the clean
// shutdown of the model API in every outcome.

#include <gtest/gtest.h>

#include "sketchup/testing.h"
#include "tests/convert/convert_support.hpp"
#include "tests/objlib/progress_recorder.hpp"
#ifndef _WIN32
#include "tests/unprivileged.hpp"
#endif

namespace convert_test {
namespace {

using orvane::test_support::ProgressRecorder;
using Reports = std::vector<std::string>;

// One unit square with a texture pair at each corner, in the group wall of the object house, with
// the material brick. The tests below count on these numbers: two groups are created, house before
// wall, and one material, which decides what the first or second call of an operation is about.
const std::string quad = "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                         "o house\ng wall\nusemtl brick\nf 1/1 2/2 3/3 4/4\n";

// Puts the material library and the texture that the quad leads to in the folder before each test,
// so a test about a missing texture has to remove brick.png itself.
class DriverTest : public ConvertTest {
 protected:
  void SetUp() override {
    ConvertTest::SetUp();
    // Colour, opacity and texture are all given, so that a conversion reaches SUMaterialSetColor,
    // SUMaterialSetOpacity and SUMaterialSetTexture, which the failing-call tests make fail.
    write("lib.mtl", "newmtl brick\nKd 0.5 0.2 0.1\nd 0.5\nmap_Kd brick.png\n");
    write("brick.png", tiny_png());
    // Counting starts afresh here, so that a test expecting no SUModelCreate call sees its own
    // calls and not those of an earlier test in the same process.
    su_testing_reset_call_counts();
  }
};

TEST_F(DriverTest, ReportsEachStageAndTheReadersProgress) {
  ProgressRecorder progress;
  const auto result = convert(quad, inches(), &progress);
  ASSERT_TRUE(result.ok) << result.report.message;
  // The first parsing line is sent before the reader starts and the second by the reader at offset
  // 0. Building goes straight from 0% to 100% because the quad has a single top-level group.
  EXPECT_EQ(progress.reports(),
            (Reports{"0% Parsing obj file...", "0% Parsing obj file...", "0% Creating SketchUp model...",
                     "100% Creating SketchUp model...", "0% Saving...", "10% Saving..."}));
  // Success has to release the model too; what the tests compare is the saved file, not a live
  // model.
  EXPECT_EQ(su_testing_live_model_count(), 0u);
}

// The progress object is optional. The two saved models are compared as whole JSON values, so a
// changed number or order would show as well as a failure.
TEST_F(DriverTest, ConvertsTheSameWithoutAProgressObject) {
  const auto with = convert(quad, inches(), nullptr);
  ASSERT_TRUE(with.ok) << with.report.message;
  ProgressRecorder progress;
  EXPECT_EQ(convert(quad, inches(), &progress).model, with.model);
}

// Counts how often an undisturbed run asks whether to cancel, then repeats the conversion once for
// each of those points, with the recorder cancelling at that query.
TEST_F(DriverTest, ACancelAtAnyReportStopsCleanlyAndWritesNothing) {
  // Queries: before parsing, the reader at offset 0, before building, after
  // the group, before saving, and the save's own once it has sized the file.
  ProgressRecorder counting;
  ASSERT_TRUE(convert(quad, inches(), &counting).ok);
  // The number is fixed here so that a query that disappears fails the test instead of quietly
  // shortening the loop below.
  ASSERT_EQ(counting.queries, 6);
  for (int query = 1; query <= counting.queries; ++query) {
    ProgressRecorder progress(query);
    const auto result = convert(quad, inches(), &progress);
    EXPECT_FALSE(result.ok) << query;
    // A cancel has its own flag and an empty message, which lets a caller tell it from a failure,
    // where the message says what went wrong.
    EXPECT_TRUE(result.report.cancelled) << query;
    EXPECT_EQ(result.report.message, "") << query;
    EXPECT_FALSE(fs::exists(path("model.json"))) << query;
    EXPECT_FALSE(su_testing_is_initialized()) << query;
    EXPECT_EQ(su_testing_live_model_count(), 0u) << query;
    EXPECT_EQ(progress.events.back(), "cancel?") << "nothing is sent after the cancel";
  }
  // The last of the six cancels comes when the save has already begun, so the folder is searched
  // for files with .orvane- in their names.
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find(".orvane-"), std::string::npos) << "left behind: " << entry.path();
}

TEST_F(DriverTest, AnInputThatCannotBeOpenedCreatesNoModelAndSaysWhy) {
  // A folder with an OBJ file's name: the extension looks right, so the reason has to come from
  // the file system and not from the name.
  fs::create_directory(folder_ / "house.obj");
  const struct {
    std::string input, reason;
  } cases[] = {
      {path("missing.obj"), "No such file or directory"},
      {path("house.obj"), "Is a directory"},
#ifndef _WIN32
      {"/dev/null", "Not a regular file: a device"},
#endif
  };
  for (const auto& c : cases) {
    ConversionReport report;
    EXPECT_FALSE(ConvertObjFile(inches(), c.input, path("out.json"), nullptr, &report));
    EXPECT_EQ(report.message, c.input + ": Can't open file! (" + c.reason + ")");
    // An input that cannot be opened is an ordinary failure. The flag is set in the next test,
    // where the output is refused in advance.
    EXPECT_FALSE(report.usage_error) << c.input;
  }
  EXPECT_EQ(su_testing_call_count("SUModelCreate"), 0u);
  EXPECT_FALSE(fs::exists(path("out.json")));
}

TEST_F(DriverTest, AnOutputThatCannotBeWrittenFailsBeforeTheInputIsLookedAt) {
  // An ordinary file that the second case uses as if it were a folder, by a path that runs through
  // it.
  write("notes.txt", "not a folder");
  const std::string formats = "; the formats are .glb, .gltf, .dae or .json";
  const struct {
    std::string output, why;
  } cases[] = {
      {path("no/such/model.glb"), "the folder '" + path("no/such") + "' does not exist"},
      {path("notes.txt/model.glb"), "'" + path("notes.txt") + "' is not a folder"},
      {path("model.obj"), "'.obj' is not a format this tool writes" + formats},
      {path("model.SKP"), "'.SKP' is not a format this tool writes" + formats},
      {path("model"), "its name has no extension to choose a format" + formats},
      // The format first: a dot in a folder's name is no extension.
      {path("no/such.glb/model"), "its name has no extension to choose a format" + formats},
  };
  // Whatever the input is: one to convert, none at all, or a model.
  const std::string inputs[] = {write("model.obj", quad), path("missing.obj"),
                                write("house.glb", std::string("glTF\x02\0\0\0", 8))};
  // Six outputs by three inputs. The output's message has to win in each pairing, even where the
  // input is missing or is a GLB file, which would otherwise give messages of their own.
  for (const auto& c : cases) {
    for (const std::string& input : inputs) {
      ProgressRecorder progress;
      ConversionReport report;
      EXPECT_FALSE(ConvertObjFile(inches(), input, c.output, &progress, &report));
      EXPECT_EQ(report.message, "Cannot write '" + c.output + "': " + c.why) << input;
      EXPECT_TRUE(report.usage_error) << c.output;
      // The recorder's events hold cancel queries as well as reports, so an empty list shows that
      // not even the query before parsing was reached.
      EXPECT_EQ(progress.events, Reports{}) << "nothing read for " << c.output;
    }
  }
  EXPECT_EQ(su_testing_call_count("SUModelCreate"), 0u);
  // In one pairing model.obj is both input and output. It is refused for its format, and its text
  // must still be there afterwards.
  EXPECT_EQ(read_file(path("model.obj")), quad);
  EXPECT_EQ(read_file(path("notes.txt")), "not a folder");
}

TEST_F(DriverTest, AFolderThatCannotBeWrittenOrAFileThatCannotBeReadGivesTheSystemsReason) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps permissions in access lists, which these tests do not set";
#else
  const std::string input = write("model.obj", quad);
  const std::string unreadable = write("secret.obj", quad);
  const fs::path locked = folder_ / "locked", open = folder_ / "open";
  fs::create_directory(locked);
  fs::create_directory(open);
  // Mode 0555 lets the folder be listed and entered, so the chdir below can succeed, but no file
  // can be created in it.
  fs::permissions(locked, fs::perms(0555));
  // Everyone may write here, so the conversion of the unreadable file gets past the check of its
  // output and fails on its input.
  fs::permissions(open, fs::perms::all);
  fs::permissions(unreadable, fs::perms::none);
  // Turns one conversion into a line of text, since text is what the unprivileged run hands back.
  // The [usage] mark carries the flag, which the message alone would not show.
  const auto outcome = [](const std::string& in, const std::string& out) {
    ConversionReport report;
    const bool ok = ConvertObjFile(inches(), in, out, nullptr, &report);
    return (ok ? "converted" : report.message) + (report.usage_error ? " [usage]\n" : "\n");
  };
  // Permission bits do not hold back root, so the conversions run as a user whom they do bind. A
  // run that could not take place gives no text at all, which the assertion below tells apart from
  // a wrong outcome.
  const auto seen = orvane::test_support::run_unprivileged([&] {
    std::string text = outcome(input, path("locked/model.glb")) + outcome(unreadable, path("open/model.glb"));
    // No folder named: the current one.
    if (::chdir(locked.c_str()) == 0) text += outcome(input, "model.glb");
    return text;
  });
  // Write permission comes back before the assertion, because a failed ASSERT leaves the test at
  // once and the folder would stay locked for whatever clears it away.
  fs::permissions(locked, fs::perms(0755));
  ASSERT_TRUE(seen) << "the check could not run as a user whom permissions bind";
  // Two of the three lines are usage errors, the ones whose output folder is at fault; the
  // unreadable input between them is not.
  EXPECT_EQ(*seen, "Cannot write '" + path("locked/model.glb") + "': the folder '" + path("locked") +
                       "' cannot be written (Permission denied) [usage]\n" + unreadable +
                       ": Can't open file! (Permission denied)\n"
                       "Cannot write 'model.glb': the current folder cannot be written (Permission denied) [usage]\n");
  // A default-constructed directory_iterator is the end position, so equality means that the
  // folder is empty, without even a partly written file.
  EXPECT_EQ(fs::directory_iterator(locked), fs::directory_iterator());
  EXPECT_EQ(fs::directory_iterator(open), fs::directory_iterator());
#endif
}

TEST_F(DriverTest, NothingIsReadWhenTheOutputWouldDestroyTheInput) {
  // The length 8 is given because the header contains zero bytes: built from the bare literal, the
  // string would stop after its fifth byte.
  const std::string glb = write("house.glb", std::string("glTF\x02\0\0\0", 8) + std::string(100, '\0'));
  // The line break and spaces before the brace must not keep the file from being recognised as
  // JSON.
  const std::string gltf = write("house.gltf", "\n  {\n  \"asset\": {\"version\": \"2.0\"}}");
  const std::string model_json = write("house.json", "{\"materials\":[],\"entities\":{}}");
  const std::string dae = write("house.dae", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA version=\"1.4.1\">");
  // OBJ text under a name that the model could be written to.
  const std::string obj = write("house-obj.json", quad);
  // A hard link is the same file under an unrelated name, so comparing paths as text, even tidied
  // up, would not show that the output is the input.
  fs::create_hard_link(obj, path("other-name.glb"));
  const struct {
    std::string input, output, message;
  } cases[] = {
      {glb, glb, glb + " is a GLB model, not an OBJ file: there is nothing to convert"},
      {glb, path("out.glb"), glb + " is a GLB model, not an OBJ file: there is nothing to convert"},
      {gltf, path("out.glb"), gltf + " is a JSON model, not an OBJ file: there is nothing to convert"},
      {model_json, path("out.glb"), model_json + " is a JSON model, not an OBJ file: there is nothing to convert"},
      {dae, path("out.glb"), dae + " is a COLLADA model, not an OBJ file: there is nothing to convert"},
      {obj, obj, "'" + obj + "' is the input file itself: give another output"},
      {obj, path("./house-obj.json"),
       "'" + path("./house-obj.json") + "' is the input file itself: give another output"},
      {obj, path("other-name.glb"), "'" + path("other-name.glb") + "' is the input file itself: give another output"},
  };
  // Two rows show how the checks work together. A GLB file given as its own output is reported as
  // a GLB model, so that check comes first; and OBJ text in a .json file is not called a JSON
  // model, so the contents decide and not the name.
  for (const auto& c : cases) {
    const std::string before = read_file(c.input);
    ConversionReport report;
    EXPECT_FALSE(ConvertObjFile(inches(), c.input, c.output, nullptr, &report)) << c.output;
    EXPECT_EQ(report.message, c.message);
    EXPECT_EQ(read_file(c.input), before) << c.input;
    EXPECT_FALSE(fs::exists(path("out.glb")));
  }
  EXPECT_EQ(su_testing_call_count("SUModelCreate"), 0u);
}

TEST_F(DriverTest, AnInputPathIsTheBytesItIs) {
  // "caf\xE9.obj" in Latin-1 is that file, never "cafobj" beside it.
#ifdef _WIN32
  GTEST_SKIP() << "Windows names files in UTF-16: a name that is not UTF-8 is no file's name there";
#endif
  // The decoy. The object names tell the two files apart: wrong in this one, house in the one
  // asked for.
  write("cafobj", "o wrong\n");
  // In UTF-8 the byte E9 opens a three-byte sequence, but a dot follows, so this name is not valid
  // UTF-8. Decoding it and dropping what is malformed could lead to the decoy.
  const std::string latin1 = write("caf\xE9.obj", quad);
  ConversionReport report;
  ASSERT_TRUE(ConvertObjFile(inches(), latin1, path("out.json"), nullptr, &report)) << report.message;
  EXPECT_NE(read_file(path("out.json")).find("\"house\""), std::string::npos);
}

TEST_F(DriverTest, AFailedSaveSaysWhyInTheSystemsWords) {
  // A folder that can be written, where a folder has the output's name.
  fs::create_directory(folder_ / "out.glb");
  ConversionReport report;
  EXPECT_FALSE(ConvertObjFile(inches(), write("model.obj", quad), path("out.glb"), nullptr, &report));
#ifdef _WIN32
  const std::string why = "Permission denied";  // as Windows refuses to replace a folder
#else
  const std::string why = "Is a directory";
#endif
  // The folder itself can be written, so the check made in advance passes and only the save meets
  // the obstacle. Hence the message says "Cannot save" and not "Cannot write", and it is no usage
  // error.
  EXPECT_EQ(report.message, "Cannot save '" + path("out.glb") + "': " + why);
  EXPECT_FALSE(report.usage_error);
}

TEST_F(DriverTest, AParseErrorNamesTheFileAndLine) {
  const auto result = convert("v 1 2 3\nf 1 1 1\nv\n");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.report.message, path("model.obj") + ":3: parse error");
  EXPECT_EQ(su_testing_call_count("SUModelCreate"), 0u);
}

TEST_F(DriverTest, EveryFailingModelCallFailsTheConversionAndShutsDownCleanly) {
  const char* operations[] = {
      "SUModelCreate", "SUModelGetEntities", "SUGroupCreate", "SUGroupSetName", "SUEntitiesAddGroup",
      "SUGroupGetEntities", "SUGeometryInputCreate", "SUGeometryInputSetVertices", "SUMaterialCreate",
      "SUMaterialSetName", "SUMaterialSetColor", "SUMaterialSetOpacity", "SUMaterialSetUseOpacity",
      "SUTextureCreateFromOpenFile", "SUMaterialSetTexture", "SULoopInputCreate", "SULoopInputAddVertexIndex",
      "SUGeometryInputAddFace",
      "SUGeometryInputFaceSetFrontMaterial", "SUGeometryInputFaceSetBackMaterial", "SUEntitiesFillWithReport",
      "SUModelSaveToFileWithOptions"};
  // Stands for the output of an earlier conversion, which a failed one must leave as it was.
  const std::string existing = "an earlier model";
  for (const char* operation : operations) {
    // The second call matters for operations used more than once: SUGroupCreate, for instance, has
    // then already made house when it fails for wall, and that part of the model has to be
    // released too.
    for (const std::size_t nth : {std::size_t{1}, std::size_t{2}}) {
      write("model.json", existing);
      ASSERT_EQ(su_testing_fail_nth_call(operation, nth, SU_RESULT_GENERIC_FAILURE), SU_RESULT_OK) << operation;
      const std::string input = write("model.obj", quad);
      ConversionReport report;
      const bool ok = ConvertObjFile(inches(), input, path("model.json"), nullptr, &report);
      // Cleared before anything else, since a failure set for a second call that never came would
      // otherwise wait for a later run.
      su_testing_clear_failures();
      // The count covers this run alone: the run before it, with nth 1, never leaves here and so
      // reaches the reset below. An operation called once has converted normally, so the checks
      // for a failure do not apply.
      if (nth == 2 && su_testing_call_count(operation) < 2) continue;  // called once only: nothing failed
      su_testing_reset_call_counts();
      EXPECT_FALSE(ok) << operation << " #" << nth;
      EXPECT_FALSE(report.cancelled) << operation;
      EXPECT_FALSE(report.message.empty()) << operation;
      EXPECT_EQ(read_file(path("model.json")), existing) << operation << " touched the output";
      EXPECT_FALSE(su_testing_is_initialized()) << operation;
      EXPECT_EQ(su_testing_live_model_count(), 0u) << operation;
    }
  }
}

TEST_F(DriverTest, TheSkipOptionOrTheToolsChoiceEachSkipATextureThatCannotBeRead) {
  fs::remove(path("brick.png"));
  // Either the option spelt exactly "Yes" or the tool's own choice is enough to skip. The last
  // row, with a small y, still fails.
  const struct {
    const char* option;
    MissingTextures choice;
    bool skipped;
  } cases[] = {
      {"No", MissingTextures::fail, false},
      {"Yes", MissingTextures::fail, true},
      {"No", MissingTextures::skip, true},
      {"Yes", MissingTextures::skip, true},
      {"yes", MissingTextures::fail, false},
  };
  for (const auto& c : cases) {
    FixedImportOptions options = inches();
    options.skip_unreadable_textures = c.option;
    const auto result = convert(quad, options, nullptr, {c.choice});
    EXPECT_EQ(result.ok, c.skipped) << c.option << " " << result.report.message;
    EXPECT_EQ(result.report.texture_failed, !c.skipped) << c.option;
    EXPECT_EQ(result.report.warnings.size(), c.skipped ? 1u : 0u) << c.option;
    if (result.ok) {
      // The material stays in the model and loses only its texture.
      EXPECT_TRUE(result.model.at("materials").at(0).at("texture").is_null());
    }
  }
}

TEST_F(DriverTest, AnOptionGetterThatThrowsFailsTheConversionWithAMessage) {
  // Only GetUnitName throws; the other getters give ordinary answers. The exception has to become
  // a report inside ConvertObjFile instead of reaching the caller, and the model API must not be
  // left initialised.
  struct failing_options_t final : public ObjImportOptions {
    std::string GetFlipYZ() const override { return "Yes"; }
    std::string GetTriangulate() const override { return "No"; }
    std::string GetUnitName() const override { throw std::bad_alloc(); }
    std::string GetNewMaterialPerGroup() const override { return "No"; }
    std::string GetSmooth() const override { return "Yes"; }
    std::string GetSkipUnreadableTextures() const override { return "No"; }
  } failing;
  ConversionReport report;
  EXPECT_FALSE(ConvertObjFile(failing, write("model.obj", quad), path("out.json"), nullptr, &report));
  EXPECT_EQ(report.message, "Not enough memory for this file");
  EXPECT_FALSE(su_testing_is_initialized());
}

TEST_F(DriverTest, AModelTooBigForItsFormatSaysSoAndWhatToDo) {
  const struct {
    const char* output;
    std::string message;
  } cases[] = {
      {"model.glb", "the model is too big for a GLB file, which ends at 4 GiB; save it as .gltf instead"},
      {"model.gltf", "the model is too big for this format"},
  };
  for (const auto& c : cases) {
    // Making the save return the out-of-range result avoids building a model of more than 4 GiB.
    // The message then depends on the output's extension alone.
    ASSERT_EQ(su_testing_fail_nth_call("SUModelSaveToFileWithOptions", 1, SU_RESULT_OUT_OF_RANGE), SU_RESULT_OK);
    ConversionReport report;
    EXPECT_FALSE(ConvertObjFile(inches(), write("model.obj", quad), path(c.output), nullptr, &report));
    EXPECT_EQ(report.message, "Cannot save '" + path(c.output) + "': " + c.message);
  }
}

// A failed call names what it was doing and for which group or material.
TEST_F(DriverTest, AFailedCallNamesTheGroupOrMaterialItWasFor) {
  // The number of the call picks the item: the object's group comes before the group inside it, so
  // call 1 is about house and call 2 about wall. Filling names wall at its first call, because
  // house has no faces directly in it.
  const struct {
    const char* operation;
    std::size_t nth;
    const char* message;
  } cases[] = {
      {"SUGroupSetName", 1, "Naming the group 'house' failed: out of memory or another failure"},
      {"SUGroupSetName", 2, "Naming the group 'wall' failed: out of memory or another failure"},
      {"SUEntitiesAddGroup", 2, "Adding the group 'wall' failed: out of memory or another failure"},
      {"SUGroupGetEntities", 1, "Opening the group 'house' failed: out of memory or another failure"},
      {"SUMaterialSetName", 1, "Naming the material 'brick' failed: out of memory or another failure"},
      {"SUMaterialSetColor", 1, "Setting the colour of material 'brick' failed: out of memory or another failure"},
      {"SUMaterialSetOpacity", 1, "Setting the opacity of material 'brick' failed: out of memory or another failure"},
      {"SUMaterialSetTexture", 1, "Setting the texture of material 'brick' failed: out of memory or another failure"},
      {"SUEntitiesFillWithReport", 1, "Filling the faces of group 'wall' failed: out of memory or another failure"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(su_testing_fail_nth_call(c.operation, c.nth, SU_RESULT_GENERIC_FAILURE), SU_RESULT_OK) << c.operation;
    ConversionReport report;
    const bool ok = ConvertObjFile(inches(), write("model.obj", quad), path("model.json"), nullptr, &report);
    su_testing_clear_failures();
    EXPECT_FALSE(ok) << c.operation;
    EXPECT_EQ(report.message, c.message) << c.operation << " #" << c.nth;
  }
}

TEST_F(DriverTest, AnOutputFormatThatCannotBeWrittenIsNamedInTheMessage) {
  for (const char* name : {"model.skp", "model.obj2", "model"}) {
    ConversionReport report;
    EXPECT_FALSE(ConvertObjFile(inches(), write("model.obj", quad), path(name), nullptr, &report)) << name;
    EXPECT_NE(report.message.find(".glb, .gltf, .dae or .json"), std::string::npos) << report.message;
    EXPECT_FALSE(fs::exists(path(name))) << name;
  }
  ConversionReport report;
  // The case of the extension does not matter, so MODEL.GLB is a valid output.
  EXPECT_TRUE(ConvertObjFile(inches(), write("model.obj", quad), path("MODEL.GLB"), nullptr, &report))
      << report.message;
}

TEST_F(DriverTest, AnOutputFolderThatDoesNotExistFailsWithItsName) {
  ConversionReport report;
  const std::string output = path("no/such/folder/model.glb");
  EXPECT_FALSE(ConvertObjFile(inches(), write("model.obj", quad), output, nullptr, &report));
  // The message has to contain the whole output path as it was given, not just the part of it that
  // is missing.
  EXPECT_NE(report.message.find(output), std::string::npos) << report.message;
}

}  // namespace
}  // namespace convert_test

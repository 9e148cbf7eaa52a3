// The tool's conversion: output name, options, statistics, messages, exit
// statuses, and Ctrl-C.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#endif

#include <nlohmann/json.hpp>

#include "tests/cli/tool_runner.hpp"
#ifndef _WIN32
#include "tests/unprivileged.hpp"
#endif

#ifndef _WIN32
// Each test writes small models into the fixture's folder, runs the real command-line tool on
// them, and compares exit status, printed text and the files left behind. Most go through
// run_tool; terminal and size-limit tests need a shell, and the stop tests start the process
// themselves so that a signal can be sent when its log reaches a given stage. The expected
// statuses are 0 for success, 1 for a failed conversion, 2 for wrong arguments, and 128 plus the
// number for a stop signal. Messages are often compared whole, so a change of wording in the tool
// has to be repeated here.
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;
using orvane::test_support::run_tool;
using orvane::test_support::slurp;

using ToolConvert = orvane::test_support::ToolTest;

// One flat unit square, the smallest model for tests that are not about geometry.
const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

#ifdef _WIN32
// The Windows tool's Ctrl-C, Ctrl-Break and console close are its stop
// requests (support/platform_windows.cpp), but wine delivers no console
// events to a program whose standard streams are files: these tests need a
// real Windows console.
constexpr const char* no_signals = "Windows has no signals to send to the tool";
#else
// What a shell command prints on its standard output.
std::string run_tool_through(const std::string& command) {
  std::string out;
  // A command that cannot be started gives an empty string. Its exit status is dropped, so callers
  // can judge by the text alone.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, got);
    ::pclose(pipe);
  }
  return out;
}
#endif

TEST_F(ToolConvert, WritesInputDotGlbByDefault) {
  const std::string input = write("model.obj", quad);
  // With no output argument the tool derives the name from the input, in the input's folder.
  const auto result = run_tool({"-q", input});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(fs::exists(path("model.glb")));
  // The second run finds the first one's model.glb in place and must replace it without complaint.
  const auto loud = run_tool({input});
  EXPECT_EQ(loud.err, "Wrote " + path("model.glb") + "\n");
}

TEST_F(ToolConvert, OnATerminalAProgressBarShowsEachStage) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no script(1) to give the tool a terminal";
#else
  // script(1) gives the tool a terminal and copies what it shows.
  const std::string input = write("model.obj", quad);
  const std::string tool = std::string(ORVANE_BINARY_DIR) + "/bin/orvane-import";
  for (const bool quiet : {false, true}) {
    // Quoted twice: the inner quotes protect the tool's and the input's paths in the shell that
    // script starts, and the outer ones keep the whole command a single argument of -c.
    const std::string command = orvane::test_support::shell_quote(tool) + (quiet ? " -q " : " ") +
                                orvane::test_support::shell_quote(input);
    // /dev/null takes the transcript that script would otherwise leave as a file in the current
    // directory.
    const auto shown = run_tool_through("script -qec " + orvane::test_support::shell_quote(command) + " /dev/null");
    for (const char* stage : {"Parsing obj file...", "Creating SketchUp model...", "Saving..."})
      EXPECT_EQ(shown.find(stage) != std::string::npos, !quiet) << stage << " in " << shown;
    // The bar's own characters follow the same rule as the stage names: shown in the normal run,
    // absent with -q.
    EXPECT_EQ(shown.find("] ") != std::string::npos, !quiet) << shown;
  }
#endif
}

TEST_F(ToolConvert, OptionsReachTheConversion) {
  const std::string input = write("model.obj", "v 1 2 3\nv 0 0 0\nv 0 1 0\nf 1 2 3\n");
  // The first vertex is (1, 2, 3). By default the axes turn to (x, -z, y) and a unit counts as a
  // metre of 39.370079 inches, so 3 becomes -118.11 in second place. In inches only the turn
  // shows, (1, -3, 2); feet without the turn give (12, 24, 36).
  const struct {
    std::vector<std::string> flags;
    nlohmann::json first_vertex;
  } cases[] = {
      {{}, nlohmann::json::parse("[39.370079040527344,-118.11023712158203,78.74015808105469]")},
      {{"--units", "INCHES"}, nlohmann::json::parse("[1,-3,2]")},
      {{"--units", "feet", "--no-flip-yz"}, nlohmann::json::parse("[12,24,36]")},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.flags;
    // The fixed arguments go behind the flags, so each case also shows that options are taken
    // before the paths.
    arguments.insert(arguments.end(), {"-q", input, path("out.json")});
    const auto result = run_tool(arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto model = nlohmann::json::parse(slurp(path("out.json")));
    // The faces lie two group levels below the model's root.
    const auto& faces = model["entities"]["groups"][0]["entities"]["groups"][0]["entities"]["faces"];
    // The JSON library compares numbers by value, so the integer 1 in a case matches 1.0 in the
    // output.
    EXPECT_EQ(faces[0]["vertices"][0], c.first_vertex);
  }
  const auto unknown = run_tool({"--units", "furlongs", input});
  // An unknown unit is a usage error, and the message has to list the valid names.
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("Millimeters, Centimeters, Meters"), std::string::npos) << unknown.err;
}

// Two quads folded 20 degrees along the edge they share, after
// `smoothing_group` (an "s" line, or nothing).
std::string folded_quads(const std::string& smoothing_group) {
  // The second quad starts at the edge x = 1 and reaches out by cos 20° = 0.9396926 and up by sin
  // 20° = 0.3420201. The smoothing line stands before the faces because it applies to those that
  // follow it.
  return "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 1.9396926 0 0.3420201\nv 1.9396926 1 0.3420201\n" +
         smoothing_group + "f 1 2 3 4\nf 2 5 6 3\n";
}

TEST_F(ToolConvert, SmoothingFlagsReachTheConversion) {
  const std::string grouped = write("grouped.obj", folded_quads("s 1\n"));
  const std::string plain = write("plain.obj", folded_quads(""));
  // The two faces share one edge, so the count is 1 or 0. The fold of 20 degrees is smoothed by
  // the limits 30 and 20.5 but not by 10; without a limit, only the common smoothing group does
  // it.
  const struct {
    std::string input;
    std::vector<std::string> flags;
    std::size_t smooth_edges;
  } cases[] = {
      {grouped, {}, 1},
      {grouped, {"--no-smooth"}, 0},
      {plain, {}, 0},
      {plain, {"--smooth-angle", "30"}, 1},
      {plain, {"--smooth-angle=20.5"}, 1},
      {plain, {"--smooth-angle", "10"}, 0},
      // --no-smooth turns every rule off, the angle too.
      {grouped, {"--no-smooth", "--smooth-angle", "30"}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.flags;
    arguments.insert(arguments.end(), {"-q", c.input, path("out.json")});
    const auto result = run_tool(arguments);
    // The input's name and its flags label the case in a failure message, as several cases share
    // an input.
    std::string name = fs::path(c.input).filename().string();
    for (const std::string& flag : c.flags) name += " " + flag;
    ASSERT_EQ(result.status, 0) << name << ": " << result.err;
    EXPECT_EQ(result.err, "") << name;
    const auto model = nlohmann::json::parse(slurp(path("out.json")));
    EXPECT_EQ(model["smooth_edges"], c.smooth_edges) << name;
    // Removed so that the next case cannot pass on this one's output.
    fs::remove(path("out.json"));
  }
}

TEST_F(ToolConvert, ASmoothAngleThatIsNotDegreesFrom0To180IsAUsageError) {
  const std::string input = write("model.obj", quad);
  // Besides values outside the range, the list has text that only starts like a number ("30deg",
  // "7,5"), a leading plus or space, the non-numbers "nan" and "inf", and nothing at all.
  for (const std::string value : {"-1", "nan", "200", "abc", "inf", "180.5", "7,5", "+5", " 5", "30deg", ""}) {
    const auto result = run_tool({"--smooth-angle", value, input, path("out.json")});
    EXPECT_EQ(result.status, 2) << "'" << value << "'";
    // The rejected text is quoted back unchanged, and no other line may come with it.
    EXPECT_EQ(result.err, "error: --smooth-angle wants a number of degrees from 0 to 180, not '" + value + "'\n");
    EXPECT_FALSE(fs::exists(path("out.json"))) << "'" << value << "'";
  }
  // Both limits are allowed. "1e1" is 10, and "-0" equals 0 in spite of its sign.
  for (const std::string value : {"0", "180", "7.5", "1e1", "-0"}) {
    const auto result = run_tool({"-q", "--smooth-angle", value, input, path("out.json")});
    EXPECT_EQ(result.status, 0) << "'" << value << "': " << result.err;
  }
  // No value: at the end, or another option in its place.
  for (const auto& arguments : std::vector<std::vector<std::string>>{{input, "--smooth-angle"},
                                                                      {"--smooth-angle", "-q", input}}) {
    // In the second list -q follows the option; it must not be swallowed as the angle.
    const auto result = run_tool(arguments);
    EXPECT_EQ(result.status, 2) << arguments[1];
    EXPECT_NE(result.err.find("--smooth-angle"), std::string::npos) << result.err;
  }
}

TEST_F(ToolConvert, StatsSayWhatWasBuilt) {
  // A bent quad comes in as its two triangles, with or without --triangulate.
  const std::string input =
      write("bent.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0.5\nv 0 1 0\nf 1 2 3 4\nf 1 2 9\ng g2\nusemtl m\nf 1 2 3\n");
  // The expected text is the same in both rounds, which is the point of the loop.
  for (const bool triangulate : {false, true}) {
    std::vector<std::string> arguments = {"--stats", "-q", input, path("out.glb")};
    if (triangulate) arguments.insert(arguments.begin(), "--triangulate");
    const auto result = run_tool(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    // Three faces: the bent quad's two triangles and the one in g2. The face with index 9 is
    // skipped, as there are only four vertices. The faces before usemtl have a material of their
    // own, which makes two with m.
    EXPECT_EQ(result.out,
              "objects: 1\ngroups: 2\nfaces built: 3\nfaces skipped: 1\n"
              "  a vertex index that does not exist: 1\nmaterials: 2\ntextures: 0\nwarnings: 1\n")
        << triangulate;
    EXPECT_EQ(result.err, "warning: " + input + ":6: 1 face has a vertex index that does not exist and is left out\n");
  }
  // Lines: their segments, built and left out.
  const std::string lines = write("lines.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 0 0\nl 1 2 3 4 1 9\n");
  // The line has five segments. 1-2, 2-3 and 3-4 are built; 4-1 joins two vertices at the origin,
  // and 1-9 names a vertex that does not exist.
  const auto result = run_tool({"--stats", "-q", lines, path("out.glb")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "objects: 1\ngroups: 1\nfaces built: 0\nfaces skipped: 0\nline segments built: 3\n"
            "line segments skipped: 2\n  a vertex index that does not exist: 1\n  both ends at one point: 1\n"
            "materials: 1\ntextures: 0\nwarnings: 2\n");
  EXPECT_EQ(result.err, "warning: " + lines +
                            ": 1 segment of a line has a vertex index that does not exist and is left out\nwarning: " +
                            lines + ": 1 segment of a line has both ends at one point and is left out\n");
}

TEST_F(ToolConvert, WarningsAreShownEvenWhenQuietAndCounted) {
  const std::string input = write("model.obj", "mtllib gone.mtl\nv 0 x 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  const std::string warnings = "warning: " + input +
                               ":1: the material library 'gone.mtl' cannot be opened; faces that use its materials "
                               "will be white\nwarning: " +
                               input +
                               ":2: 1 \"v\", \"vt\" or \"vn\" line has a number that cannot be read (this one); "
                               "the value is read as 0\n";
  const auto quiet = run_tool({"-q", input, path("out.glb")});
  EXPECT_EQ(quiet.status, 0);
  // Compared whole, so -q must drop everything except the warnings.
  EXPECT_EQ(quiet.err, warnings);
  const auto stats = run_tool({"--stats", input, path("out.glb")});
  // Without -q standard error has more than the warnings, so only the count on standard output is
  // checked.
  EXPECT_NE(stats.out.find("\nwarnings: 2\n"), std::string::npos) << stats.out;
  // Reading only: the same warnings, and the scene as before.
  const auto dumped = run_tool({"--dump-scene", input});
  EXPECT_EQ(dumped.status, 0);
  EXPECT_EQ(dumped.err, warnings);
  // The unreadable "x" came in as 0, just as the warning says.
  EXPECT_EQ(nlohmann::json::parse(dumped.out)["vertices"][0], nlohmann::json::parse("[0,0,0]"));
}

TEST_F(ToolConvert, ATextureFoundNowhereFailsUnlessItIsSkipped) {
  // The backslash is part of the test: the name is also tried with it as a folder separator.
  write("lib.mtl", "newmtl brick\nKd 1 0 0\nmap_Kd textures\\brick.png\n");
  const std::string input =
      write("house.obj", "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nusemtl brick\nf 1/1 2/1 3/1\n");
  // The same reason appears in the error and in the warning below, so it is written once.
  const std::string why = "no such file in " + folder_.string() +
                          " and the current directory (also with '\\' as a folder separator, in any letter case, "
                          "and as 'brick.png' alone)";
  const auto failed = run_tool({"-q", input, path("out.json")});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "The texture 'textures\\brick.png' of material 'brick' cannot be used: " + why +
                            "\n--skip-missing-textures converts the model with such materials left untextured.\n");
  // The failure must come before an output file appears.
  EXPECT_FALSE(fs::exists(path("out.json")));

  const auto skipped = run_tool({"-q", "--skip-missing-textures", input, path("out.json")});
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_EQ(skipped.err, "warning: material 'brick' is made without its texture 'textures\\brick.png': " + why + "\n");
  const auto model = nlohmann::json::parse(slurp(path("out.json")));
  // The material keeps its colour when the texture is left out: Kd 1 0 0 is full red, and the last
  // 255 makes it opaque.
  EXPECT_EQ(model["materials"][0]["color"], nlohmann::json::parse("[255,0,0,255]"));
  EXPECT_TRUE(model["materials"][0]["texture"].is_null());
}

TEST_F(ToolConvert, FailuresSayWhatWentWrongAndExitWithOne) {
  // The folder has a model's extension, so its name alone does not give it away.
  fs::create_directory(folder_ / "folder.obj");
  // The bad file is written while this table is being built, before the first run. Its second line
  // is a vertex without coordinates, hence ":2".
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {"missing input", {path("missing.obj")},
       path("missing.obj") + ": Can't open file! (No such file or directory)\n"},
      {"a folder as input", {path("folder.obj"), path("out.glb")},
       path("folder.obj") + ": Can't open file! (Is a directory)\n"},
      {"parse error", {write("bad.obj", "v 1 2 3\nv\n"), path("out.glb")}, path("bad.obj") + ":2: parse error\n"},
  };
  for (const auto& c : cases) {
    const auto result = run_tool(c.arguments);
    EXPECT_EQ(result.status, 1) << c.name;
    // The whole text is compared: a failure prints its reason and nothing else.
    EXPECT_EQ(result.err, c.message) << c.name;
    EXPECT_FALSE(fs::exists(path("out.glb"))) << c.name;
  }
}

TEST_F(ToolConvert, AnInputThatIsNoRegularFileIsRefusedAtOnceWithWhatItIs) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no FIFOs, sockets or terminals among its files";
#else
  // A FIFO with no writer, which an open that waits would wait on for ever,
  // and one that a writer holds open and never writes to.
  const std::string fifo = path("fifo.obj"), held = path("held.obj");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(held.c_str(), 0644), 0);
  // Opened for both reading and writing, a FIFO on Linux does not wait for another end, and this
  // descriptor then counts as its writer.
  const int writer = ::open(held.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::string socket = path("socket.obj");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address has a fixed array for the path, and strcpy below also needs room for the
  // terminating zero.
  ASSERT_LT(socket.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket.c_str());
  // Binding is what creates the socket's entry in the folder; nobody has to listen on it.
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  // The other side of a pseudo-terminal can be opened only after grantpt and unlockpt, in this
  // order.
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const std::string terminal_path = ::ptsname(terminal);
  const struct {
    std::string input;
    const char* what;
  } cases[] = {
      {fifo, "a FIFO"},
      {held, "a FIFO"},
      {socket, "a socket"},
      {terminal_path, "a terminal"},
      {"/dev/null", "a device"},
  };
  for (const auto& c : cases) {
    const std::string message = c.input + ": Can't open file! (Not a regular file: " + c.what + ")\n";
    // The three ways of reading an input must refuse it alike: converting, counting and dumping.
    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"--scene-stats"}, {"--dump-scene"}}) {
      std::vector<std::string> arguments = mode;
      arguments.push_back(c.input);
      // Only a conversion takes an output path.
      if (mode.empty()) arguments.push_back(path("out.glb"));
      const auto result = run_tool(arguments);
      EXPECT_EQ(result.status, 1) << c.input;
      // One exact message for each mode. A tool that waited on the FIFO would hang here instead of
      // failing.
      EXPECT_EQ(result.err, message) << c.input;
      EXPECT_EQ(result.out, "") << c.input;
    }
  }
  EXPECT_FALSE(fs::exists(path("out.glb")));
  ::close(writer);
  ::close(listener);
  ::close(terminal);
#endif
}

TEST_F(ToolConvert, AnOutputThatCannotBeWrittenIsAWrongArgumentAndNothingIsRead) {
  write("notes.txt", "not a folder");
  const std::string formats = "; the formats are .glb, .gltf, .dae or .json";
  // The first two outputs have a good extension but no usable folder; the other three are in a
  // good folder but name no format.
  const struct {
    std::string output, why;
  } cases[] = {
      {path("out/x.glb"), "the folder '" + path("out") + "' does not exist"},
      {path("notes.txt/x.glb"), "'" + path("notes.txt") + "' is not a folder"},
      {path("x.obj"), "'.obj' is not a format this tool writes" + formats},
      {path("out.skp"), "'.skp' is not a format this tool writes" + formats},
      {path("x"), "its name has no extension to choose a format" + formats},
  };
  // Checked before the input: one that cannot be opened does not matter.
  for (const std::string& input : {write("ok.obj", quad), path("missing.obj")}) {
    for (const auto& c : cases) {
      // The log is switched on so that any reading would show up as extra text in the comparison
      // below.
      const auto result = run_tool({"--progress-log", input, c.output});
      // Status 2 even for the missing input, which would give 1 if it were opened first.
      EXPECT_EQ(result.status, 2) << c.output;
      EXPECT_EQ(result.err, "Cannot write '" + c.output + "': " + c.why + "\n") << "nothing read, nothing reported";
      EXPECT_FALSE(fs::exists(c.output)) << c.output;
    }
  }
}

TEST_F(ToolConvert, AFolderThatCannotBeWrittenExitsWithTwoAndAnUnreadableInputWithOne) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps permissions in access lists, which these tests do not set";
#else
  const std::string input = write("model.obj", quad);
  const std::string unreadable = write("secret.obj", quad);
  fs::create_directory(folder_ / "locked");
  fs::create_directory(folder_ / "open");
  // 0555 lets the folder be listed and entered but allows no new files in it.
  fs::permissions(folder_ / "locked", fs::perms(0555));
  // Open to everyone, so in the second case only the unreadable input can be the cause.
  fs::permissions(folder_ / "open", fs::perms::all);
  fs::permissions(unreadable, fs::perms::none);
  // Root passes permission checks, so the runs are done as an ordinary user. The lambda hands its
  // findings back as one string, which is compared outside.
  const auto seen = orvane::test_support::run_unprivileged([&] {
    std::string text;
    for (const auto& [in, out] : {std::pair{input, path("locked/x.glb")}, std::pair{unreadable, path("open/x.glb")}}) {
      const auto result = run_tool({in, out});
      text += std::to_string(result.status) + " " + result.err;
    }
    return text;
  });
  // Restored before the assertion, which may end the test early.
  fs::permissions(folder_ / "locked", fs::perms(0755));
  ASSERT_TRUE(seen) << "the tool could not run as a user whom permissions bind";
  // The locked folder is a wrong argument with status 2; the unreadable input is a failed
  // conversion with status 1.
  EXPECT_EQ(*seen, "2 Cannot write '" + path("locked/x.glb") + "': the folder '" + path("locked") +
                       "' cannot be written (Permission denied)\n1 " + unreadable +
                       ": Can't open file! (Permission denied)\n");
  EXPECT_FALSE(fs::exists(path("locked/x.glb")));
  EXPECT_FALSE(fs::exists(path("open/x.glb")));
#endif
}

TEST_F(ToolConvert, ATextureFoundButUnreadableSaysTheSystemsReason) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps permissions in access lists, which these tests do not set";
#else
  write("lib.mtl", "newmtl brick\nmap_Kd brick.png\n");
  // Only the first bytes of a PNG. That is enough, since the file's permissions stop it from being
  // read.
  const std::string image = write("brick.png", "\x89PNG");
  fs::permissions(image, fs::perms::none);
  const std::string input = write("model.obj", "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nusemtl brick\n"
                                               "f 1/1 2/1 3/1\n");
  fs::create_directory(folder_ / "open");
  // The ordinary user must be able to create files here, or the output folder would be refused
  // before the texture is looked at.
  fs::permissions(folder_ / "open", fs::perms::all);
  const auto seen = orvane::test_support::run_unprivileged([&] {
    const auto result = run_tool({"-q", input, path("open/x.glb")});
    return std::to_string(result.status) + " " + result.err;
  });
  ASSERT_TRUE(seen) << "the tool could not run as a user whom permissions bind";
  // The texture was found, so the message names the image and the system's reason instead of the
  // places searched.
  EXPECT_EQ(*seen, "1 The texture 'brick.png' of material 'brick' cannot be used: " + image +
                       " cannot be read (Permission denied)\n--skip-missing-textures converts the model with such "
                       "materials left untextured.\n");
#endif
}

// orvane-import x.obj lib.json, where x.obj reads lib.json as its library:
// the library, or a texture, would be replaced by the model made from it.
TEST_F(ToolConvert, TheOutputMayBeNoFileThatTheConversionReads) {
  // A real image, so that the conversion at the end of the test can succeed with it.
  const std::string image = slurp(std::string(ORVANE_SOURCE_DIR) + "/examples/cottage/textures/wood.png");
  // A library may have any name; this one ends in an output format's extension, so only the check
  // for files being read can refuse it.
  const std::string library = write("lib.json", "newmtl wood\nKd 1 0 0\nmap_Kd wood.glb\n");
  const std::string texture = write("wood.glb", image);  // a PNG, whatever its name says
  const std::string input = write("x.obj", "mtllib lib.json\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nusemtl wood\n"
                                           "f 1/1 2/1 3/1\n");
  // As found: in the input's folder, joined with '/'.
  const std::string found_library = folder_.string() + "/lib.json", found_texture = folder_.string() + "/wood.glb";
  // The third output is the library again, spelled with "./": comparing the texts of the paths
  // would not find it.
  const struct {
    std::string output, why;
  } cases[] = {
      {library, "'" + library + "' is the material library " + found_library + " that the input reads"},
      {texture, "'" + texture + "' is the texture " + found_texture + " of material 'wood'"},
      {path("./lib.json"),
       "'" + path("./lib.json") + "' is the material library " + found_library + " that the input reads"},
  };
  for (const auto& c : cases) {
    const auto result = run_tool({"-q", input, c.output});
    EXPECT_EQ(result.status, 1) << c.output;
    EXPECT_EQ(result.err, c.why + ": give another output\n") << c.output;
    // Refusing is not enough: the library and the texture must also keep their contents.
    EXPECT_EQ(slurp(library), "newmtl wood\nKd 1 0 0\nmap_Kd wood.glb\n");
    EXPECT_EQ(slurp(texture), image);
  }
  // Another name of the same file is the same file.
  std::error_code link_error;
  // The form with an error code does not throw, so a file system without hard links just skips
  // this part.
  fs::create_hard_link(library, path("another name.json"), link_error);
  if (!link_error) {
    const auto linked = run_tool({"-q", input, path("another name.json")});
    EXPECT_EQ(linked.status, 1) << linked.err;
    EXPECT_EQ(slurp(library), "newmtl wood\nKd 1 0 0\nmap_Kd wood.glb\n");
  }
  // A harmless output name works with the same input, which shows that the refusals above came
  // from the output alone.
  EXPECT_EQ(run_tool({"-q", input, path("model.glb")}).status, 0);
}

TEST_F(ToolConvert, ALibraryGivenAsTheInputIsRefusedAndTheModelBesideItStays) {
  // orvane-import cottage.mtl would write cottage.glb: the model there must
  // stay as it was.
  const std::string library = write("cottage.mtl", "newmtl wood\nKd 0.5 0.3 0.1\nmap_Kd wood.png\n");
  write("cottage.glb", "the good model");
  // With no output given, the tool would choose the cottage.glb that lies beside the library.
  const auto result = run_tool({library});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, library + ": no OBJ data (is it an OBJ file?)\n");
  EXPECT_EQ(slurp(path("cottage.glb")), "the good model");
}

#ifndef _WIN32
// Starts the tool with --progress-log, waits until its log shows `wait_for`,
// sends `signal_number`, and collects its exit and what it printed.
struct signalled_run_t {
  // Stays 0 if the process could not be started, which reads as a normal exit with status 0 and so
  // fails the checks of the callers.
  int status = 0;  // as waitpid reports it
  std::string err;
};

signalled_run_t run_and_signal(std::vector<std::string> arguments, const std::string& wait_for, int signal_number) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard error becomes the pipe's write end, and the next action closes the read
  // end that it has no use for.
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  const std::string tool = std::string(ORVANE_BINARY_DIR) + "/bin/orvane-import";
  arguments.insert(arguments.begin(), {tool, "--progress-log"});
  std::vector<char*> argv;
  // These pointers lead into the strings of arguments, which must not change until the process has
  // started. The list ends with a null pointer, as exec requires.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  signalled_run_t run;
  if (spawned != 0) return run;
  bool sent = false;
  char block[256];
  // The parent has closed its own write end, so read returns 0 once the child is gone. Reading
  // goes on after the signal, which collects the last messages and keeps the child from blocking
  // on a full pipe.
  for (ssize_t got; (got = ::read(pipe_ends[0], block, sizeof block)) > 0;) {
    run.err.append(block, static_cast<std::size_t>(got));
    // The search covers all the text so far, because a stage's name may be split between two
    // reads. The flag limits the signal to one.
    if (!sent && run.err.find(wait_for) != std::string::npos) {
      ::kill(child, signal_number);
      sent = true;
    }
  }
  ::close(pipe_ends[0]);
  ::waitpid(child, &run.status, 0);
  return run;
}
#endif

// A model big enough that every stage is still at work when a signal comes:
// a grid of 600 x 600 quads with texture coordinates.
[[maybe_unused]] std::string grid(int size) {
  // A row has size + 1 vertices, so size 600 gives 601 x 601 = 361,201 of them. They all come with
  // a texture coordinate, though the faces use only the first.
  std::string obj;
  for (int y = 0; y <= size; ++y)
    for (int x = 0; x <= size; ++x)
      obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\nvt 0 0\n";
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // OBJ indices start at 1. For size 600 the first quad is 1, 2, 603, 602: two neighbours in
      // the first row, then the two above them in reverse, which keeps the corners in order around
      // the face.
      const int a = y * (size + 1) + x + 1, b = a + 1, c = a + size + 2, d = a + size + 1;
      obj += "f " + std::to_string(a) + "/1 " + std::to_string(b) + "/1 " + std::to_string(c) + "/1 " +
             std::to_string(d) + "/1\n";
    }
  }
  return obj;
}

[[maybe_unused]] void expect_nothing_left_but(const fs::path& folder, const std::string& kept) {
  // Looks at what is in the folder rather than for a certain name, so a temporary file is caught
  // whatever it is called.
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string(), kept) << "left behind: " << entry.path();
}

TEST_F(ToolConvert, StopSignalsInEveryStageWriteNothingAndExitAsTheSignalSays) {
#ifdef _WIN32
  GTEST_SKIP() << no_signals;
#else
  const std::string input = write("big.obj", grid(600));
  const std::string output = path("big.glb");
  // Each of the three stages is stopped by two different signals, to show that neither the stage
  // nor the signal matters.
  const struct {
    int signal_number;
    const char* stage;
  } cases[] = {
      {SIGINT, "Parsing obj file..."},          {SIGTERM, "Parsing obj file..."},
      {SIGINT, "Creating SketchUp model..."},   {SIGHUP, "Creating SketchUp model..."},
      {SIGINT, "\tSaving..."},                  {SIGTERM, "\tSaving..."},
  };
  for (const auto& c : cases) {
    const auto run = run_and_signal({input, output}, c.stage, c.signal_number);
    // The tool must catch the signal and exit by itself; a process that the signal killed would
    // fail here.
    ASSERT_TRUE(WIFEXITED(run.status)) << c.stage << " " << c.signal_number << ": " << run.err;
    // The shell's convention: SIGHUP 1 gives 129, SIGINT 2 gives 130 and SIGTERM 15 gives 143.
    EXPECT_EQ(WEXITSTATUS(run.status), 128 + c.signal_number) << c.stage << ": " << run.err;
    EXPECT_NE(run.err.find("Cancelled; nothing was written."), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Wrote"), std::string::npos) << run.err;
    // The input alone may remain, so the next case also starts from a clean folder.
    expect_nothing_left_but(folder_, "big.obj");
  }
#endif
}

TEST_F(ToolConvert, AKilledSaveLeavesNoTemporaryFile) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows output file has a temporary name until complete; a killed run may leave it";
#else
  const std::string input = write("big.obj", grid(600));
  // SIGKILL cannot be caught, so no cleanup in the tool can run. The folder stays clean only if
  // the unfinished file has no name in it.
  const auto run = run_and_signal({input, path("big.glb")}, "\tSaving...", SIGKILL);
  // Shows that the signal really ended the process; a save that had finished first would prove
  // nothing.
  ASSERT_TRUE(WIFSIGNALED(run.status));
  expect_nothing_left_but(folder_, "big.obj");
#endif
}

TEST_F(ToolConvert, AFileSizeLimitFailsTheSaveWithAMessage) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file size limit (ulimit -f) to make a write fail";
#else
  // Smaller than the grid of the signal tests, but its model still has to exceed the limit set
  // below.
  const std::string input = write("model.obj", grid(100));
  const std::string tool = std::string(ORVANE_BINARY_DIR) + "/bin/orvane-import";
  // The limit is inherited by the tool, which exec puts in the shell's place. Standard error is
  // sent to standard output because the pipe carries only that.
  const std::string command = "ulimit -f 64; exec " + orvane::test_support::shell_quote(tool) + " -q " +
                              orvane::test_support::shell_quote(input) + " " +
                              orvane::test_support::shell_quote(path("model.glb")) + " 2>&1";
  const std::string said = run_tool_through(command);
  // The text of EFBIG, which a write returns only while SIGXFSZ is ignored; otherwise the signal
  // would end the tool without a word.
  EXPECT_EQ(said, "Cannot save '" + path("model.glb") + "': File too large\n");
  // The part written before the limit must be gone as well.
  expect_nothing_left_but(folder_, "model.obj");
#endif
}

}  // namespace

// The shadeloom program, run as a user runs it: exit codes, messages on
// standard error, the object saved.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "modeler/formats/json/json_io.h"
#include "qx_version.h"
#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"


namespace {

using CliRun = qxtest::ShadeloomRun;
using qxtest::fileText;

using qxtest::tempPath;

using qxtest::shadeloom;

// The path comes back already in double quotes, ready to paste into an argument string; callers
// that use tempPath directly add their own. A failed save is recorded with EXPECT, because gtest's
// ASSERT macros cannot be used in a function that returns a value, so the test goes on with the
// path.
std::string writeObject(const std::string& name, const modeler::Object& object) {
    std::string path = tempPath(name), error;
    EXPECT_TRUE(modeler::saveJsonObjectFile(path, object, &error)) << error;
    return "\"" + path + "\"";
}

// An empty part is found in every text, so a case that expects "" would check nothing.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Cli, HelpNamesTheSubcommandsAndExitCodes) {
    CliRun run = shadeloom("--help");
    EXPECT_EQ(run.exitCode, 0);
    for (const char* part : {"info", "run", "Exit codes", "0  the command ran", "1  the plug-in showed an error",
                             "2  unusable arguments"})
        EXPECT_TRUE(contains(run.out, part)) << part << "\n" << run.out;
    // Help for run has to work without a server or an object, although a real run without objects
    // ends in 2.
    CliRun runHelp = shadeloom("run --help");
    EXPECT_EQ(runHelp.exitCode, 0);
    EXPECT_TRUE(contains(runHelp.out, "--plugin")) << runHelp.out;
}

TEST(Cli, InfoListsTheServersWithTheirTags) {
    CliRun run = shadeloom("info");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The spaces inside these texts count: the alignment of the tag listing is part of what is
    // matched.
    for (const char* part : {"servers: 5", "QX_UpdateVNorms (CommandSequence)", "0x00000 user name:      \"QX Update VNormals\"",
                             "0x50000 selection mode: \"pnt\"", "QX_ClearSurfVNorms", "QX_SelBySmGroup"})
        EXPECT_TRUE(contains(run.out, part)) << part << "\n" << run.out;
}

TEST(Cli, VersionAndMessagesSpeakAsTheProgram) {
    CliRun version = shadeloom("--version");
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 can match only at the very start, so this tests how the output begins;
    // contains would accept the text anywhere.
    EXPECT_EQ(version.out.rfind("shadeloom " QX_SHADELOOM_VERSION, 0), 0u) << version.out;
    EXPECT_TRUE(contains(shadeloom("info").out, "shadeloom " QX_SHADELOOM_VERSION)) << "info";

    CliRun unknown = shadeloom("frobnicate x.json");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err.rfind("shadeloom: unknown command frobnicate (commands: info, run, render, convert)", 0), 0u)
        << unknown.err;
    for (const char* arguments : {"run QX_UpdateVNorms", "run QX_UpdateVNorms x.json --frobnicate", "render x.json"}) {
        CliRun refused = shadeloom(arguments);
        EXPECT_EQ(refused.exitCode, 2) << arguments;
        EXPECT_EQ(refused.err.rfind("shadeloom: ", 0), 0u) << arguments << ": " << refused.err;
    }

    // The plug-in library carries the same version.
    EXPECT_TRUE(contains(fileText(qxtest::pluginPath()), "QX Shadeloom " QX_SHADELOOM_VERSION));

    // Counts agree in number.
    std::string one = writeObject("one.json", qxtest::ObjectBuilder().surface("Default", 30).grid(1, 1).build());
    CliRun single = shadeloom("run QX_UpdateVNorms " + one);
    EXPECT_EQ(single.exitCode, 0) << single.err;
    // The ": " in front keeps 11 from passing as 1, and the comma right after "polygon" rules out
    // the plural.
    EXPECT_TRUE(contains(single.out, ": 1 polygon, 0 selected")) << single.out;
    EXPECT_TRUE(contains(single.out, "4 corner values, 0 point values")) << single.out;
}

TEST(Cli, RunUpdatesTheNormalsAndSavesTheObject) {
    std::string input = writeObject("cube.json", qxtest::ObjectBuilder().surface("Default", 30).cube().build());
    std::string output = tempPath("cube_out.json");
    // A file left under this name would let the load below succeed even if the run saved nothing.
    // The result is ignored because the file is usually absent.
    std::remove(output.c_str());
    CliRun run = shadeloom("run QX_UpdateVNorms " + input + " -o \"" + output + "\"");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "6 polygons, 0 selected")) << run.out;
    // Six faces with four corners each give 6 × 4 = 24 values.
    EXPECT_TRUE(contains(run.out, "normal map \"QX_VNormals\": 24 corner values")) << run.out;
    modeler::Object saved;
    std::string error;
    ASSERT_TRUE(modeler::loadJsonObjectFile(output, &saved, &error)) << error;
    const modeler::Float3* corner = qxtest::cornerValue(saved, "QX_VNormals", 0, 0, 0);
    // This has to be an ASSERT, since the next check dereferences the pointer.
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(*corner, (modeler::Float3{0, 0, -1}));  // 30 degrees keeps the cube's faces flat
    EXPECT_EQ(saved.surfaces[0].normalMap, std::string("QX_VNormals"));
}

TEST(Cli, ExitCodesTellMessagesErrorsAndUnusableInputApart) {
    qxtest::ObjectBuilder curve;
    curve.surface("Default", 60).grid(1, 1);
    // A two-point curve over points the grid already has. One such polygon beside the quad is
    // enough for the command to refuse the geometry.
    curve.polygon({0, 1}, "", "", false, kTypeCURV);
    std::string curveFile = writeObject("curve.json", curve.build());
    qxtest::ObjectBuilder empty;
    // The order of calls matters: the grid goes into the layer begun last, the background one,
    // which leaves the foreground without polygons.
    empty.surface("Default", 60).layer("fg").background("bg").grid(1, 1);
    std::string emptyForeground = writeObject("empty_fg.json", empty.build());
    std::string badJson = tempPath("bad.json");
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the program reads it. The point has two numbers instead of three.
    std::ofstream(badJson) << R"({"layers": [{"points": [[0, 0]]}]})";
    std::string good = writeObject("good.json", qxtest::ObjectBuilder().grid(1, 1).build());

    struct Case {
        std::string arguments;
        int exitCode;
        std::string err;  // standard error must contain this
    };
    // An empty foreground only informs, so it ends in 0. A plug-in error or a refused activation
    // gives 1, and arguments or files that cannot be used give 2.
    const std::vector<Case> cases = {
        {"run QX_UpdateVNorms " + curveFile, 1, "error: Failed because geometry contains primitives other than polygons"},
        {"run QX_UpdateVNorms " + emptyForeground, 0, "info: No polygons found in FG layer(s)"},
        {"run QX_UpdateVNorms \"" + tempPath("missing.json") + "\"", 2, "cannot open"},
        {"run QX_UpdateVNorms \"" + badJson + "\"", 2, "layers[0].points[0]: a point is [x, y, z], found 2 values"},
        {"run QX_Nothing " + good, 2, "no server \"QX_Nothing\" (it has: QX_EditSmGroups, QX_UpdateVNorms"},
        {"run QX_UpdateVNorms " + good + " --plugin \"" + tempPath("none.so") + "\"", 2, "cannot load the plug-in"},
        {"run QX_UpdateVNorms " + good + " -o \"" + tempPath("out.xyz") + "\"", 2, "cannot write this kind of file"},
        {"run QX_UpdateVNorms", 2, "give the objects to run on, or --files-from FILE"},
        {"run QX_UpdateVNorms " + good + " --frobnicate", 2, "frobnicate"},
        {"", 2, "give a command"},
        {"run QX_UpdateVNorms " + good + " --activation-version 2", 1, "the activation returned 1"},
    };
    for (const Case& c : cases) {
        // Names the arguments in every failure of this round; the checks are EXPECTs, so the
        // remaining cases still run.
        SCOPED_TRACE(c.arguments);
        CliRun run = shadeloom(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_TRUE(contains(run.err, c.err)) << run.err;
    }
}

}  // namespace

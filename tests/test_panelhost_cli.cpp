// shadeloom run with --events and --snapshot, run as a user runs it: a bad
// script stops before the command, a good one drives the panel and leaves
// its pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "host/lw_types.h"
#include "modeler/formats/json/json_io.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

using qxtest::fileText;
using qxtest::inQuotes;
using CliRun = qxtest::ShadeloomRun;

using qxtest::tempPath;
using qxtest::shadeloom;

// Runs the shadeloom tool on a small cube file and judges each run by its exit code, its error
// text and the files it leaves. SetUp writes the cube and clears the output and picture paths, so
// exists() afterwards speaks for this run alone. The tests hand over the script as an argument or
// as a file named after an @.
class PanelCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        input = tempPath("cube.json");
        output = tempPath("out.json");
        picture = tempPath("panel.png");
        ASSERT_TRUE(modeler::saveJsonObjectFile(input, qxtest::ObjectBuilder().cube().build(), &error)) << error;
        // The result is ignored because there may be nothing to remove; a file left by an earlier
        // run would upset the checks that a stopped run wrote none.
        std::remove(output.c_str());
        std::remove(picture.c_str());
    }
    bool exists(const std::string& path) { return std::ifstream(path).good(); }

    std::string input, output, picture;
};

TEST_F(PanelCli, ABadScriptStopsTheRunBeforeTheCommandWithItsPosition) {
    // Columns count from 1: "key 1; " fills seven, "keydown " the next eight, so F1 starts at 16.
    CliRun run = shadeloom("run QX_EditSmGroups " + inQuotes(input) + " --events \"key 1; keydown F1\" --snapshot " +
                           inQuotes(picture) + " -o " + inQuotes(output));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--events: line 1:16: unknown key \"F1\""), std::string::npos) << run.err;
    EXPECT_FALSE(exists(output));
    EXPECT_FALSE(exists(picture));

    std::string script = tempPath("bad_script.txt");
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before the tool reads it.
    std::ofstream(script) << "key 1\n\n  pick \"History\"\n";
    run = shadeloom("run QX_EditSmGroups " + inQuotes(input) + " --events @" + inQuotes(script) + " -o " + inQuotes(output));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find(script + ": line 3:17: expected an entry number"), std::string::npos) << run.err;
    EXPECT_FALSE(exists(output));
}

TEST_F(PanelCli, AScriptFromAFileDrivesThePanelAndLeavesItsPictures) {
    std::string script = tempPath("script.txt"), early = tempPath("early.png");
    std::ofstream(script) << "# switch group 1 on, then accept\nkey 1\nsnapshot " << inQuotes(early) << "\nok\n";
    CliRun run = shadeloom("run QX_EditSmGroups " + inQuotes(input) + " --events @" + inQuotes(script) + " --snapshot " +
                           inQuotes(picture) + " -o " + inQuotes(output));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // A PNG file starts with one byte that is not text, so the letters begin at index 1.
    EXPECT_EQ(fileText(early).substr(1, 3), "PNG");
    EXPECT_EQ(fileText(picture), fileText(early));  // OK changed nothing on the panel's face
    modeler::Object saved;
    std::string error;
    ASSERT_TRUE(modeler::loadJsonObjectFile(output, &saved, &error)) << error;
    for (const modeler::Polygon& polygon : saved.layers.at(0).polygons) EXPECT_EQ(polygon.tags.count(kTypeSmGr), 1u);
}

TEST_F(PanelCli, AnEventThatCannotBeFollowedClosesThePanelAndFailsTheRun) {
    // This script parses, so the panel opens and key 1 is followed; the button's label can only be
    // looked up while the panel runs. The exit code is 2, as for a script that does not parse.
    CliRun run = shadeloom("run QX_SelBySmGroup " + inQuotes(input) + " --events \"key 1; button \\\"Nope\\\"\" -o " +
                           inQuotes(output));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("events: error: line 1:8: the panel \"QX Select By Smooth Group...\" has no button "
                           "labelled \"Nope\""),
              std::string::npos)
        << run.err;
}

}  // namespace

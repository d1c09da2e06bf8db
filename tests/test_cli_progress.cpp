// Progress and timings: a progress line only on a terminal, --timings at the
// end, --quiet keeps only what went wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>

#include "modeler/formats/object_files.h"
#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

using qxtest::contains;
using qxtest::inQuotes;
using qxtest::ShadeloomRun;

using qxtest::shadeloom;

// A flat grid of side × side quads as OBJ text.
void writeGridObj(const std::string& path, int side) {
    std::string text;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int a = y * (side + 1) + x + 1, b = a + side + 1;
            text += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(b + 1) + " " +
                    std::to_string(b) + "\n";
        }
    qxtest::writeFileBytes(path, text);
}

TEST(CliProgress, TimingsAtTheEndAndNoProgressLineWithoutATerminal) {
    qxtest::ScratchFolder scratch;
    writeGridObj(scratch.file("grid.obj"), 300);
    // The line shows at once, so no run needs to be long enough for it.
    std::string run = "run QX_UpdateVNorms " + inQuotes(scratch.file("grid.obj")) + " -o " +
                      inQuotes(scratch.file("out.obj")) + " --timings --progress-after 0";
    ShadeloomRun piped = shadeloom(run);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    for (const char* line : {"timing: load ", "timing: command ", "timing: save ", "timing: peak memory "})
        EXPECT_TRUE(contains(piped.err, line)) << line << "\n" << piped.err;
    EXPECT_FALSE(contains(piped.err, "\033[K")) << "a progress line went to a file";

#ifndef _WIN32
    // On a terminal (script gives the program one) the same run shows it.
    if (!qxtest::terminalAvailable()) GTEST_SKIP() << "no script(1) for a terminal";
    ShadeloomRun shown = qxtest::runShadeloomOnTerminal(run, scratch.file("terminal.txt"));
    ASSERT_EQ(shown.exitCode, 0) << shown.out;
    const std::string& onTerminal = shown.out;
    EXPECT_TRUE(contains(onTerminal, "\033[K")) << "no progress line on the terminal:\n" << onTerminal;
    // Each phase counts its work, so the line shows its share done.
    for (const char* phase : {"load", "command", "save"})
        EXPECT_TRUE(std::regex_search(onTerminal, std::regex(std::string("\r") + phase + ": [0-9]+% \\([0-9.]+ s\\)")))
            << phase << " shows no share done:\n" << onTerminal;
    // Without the hidden setting a short run shows none.
    std::string quick = "run QX_UpdateVNorms " + inQuotes(qxtest::examplePath("bevelled_box.json"));
    ShadeloomRun quickRun = qxtest::runShadeloomOnTerminal(quick, scratch.file("quick.txt"));
    ASSERT_EQ(quickRun.exitCode, 0) << quickRun.out;
    EXPECT_FALSE(contains(quickRun.out, "\033[K"));
#endif
}

TEST(CliProgress, QuietKeepsOnlyWhatWentWrong) {
    qxtest::ScratchFolder scratch;
    qxtest::ObjectBuilder empty;
    empty.surface("Default", 60).layer("fg").background("bg").grid(1, 1);
    std::string error, input = scratch.file("empty_fg.json");
    ASSERT_TRUE(modeler::saveObjectFile(input, empty.build(), {}, &error)) << error;
    ShadeloomRun quiet = shadeloom("run QX_UpdateVNorms " + inQuotes(input) + " --quiet");
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
    ShadeloomRun failed = shadeloom("run QX_UpdateVNorms " + inQuotes(qxtest::examplePath("curve_among_faces.json")) + " -q");
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(contains(failed.err, "error: Failed because geometry contains primitives other than polygons"));

    // render takes the same two options.
    std::string picture = scratch.file("box.png");
    ShadeloomRun drawn = shadeloom("render " + inQuotes(qxtest::examplePath("bevelled_box.json")) + " -o " +
                                   inQuotes(picture) + " --quiet --timings");
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
    EXPECT_EQ(drawn.out, "") << "--quiet keeps the picture's line back";
    for (const char* line : {"timing: load ", "timing: render ", "timing: peak memory "})
        EXPECT_TRUE(contains(drawn.err, line)) << line << "\n" << drawn.err;
    EXPECT_FALSE(qxtest::fileText(picture).empty());
}

}  // namespace

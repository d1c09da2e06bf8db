// What the program says about the files it is given, through the real
// program: each message names what happened and what to do, and files that
// only look odd (old Macintosh line ends, a bare `usemtl`) are read.
#include <gtest/gtest.h>

#include <string>

#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

using qxtest::contains;
using qxtest::inQuotes;

// One folder serves the whole table, and the cases run in order. A case with a file text writes
// in.obj anew; one with "" finds in.obj as the last such case left it. Exit code and standard
// error are checked for each case, standard output only for the two picked out by name at the end.
TEST(CliFileMessages, EachFileCaseGivesItsOwnMessageAndExitCode) {
    qxtest::ScratchFolder folder;
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    struct Case {
        const char* what;
        std::string file;      // written as in.obj, "" for none
        std::string arguments;  // {in} and {dir} stand for the file and the folder
        int exitCode;
        std::string says;     // on standard error
        std::string saysNot;  // "" for nothing
    };
    // Texts with NULs are given their length, 8 and 10 bytes. Their literals are split before the
    // digit 0, since "\00" would be one octal escape and the digit would be lost. The .glb and
    // .gltf inputs are never created, so those refusals rest on the name alone. Forbidding "known"
    // also catches "unknown".
    const Case cases[] = {
        {"UTF-16 text", std::string("\xFF\xFEv\0 \0" "0\0", 8), "run QX_UpdateVNorms {in}", 2,
         "in.obj: the text is UTF-16; convert it to UTF-8", "NUL"},
        {"UTF-16 without a mark", std::string("v\0 \0" "0\0 \0" "0\0", 10), "run QX_UpdateVNorms {in}", 2,
         "UTF-16; convert it to UTF-8", ""},
        {"a bare usemtl", square + "usemtl\nf 1 2 3 4\n", "run QX_UpdateVNorms {in} -o {dir}/out.obj", 0,
         "warning: {in}:5: \"usemtl\" names no material; the faces after it get the surface \"Default\"", ""},
        {"lone carriage returns", "v 0 0 0\rv 1 0 0\rv 1 1 0\rf 1 2 3\r", "run QX_UpdateVNorms {in}", 0,
         "", "error"},  // (and the summary counts the face, below)
        {"faces under s off", square + "s off\nf 1 2 3\nf 1 3 4\n", "run QX_UpdateVNorms {in}", 0,
         "info: {in}: 2 faces are under \"s off\", which here still smooths by its surface's angle; give "
         "--smoothing-angle 0 to keep such faces flat",
         ""},
        {"s off with --smoothing-angle 0", square + "s off\nf 1 2 3\n", "run QX_UpdateVNorms {in} --smoothing-angle 0",
         0, "", "s off"},
        {"s off, quiet", square + "s off\nf 1 2 3\n", "run QX_UpdateVNorms {in} -q", 0, "", "s off"},
        {"rendering glTF", "", "render {dir}/x.glb -o {dir}/x.png", 2,
         "x.glb: .glb files are written, not read (reads: .json, .obj", ""},
        {"running on glTF", "", "run QX_UpdateVNorms {dir}/X.gltf", 2, ".gltf files are written, not read", "known"},
        {"glTF as input format", "", "run QX_UpdateVNorms - --input-format gltf -o -", 2,
         "--input-format: gltf is written, not read (reads: json, obj", ""},
        {"an unknown output format", "", "run QX_UpdateVNorms - --input-format obj -o - --output-format fbx", 2,
         "--output-format: unknown format \"fbx\" (writes: json, obj, gltf, glb", ""},
        {"standard output without a format", "", "run QX_UpdateVNorms {in} -o -", 2,
         "wants --output-format (json, obj, gltf, glb", ""},
        {"the help", "", "run --help", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = folder.file("in.obj");
        if (!c.file.empty()) qxtest::writeFileBytes(in, c.file);
        // Paths go in without quotes, so the folder's path must hold nothing the shell would split
        // or expand. Each loop ends only when its mark is gone, so the path must not contain the
        // mark either.
        auto fill = [&](std::string text) {
            for (size_t at; (at = text.find("{in}")) != std::string::npos;) text.replace(at, 4, in);
            for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, folder.path);
            return text;
        };
        std::string arguments = fill(c.arguments);
        // " - " with a space on both sides finds the object read from standard input; an "-o -" at
        // the end of the arguments does not match and gets no redirection. in.obj must exist by
        // then, or the shell fails before the program starts.
        qxtest::ShadeloomRun run = qxtest::runShadeloom(arguments + (contains(c.arguments, " - ") ? " < " + inQuotes(in) : ""),
                                                        "file_messages_");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_TRUE(contains(run.err, fill(c.says))) << run.err;
        if (!c.saysNot.empty()) {
            EXPECT_FALSE(contains(run.err, c.saysNot)) << run.err;
        }
        // The exit code alone would not show that the lone carriage returns ended lines; the
        // counted face does.
        if (std::string(c.what) == "lone carriage returns") {
            EXPECT_TRUE(contains(run.out, "object \"in\": 1 polygon")) << run.out;
        }
        if (std::string(c.what) == "the help") {
            EXPECT_TRUE(contains(run.out, "--output-format") && contains(run.out, "json, obj, gltf, glb")) << run.out;
        }
    }
}

// An object read from standard input is named after --name, else "stdin".
TEST(CliFileMessages, AnObjectFromStandardInputIsNamedAfterNameOrStdin) {
    qxtest::ScratchFolder folder;
    const std::string in = folder.file("in.obj");
    qxtest::writeFileBytes(in, "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n");
    // The result goes to a file, so the summary stays on standard output, where it can be checked.
    // The redirection is left out here so that --name can be added before it.
    const std::string base = "run QX_UpdateVNorms - --input-format obj -o " + inQuotes(folder.file("out.json"));
    qxtest::ShadeloomRun run = qxtest::runShadeloom(base + " < " + inQuotes(in), "stdin_name_");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(qxtest::fileText(folder.file("out.json")), "\"name\": \"stdin\""));
    EXPECT_TRUE(contains(run.out, "object \"stdin\"")) << run.out;
    run = qxtest::runShadeloom(base + " --name Crate < " + inQuotes(in), "stdin_name_");
    // Both runs write out.json, so the check below needs this one to have succeeded; otherwise it
    // could read the first run's file.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(qxtest::fileText(folder.file("out.json")), "\"name\": \"Crate\""));
}

TEST(CliFileMessages, ANulInAnEventScriptIsReportedAsSuch) {
    qxtest::ScratchFolder folder;
    const std::string script = folder.file("events.txt");
    qxtest::writeFileBytes(script, std::string("key 1;\0 ok\n", 11));
    qxtest::ShadeloomRun run = qxtest::runShadeloom(
        "run QX_EditSmGroups " + inQuotes(qxtest::examplePath("cylinder.json")) + " --events @" + inQuotes(script),
        "events_nul_");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(contains(run.err, "events.txt: line 1:7: holds a NUL byte")) << run.err;
}

}  // namespace

// What the program says to a user who gave it something it cannot use,
// through the real program: each message names what was given and what to
// type instead (the files of a folder, the nearest server or option, the
// commands there are), and what can be done for the user is done (a missing
// --output-dir folder made, standard input read by render).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

using qxtest::contains;
using qxtest::inQuotes;

// The objects and mistaken files of the cases, in one scratch folder.
void fillFolder(const std::string& dir) {
    namespace fs = std::filesystem;
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
    qxtest::writeFileBytes(dir + "/in.obj", square);
    fs::create_directories(dir + "/assets");
    fs::copy_file(qxtest::examplePath("bevelled_box.lwo"), dir + "/assets/box.lwo");
    fs::copy_file(qxtest::examplePath("two_layers.lwo"), dir + "/assets/layers.lwo");
    qxtest::writeFileBytes(dir + "/assets/notes.txt", "not an object\n");
    fs::create_directories(dir + "/empty");
    qxtest::writeFileBytes(dir + "/broken.json", "{");
    fs::copy_file(qxtest::examplePath("bevelled_box.lwo"), dir + "/noext");  // LWO2, read by its content
    qxtest::writeFileBytes(dir + "/model.fbx", "; FBX 7.4.0 project file\n");
    qxtest::writeFileBytes(dir + "/scene.blend", "BLENDER-v300");
    qxtest::writeFileBytes(dir + "/binary.obj", std::string("Kaydara FBX Binary  \0\x1A\0", 23));
    std::string lwo3 = qxtest::fileText(qxtest::examplePath("bevelled_box.lwo"));
    lwo3.replace(8, 4, "LWO3");
    qxtest::writeFileBytes(dir + "/new.lwo", lwo3);
}

std::string expand(std::string text, const std::string& dir) {
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
    for (size_t at; (at = text.find("{in}")) != std::string::npos;) text.replace(at, 4, dir + "/in.obj");
    return text;
}

TEST(CliGuidance, EachMistakeSaysWhatToDoInstead) {
    qxtest::ScratchFolder folder;
    const std::string& dir = folder.path;
    fillFolder(dir);
    const std::string runHelp = "shadeloom: 'shadeloom run --help' lists its options";
    struct Case {
        const char* what;
        std::string arguments;  // {dir}: the scratch folder, {in}: a good OBJ file in it
        int exitCode;
        std::vector<std::string> err;  // standard error holds each
        std::string errNot;            // ... and not this ("" for nothing)
        std::vector<std::string> out;  // standard output holds each
        std::string outNot;
        std::function<void()> check;   // what the run must have left, when anything
    };
    const Case cases[] = {
        // A folder as input, for one object or a batch: the input is named, not the output.
        {"a folder as the object", "run QX_UpdateVNorms {dir}/assets", 2,
         {"shadeloom: {dir}/assets is a folder: give its files, e.g. {dir}/assets/*.lwo"}, "cannot read"},
        {"a folder in a batch", "run QX_UpdateVNorms {dir}/assets/ --output-dir {dir}/out", 2,
         {"{dir}/assets/ is a folder: give its files, e.g. {dir}/assets/*.lwo"}, "--output-dir"},
        {"a folder without objects", "render {dir}/empty -o {dir}/x.png", 2,
         {"{dir}/empty is a folder, and holds no object file (json, obj, lwo): give object files"}, ""},
        {"a file of no readable format in a batch",
         "run QX_UpdateVNorms {dir}/assets/notes.txt {in} --output-dir {dir}/out", 2,
         {"{dir}/assets/notes.txt: cannot read this kind of file (reads: .json, .obj, .lwo)"}, "--output-dir"},
        {"a batch input whose result has no extension",
         "run QX_UpdateVNorms {dir}/noext {in} --output-dir {dir}/out", 2,
         {"{dir}/noext: its result would be saved as {dir}/out/noext, whose extension names no format the tool "
          "writes; give --output-format (json, obj, gltf, glb, lwo)"}},
        // Servers: looked up before the object is read (broken.json would fail to load).
        {"a misspelt server", "run QX_UpdateVNormals {dir}/broken.json", 2,
         {"no server \"QX_UpdateVNormals\" (it has: QX_EditSmGroups, QX_UpdateVNorms",
          "; did you mean QX_UpdateVNorms?"},
         "not valid JSON"},
        {"a server by its name in Modeler", "run \"QX Set Smooth Groups...\" {dir}/broken.json", 2,
         {"; did you mean QX_EditSmGroups?"}, "not valid JSON"},
        {"a server like none", "run Frobnicate {in}", 2, {"no server \"Frobnicate\""}, "did you mean"},
        // Options: the nearest documented one, and the help line as the program's own message.
        {"--smoothing", "run QX_UpdateVNorms {in} --smoothing 30", 2,
         {"shadeloom: run: unknown option --smoothing; did you mean --smoothing-angle?", runHelp}, "Run with"},
        {"--out", "run QX_UpdateVNorms {in} --out {dir}/x.obj", 2,
         {"shadeloom: run: unknown option --out; did you mean --output?", runHelp}},
        {"--outdir", "run QX_UpdateVNorms {in} --outdir {dir}/out", 2,
         {"shadeloom: run: unknown option --outdir; did you mean --output-dir?"}},
        {"extras named in the order given", "render {in} -o {dir}/x.png --frob 1 2", 2,
         {"shadeloom: render: unknown option --frob\n", "shadeloom: render: unexpected arguments 1 2\n",
          "shadeloom: 'shadeloom render --help' lists its options"},
         "2 1"},
        {"render --input-format without an object", "render --input-format obj", 2,
         {"shadeloom: render: object is required"}, "obj --input-format"},
        // Commands.
        {"no arguments", "", 2,
         {"shadeloom: give a command:\n", "\n  info ", "\n  run ", "\n  render ", "'shadeloom help COMMAND'"}},
        {"an unknown option before any command", "--vrsion", 2,
         {"shadeloom: unknown option --vrsion; did you mean --version?\n",
          "shadeloom: give a command: info, run, render\n"}},
        {"help", "help", 0, {}, "", {"Usage: shadeloom", "info", "run", "render"}},
        {"help for render", "help render", 0, {}, "",
         {"(.json, .obj, .lwo); - reads standard input", "--input-format"}},
        {"help for an unknown command", "help frob", 2, {"shadeloom: help: unknown command frob (commands: info, run"}},
        {"a misspelt command", "rnu QX_UpdateVNorms {in}", 2,
         {"shadeloom: unknown command rnu (commands: info, run, render); did you mean run?"}},
        // render reads standard input as run does.
        {"render from standard input", "render - --input-format obj -o {dir}/stdin.png < {in}", 0, {}, "",
         {"picture {dir}/stdin.png: 640x480"}, "",
         [&] { EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/stdin.png")); }},
        {"render from standard input without a format", "render - -o {dir}/x.png < {in}", 2,
         {"reading standard input (\"-\") wants --input-format (json, obj, lwo)"}},
        // A panel command without events: said plainly, and no summary first.
        {"a panel without --events", "run QX_EditSmGroups {in} -o {dir}/x.json", 2,
         {"shadeloom: QX_EditSmGroups opens a panel, which takes its user's events from --events, e.g. "
          "--events 'key 1; ok'"},
         "the script ended", {}, "object \"in\"",
         [&] { EXPECT_FALSE(std::filesystem::exists(dir + "/x.json")); }},
        // --output-dir's folder is made, with its parents, in one line.
        {"a missing --output-dir", "run QX_UpdateVNorms {in} --output-dir {dir}/made/deeper", 0,
         {"shadeloom: made the folder {dir}/made/deeper for the results\n"}, "", {"saved as {dir}/made/deeper/in.obj"},
         "", [&] { EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/made/deeper/in.obj")); }},
        {"a missing --output-dir, quiet", "run QX_UpdateVNorms {in} --output-dir {dir}/quiet -q", 0, {},
         "made the folder", {}, "", [&] { EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/quiet/in.obj")); }},
        {"a refused batch makes no folder",
         "run QX_UpdateVNorms {in} {dir}/assets/../in.obj --output-dir {dir}/never", 2,
         {"would both be saved as"}, "", {}, "",
         [&] { EXPECT_FALSE(std::filesystem::exists(dir + "/never")); }},
        // Other programs' files: what they are and how to get one this tool reads.
        {"an FBX file", "run QX_UpdateVNorms {dir}/model.fbx", 2,
         {"model.fbx: FBX files are not read; export the object as OBJ or LWO2 from the program that made it"}},
        {"a binary FBX file under another name", "run QX_UpdateVNorms {dir}/binary.obj", 2,
         {"binary.obj: looks like a binary FBX file, which is not read; export the object as OBJ or LWO2"}},
        {"a Blender file", "render {dir}/scene.blend -o {dir}/x.png", 2,
         {"scene.blend: Blender files are not read; export the object from Blender with File > Export > "
          "Wavefront (.obj)"}},
        {"an LWO3 file", "run QX_UpdateVNorms {dir}/new.lwo", 2,
         {"new.lwo: is an LWO3 file (the object format after LWO2), which is not read; save or export it as LWO2 "
          "(or OBJ) from the program that made it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qxtest::ShadeloomRun run = qxtest::runShadeloom(expand(c.arguments, dir), "guidance_");
        // Windows ends lines in \r\n and joins a batch's paths with \.
        for (std::string* stream : {&run.out, &run.err}) {
            stream->erase(std::remove(stream->begin(), stream->end(), '\r'), stream->end());
            std::replace(stream->begin(), stream->end(), '\\', '/');
        }
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        for (const std::string& part : c.err) EXPECT_TRUE(contains(run.err, expand(part, dir))) << run.err;
        if (!c.errNot.empty()) EXPECT_FALSE(contains(run.err, c.errNot)) << run.err;
        for (const std::string& part : c.out) EXPECT_TRUE(contains(run.out, expand(part, dir))) << run.out;
        if (!c.outNot.empty()) EXPECT_FALSE(contains(run.out, c.outNot)) << run.out;
        if (c.check) c.check();
    }
}

#ifndef _WIN32
// The batch benchmark makes the folder it is given, as --output-dir does.
TEST(CliGuidance, TheBatchBenchmarkMakesAMissingFolder) {
    qxtest::ScratchFolder folder;
    std::string script = qxtest::examplePath("../bench/batch_scaling.sh");
    std::string bin = std::filesystem::path(qxtest::shadeloomPath()).parent_path().string();
    std::string log = folder.file("log.txt");
    int code = qxtest::shellExitCode("QX_BATCH_REPEATS=1 sh " + inQuotes(script) + " " + inQuotes(bin) + " 2 1 " +
                                     inQuotes(folder.file("not/yet")) + " > " + inQuotes(log) + " 2>&1");
    EXPECT_EQ(code, 0) << qxtest::fileText(log);
    EXPECT_TRUE(contains(qxtest::fileText(log), "made the folder " + folder.file("not/yet")));
    EXPECT_TRUE(contains(qxtest::fileText(log), "8 jobs / 1 job throughput"));
}
#endif

}  // namespace

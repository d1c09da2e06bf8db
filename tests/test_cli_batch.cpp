// Batches and pipes: several objects in one call, each in a stand-in of its
// own, and objects read from standard input and written to standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

using qxtest::fileText;
using qxtest::contains;
using qxtest::inQuotes;
using qxtest::ShadeloomRun;

using qxtest::shadeloom;

// The quotes are for the shell that runs the command line. Where a path goes into a list file or a
// std::filesystem call, the tests below use examplePath() itself, since quotes would there be part
// of the name.
std::string example(const std::string& name) { return inQuotes(qxtest::examplePath(name)); }

TEST(CliBatch, SavesTheGoodObjectsReportsTheBadOnesAndExitsWithTheWorstCode) {
    qxtest::ScratchFolder scratch;
    std::filesystem::create_directory(scratch.file("out"));
    // The length of 8 is given because the bytes hold NULs: built from the bare literal, the
    // string would end after three bytes.
    qxtest::writeFileBytes(scratch.file("bad.obj"), std::string("\x1f\x8b\x08\0\0\0\0\0", 8));
    ShadeloomRun run = shadeloom("run QX_UpdateVNorms " + example("bevelled_box.json") + " " + example("cylinder.obj") +
                                 " " + inQuotes(scratch.file("bad.obj")) + " " + example("curve_among_faces.json") +
                                 " " + example("cylinder.json") + " --output-dir " + inQuotes(scratch.file("out")));
    // The five objects end with 0, 0, 2, 1 and 0. The batch must end with 2, which is neither the
    // last object's code (0) nor the last failure's (1).
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(scratch.names(), std::vector<std::string>({"bad.obj", "out"}));
    std::vector<std::string> saved;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.file("out")))
        saved.push_back(entry.path().filename().string());
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, std::vector<std::string>({"bevelled_box.json", "cylinder.json", "cylinder.obj"}));
    EXPECT_TRUE(contains(fileText(scratch.file("out/cylinder.obj")), "vn ")) << "saved without the normals";
    // One line per object, in the order given, the runs after a failure too.
    for (const char* line :
         {"bevelled_box.json: saved as ", "cylinder.obj: saved as ", "bad.obj: failed with exit code 2, nothing saved",
          "curve_among_faces.json: failed with exit code 1, nothing saved", "cylinder.json: saved as "})
        EXPECT_TRUE(contains(run.out, line)) << line << "\n" << run.out;
    // The third object's failure is reported before the fifth one's success. find() returns npos,
    // the largest size_t, for text it lacks, so this comparison and the next one mean something
    // only together with the checks that the texts are there.
    EXPECT_LT(run.out.find("bad.obj: failed"), run.out.find("cylinder.json: saved"));
    // The totals come last; --quiet keeps them while anything was refused.
    EXPECT_TRUE(contains(run.out, "5 objects: 3 saved, 2 refused")) << run.out;
    EXPECT_GT(run.out.find("5 objects: "), run.out.find("cylinder.json: saved")) << run.out;
    ShadeloomRun quiet = shadeloom("run QX_UpdateVNorms " + example("curve_among_faces.json") + " " +
                                   example("cylinder.json") + " --quiet --output-dir " + inQuotes(scratch.file("out")));
    EXPECT_TRUE(contains(quiet.out, "2 objects: 1 saved, 1 refused")) << quiet.out;
    ShadeloomRun allSaved = shadeloom("run QX_UpdateVNorms " + example("cylinder.json") + " --quiet --output-dir " +
                                      inQuotes(scratch.file("out")));
    EXPECT_EQ(allSaved.exitCode, 0) << allSaved.err;
    // With nothing refused, --quiet drops the "saved as" lines and the totals as well, so the exit
    // code alone tells of success.
    EXPECT_EQ(allSaved.out, "");
    EXPECT_TRUE(contains(run.err, "gzip")) << run.err;
}

TEST(CliBatch, TheOutputFormatGivesTheResultsItsExtension) {
    qxtest::ScratchFolder scratch;
    ShadeloomRun run = shadeloom("run QX_UpdateVNorms " + example("bevelled_box.json") + " " + example("cylinder.obj") +
                                 " --output-format obj --output-dir " + inQuotes(scratch.path));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(scratch.names(), std::vector<std::string>({"bevelled_box.obj", "cylinder.obj"}));

    // Two inputs of one name would overwrite each other: refused before any run.
    ShadeloomRun clash = shadeloom("run QX_UpdateVNorms " + example("cylinder.json") + " " + example("cylinder.obj") +
                                   " --output-format json --output-dir " + inQuotes(scratch.file("")));
    EXPECT_EQ(clash.exitCode, 2);
    EXPECT_TRUE(contains(clash.err, "would both be saved as")) << clash.err;
    // The clashing results would go to this same folder, so the unchanged list shows that not even
    // the first input left its cylinder.json.
    EXPECT_EQ(scratch.names(), std::vector<std::string>({"bevelled_box.obj", "cylinder.obj"}));
}

// The pipe gives the bytes of the file-to-file run, and nothing but the
// object goes to standard output.
TEST(CliBatch, APipeEqualsTheFileToFileRunByteForByte) {
    qxtest::ScratchFolder scratch;
    std::string fileRun = scratch.file("file.obj");
    ASSERT_EQ(shadeloom("run QX_UpdateVNorms " + example("cylinder.obj") + " -o " + inQuotes(fileRun)).exitCode, 0);
    // "-" has no extension to tell a format by, so both formats are given as options. The shell,
    // not the program, opens the file after "<".
    ShadeloomRun pipe = shadeloom("run QX_UpdateVNorms - --input-format obj -o - --output-format obj < " +
                                  example("cylinder.obj"));
    EXPECT_EQ(pipe.exitCode, 0) << pipe.err;
    EXPECT_EQ(pipe.out, fileText(fileRun));
    EXPECT_TRUE(contains(pipe.err, "26 polygons")) << "the summary belongs on standard error";
    // A picture drawn on the way says so on standard error too.
    ShadeloomRun drawn = shadeloom("run QX_UpdateVNorms - --input-format obj -o - --output-format obj --render " +
                                   inQuotes(scratch.file("piped.png")) + " < " + example("cylinder.obj"));
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
    EXPECT_EQ(drawn.out, fileText(fileRun));
    EXPECT_TRUE(contains(drawn.err, "picture ")) << drawn.err;

    // The first list lacks both formats, the second lacks the output format, and the third names
    // an input format that is not one for objects. The message must speak of the format each time.
    for (const char* arguments : {"run QX_UpdateVNorms - -o -", "run QX_UpdateVNorms - --input-format obj -o -",
                                  "run QX_UpdateVNorms - --input-format png -o - --output-format obj"}) {
        ShadeloomRun refused = shadeloom(std::string(arguments) + " < " + example("cylinder.obj"));
        EXPECT_EQ(refused.exitCode, 2) << arguments;
        EXPECT_TRUE(contains(refused.err, "format")) << refused.err;
        // A program further down the pipe would take any text here for the object, so a refusal
        // leaves standard output empty.
        EXPECT_EQ(refused.out, "") << arguments;
    }
}

// --files-from: the objects of a list (after those given as arguments), as a
// job system hands a machine its share. A list from standard input reaches
// the batch's child processes too, which cannot read it again.
TEST(CliBatch, FilesFromRunsTheListedObjectsFromAFileOrStandardInput) {
    qxtest::ScratchFolder scratch;
    // The space in the folder's name shows that a list line is taken whole and without quotes,
    // where a command line would split it.
    std::filesystem::create_directory(scratch.file("my objects"));
    std::filesystem::copy_file(qxtest::examplePath("cylinder.obj"), scratch.file("my objects/tube.obj"));
    // A list made on Windows ends its lines in CR LF; blank lines are skipped.
    qxtest::writeFileBytes(scratch.file("list.txt"), qxtest::examplePath("bevelled_box.json") + "\r\n\n" +
                                                         scratch.file("my objects/tube.obj") + "\r\n" +
                                                         qxtest::examplePath("curve_among_faces.json"));
    // Both passes run the same four objects: the argument two_layers.lwo, then the three listed
    // ones. The list's last line has no line end and must count all the same.
    for (const char* source : {"file", "standard input"}) {
        SCOPED_TRACE(source);
        // Each pass gets its own folder; in a shared one, files from the first pass could hide
        // results that the second failed to save.
        std::string out = scratch.file(std::string("out ") + source);
        std::filesystem::create_directory(out);
        std::string list = std::string(source) == "file" ? inQuotes(scratch.file("list.txt"))
                                                         : "- < " + inQuotes(scratch.file("list.txt"));
        ShadeloomRun run = shadeloom("run QX_UpdateVNorms " + example("two_layers.lwo") + " --jobs 2 --output-dir " +
                                     inQuotes(out) + " --files-from " + list);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        std::vector<std::string> saved;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            saved.push_back(entry.path().filename().string());
        std::sort(saved.begin(), saved.end());
        EXPECT_EQ(saved, std::vector<std::string>({"bevelled_box.json", "tube.obj", "two_layers.lwo"})) << run.out;
        // Each search starts where the previous line was found, so the lines must come in the
        // order of the objects, even though two jobs at once may finish in another order.
        size_t at = 0;
        for (const char* line : {"two_layers.lwo: saved as ", "bevelled_box.json: saved as ", "tube.obj: saved as ",
                                 "curve_among_faces.json: failed with exit code 1, nothing saved"}) {
            size_t found = run.out.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << run.out;
            // After a miss the start stays where it was. Moving it to npos would make every later
            // search fail too and hide which line was lacking.
            if (found != std::string::npos) at = found;
        }
    }
    // convert takes a list too, and hands each child its own object.
    std::string out = scratch.file("converted");
    // The folder for the results is not made beforehand; the program has to create it, or
    // directory_iterator below would throw.
    ShadeloomRun run = shadeloom("convert --jobs 2 --output-dir " + inQuotes(out) + " --output-format json --files-from - < " +
                                 inQuotes(scratch.file("list.txt")));
    // curve_among_faces.json, refused with 1 by the runs above, goes through here, because convert
    // does not call the plug-in.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> saved;
    for (const auto& entry : std::filesystem::directory_iterator(out)) saved.push_back(entry.path().filename().string());
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, std::vector<std::string>({"bevelled_box.json", "curve_among_faces.json", "tube.json"})) << run.out;
    EXPECT_NE(run.out.find("3 objects: 3 saved, 0 refused"), std::string::npos) << run.out;
}

TEST(CliBatch, FilesFromRefusesListsThatNameNoObjectOrStandardInput) {
    qxtest::ScratchFolder scratch;
    qxtest::writeFileBytes(scratch.file("empty.txt"), "\n\r\n");
    qxtest::writeFileBytes(scratch.file("dash.txt"), qxtest::examplePath("cylinder.json") + "\n-\n");
    struct Case {
        std::string arguments, message;
    };
    const std::string box = example("bevelled_box.json"), to = " -o " + inQuotes(scratch.file("out.json"));
    // Each message is only a part of standard error. The fifth case claims standard input twice,
    // for the object and for the list, and one stream cannot serve both.
    for (const Case& refused : std::vector<Case>{
             {"--files-from " + inQuotes(scratch.file("empty.txt")) + to, "empty.txt: the list names no objects"},
             {"--files-from " + inQuotes(scratch.file("missing.txt")) + to, "missing.txt: cannot read the list"},
             {"--files-from " + inQuotes(scratch.path) + to, ": is a folder; give a file that lists the objects"},
             {"--files-from " + inQuotes(scratch.file("dash.txt")) + " --output-dir " + inQuotes(scratch.path),
              "dash.txt, line 2: \"-\" (standard input) cannot be listed"},
             {"- --input-format json --files-from - < " + box + to, "no object can come from there too"},
             {to, "give the objects to run on, or --files-from FILE"}}) {
        ShadeloomRun run = shadeloom("run QX_UpdateVNorms " + refused.arguments);
        EXPECT_EQ(run.exitCode, 2) << refused.arguments << "\n" << run.err;
        EXPECT_TRUE(contains(run.err, refused.message)) << refused.arguments << "\n" << run.err;
    }
    // Nothing was saved: neither out.json, which five of the cases name, nor cylinder.json from
    // the first line of dash.txt.
    EXPECT_EQ(scratch.names(), std::vector<std::string>({"dash.txt", "empty.txt"}));
}

}  // namespace

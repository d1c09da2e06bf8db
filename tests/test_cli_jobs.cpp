// Batches on several processes: --jobs N gives what one job gives, byte for
// byte and line for line, and a stop signal leaves only whole results.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/bin_dir.h"
#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using qxtest::contains;
using qxtest::fileText;
using qxtest::inQuotes;
using qxtest::ShadeloomRun;

// Every occurrence of `from` in `text` as `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A batch whose first object takes longest, so that with several jobs the
// later ones end first, and with objects that fail in both ways.
std::vector<std::string> mixedBatch(const qxtest::ScratchFolder& scratch) {
    qxtest::writeGridObj(scratch.file("large_grid.obj"), 150);
    qxtest::writeFileBytes(scratch.file("bad.obj"), std::string("\x1f\x8b\x08\0\0\0\0\0", 8));
    std::vector<std::string> inputs{scratch.file("large_grid.obj"), qxtest::examplePath("bevelled_box.json"),
                                    qxtest::examplePath("cylinder.obj"), scratch.file("bad.obj"),
                                    qxtest::examplePath("curve_among_faces.json")};
    for (int side = 1; side <= 6; ++side) {
        inputs.push_back(scratch.file("grid" + std::to_string(side) + ".obj"));
        qxtest::writeGridObj(inputs.back(), side);
    }
    inputs.push_back(qxtest::examplePath("cylinder.json"));
    return inputs;
}

TEST(CliJobs, SeveralJobsGiveTheLinesFilesAndExitCodeOfOneJob) {
    qxtest::ScratchFolder scratch;
    std::string inputs;
    for (const std::string& input : mixedBatch(scratch)) inputs += " " + inQuotes(input);
    for (const std::string options : {"", " --quiet"}) {
        SCOPED_TRACE(options);
        ShadeloomRun runs[2];
        const std::string folders[2] = {scratch.file("one job"), scratch.file("four jobs")};
        const char* jobs[2] = {" --jobs 1", " --jobs 4"};
        for (int run = 0; run < 2; ++run) {
            fs::remove_all(folders[run]);
            fs::create_directory(folders[run]);
            runs[run] = qxtest::runShadeloom("run QX_UpdateVNorms" + inputs + " --output-dir " +
                                                 inQuotes(folders[run]) + jobs[run] + options,
                                             "cli_jobs_");
        }
        EXPECT_EQ(runs[0].exitCode, 2) << runs[0].err;
        EXPECT_EQ(runs[1].exitCode, runs[0].exitCode);
        EXPECT_EQ(replaced(runs[1].out, folders[1], folders[0]), runs[0].out);
        EXPECT_EQ(runs[1].err, runs[0].err);
        EXPECT_TRUE(contains(runs[0].err, "gzip")) << runs[0].err;
        std::vector<std::string> saved;
        for (const auto& entry : fs::directory_iterator(folders[0])) {
            std::string name = entry.path().filename().string();
            saved.push_back(name);
            EXPECT_EQ(fileText(folders[1] + "/" + name), fileText(entry.path().string())) << name;
        }
        EXPECT_EQ(saved.size(), 10u);
        EXPECT_EQ(std::distance(fs::directory_iterator(folders[1]), fs::directory_iterator()), 10);
    }
}

#ifndef _WIN32
// The batch removes what killed saves left beside its outputs, each file
// once, before its children save there.
TEST(CliJobs, ABatchRemovesTheTemporaryFilesOfDeadSavesOfItsOutputs) {
    qxtest::ScratchFolder scratch;
    const long gone = qxtest::endedProcessId();
    ASSERT_GT(gone, 0);
    const std::string out = scratch.file("out");
    fs::create_directory(out);
    std::string inputs;
    std::vector<std::string> stale, kept{".other.obj.shadeloom-" + std::to_string(gone) + "-a1B2c3"};
    for (int side = 1; side <= 3; ++side) {
        std::string name = "grid" + std::to_string(side) + ".obj";
        qxtest::writeGridObj(scratch.file(name), side);
        inputs += " " + inQuotes(scratch.file(name));
        stale.push_back(out + "/." + name + ".shadeloom-" + std::to_string(gone) + "-a1B2c3");
    }
    for (const std::string& path : stale) qxtest::writeFileBytes(path, "half a file");
    qxtest::writeFileBytes(out + "/" + kept[0], "half a file");
    ShadeloomRun run = qxtest::runShadeloom("run QX_UpdateVNorms" + inputs + " --output-dir " + inQuotes(out) +
                                                " --jobs 2",
                                            "cli_jobs_");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& path : stale) {
        const std::string line = "removed " + path + ", left by a save whose process no longer runs";
        size_t at = run.err.find(line);
        EXPECT_NE(at, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(line, at + 1), std::string::npos) << run.err;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{kept[0], "grid1.obj", "grid2.obj", "grid3.obj"}));
}

// With too few file descriptors for every child's pipes, the objects whose
// process could not be made run in the batch's own, each in its turn: the
// lines, files and exit code are those of one job.
TEST(CliJobs, ObjectsNoProcessCouldBeMadeForRunInTheBatchItself) {
    // Room for ten descriptors beyond those the shell has open (ls counts
    // its own listing too): the batch's own four and a run in it, but not
    // the pipes of four children at once.
    const std::string kFewDescriptors = "ulimit -n $(( $(ls /proc/self/fd | wc -l) + 10 ))";
    qxtest::ScratchFolder scratch;
    std::string inputs;
    for (const std::string& input : mixedBatch(scratch)) inputs += " " + inQuotes(input);
    const std::string folders[2] = {scratch.file("one job"), scratch.file("short of descriptors")};
    ShadeloomRun runs[2];
    for (int run = 0; run < 2; ++run) {
        fs::create_directory(folders[run]);
        std::string arguments = "run QX_UpdateVNorms" + inputs + " --output-dir " + inQuotes(folders[run]);
        runs[run] = run == 0 ? qxtest::runShadeloom(arguments + " --jobs 1", "cli_jobs_")
                             : qxtest::runShadeloomAfter(kFewDescriptors, arguments + " --jobs 4", "cli_jobs_");
    }
    EXPECT_EQ(runs[1].exitCode, runs[0].exitCode);
    EXPECT_EQ(replaced(runs[1].out, folders[1], folders[0]), runs[0].out);
    EXPECT_TRUE(contains(runs[1].err, "objects without a process of their own run in this one")) << runs[1].err;
    size_t saved = 0;
    for (const auto& entry : fs::directory_iterator(folders[0])) {
        std::string name = entry.path().filename().string();
        EXPECT_EQ(fileText(folders[1] + "/" + name), fileText(entry.path().string())) << name;
        ++saved;
    }
    EXPECT_EQ(saved, 10u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folders[1]), fs::directory_iterator()), 10);
}
#endif

// A child is given its own object alone: with options among the objects,
// each object's lines and result are still those of a run of it alone.
TEST(CliJobs, EachObjectGivesWhatARunOfItAloneGives) {
    qxtest::ScratchFolder scratch;
    std::vector<std::string> inputs;
    for (int side : {2, 5, 3}) {
        inputs.push_back(scratch.file("grid" + std::to_string(side) + ".obj"));
        qxtest::writeGridObj(inputs.back(), side);
    }
    const std::string folder = scratch.file("batch");
    fs::create_directory(folder);
    ShadeloomRun batch = qxtest::runShadeloom("run QX_UpdateVNorms " + inQuotes(inputs[0]) + " --output-dir " +
                                                  inQuotes(folder) + " " + inQuotes(inputs[1]) + " --jobs 3 " +
                                                  inQuotes(inputs[2]),
                                              "cli_jobs_");
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    std::string expected;
    for (const std::string& input : inputs) {
        std::string name = fs::path(input).filename().string(), alone = scratch.file("alone_" + name);
        ShadeloomRun run =
            qxtest::runShadeloom("run QX_UpdateVNorms " + inQuotes(input) + " -o " + inQuotes(alone), "cli_jobs_");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        expected += run.out + input + ": saved as " + (fs::path(folder) / name).string() + "\n";
        EXPECT_EQ(fileText(folder + "/" + name), fileText(alone)) << name;
    }
    expected += "3 objects: 3 saved, 0 refused\n";
    // Windows ends lines in "\r\n", each once.
    EXPECT_EQ(replaced(batch.out, "\r\n", "\n"), replaced(expected, "\r\n", "\n"));
}

TEST(CliJobs, RefusesANumberOfJobsBelowOne) {
    qxtest::ScratchFolder scratch;
    ShadeloomRun run = qxtest::runShadeloom("run QX_UpdateVNorms " + inQuotes(qxtest::examplePath("cylinder.obj")) +
                                                " " + inQuotes(qxtest::examplePath("cylinder.json")) +
                                                " --output-dir " + inQuotes(scratch.path) + " --jobs 0",
                                            "cli_jobs_");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(contains(run.err, "--jobs")) << run.err;
    EXPECT_TRUE(scratch.names().empty());
}

// The children time their phases, the batch prints the sums once; on a
// terminal the batch shows one line of its own, above which every object's
// lines start clean.
TEST(CliJobs, ABatchTimesItsObjectsOnceAndShowsItsOwnLineOnATerminal) {
    qxtest::ScratchFolder scratch;
    std::string run = "run QX_UpdateVNorms";
    for (int side : {4, 5, 6}) {
        std::string input = scratch.file("grid" + std::to_string(side) + ".obj");
        qxtest::writeGridObj(input, side);
        run += " " + inQuotes(input);
    }
    fs::create_directory(scratch.file("out"));
    run += " --output-dir " + inQuotes(scratch.file("out")) + " --jobs 2 --timings --progress-after 0";
    ShadeloomRun piped = qxtest::runShadeloom(run, "cli_jobs_");
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    for (const char* line : {"timing: load ", "timing: command ", "timing: save ", "timing: peak memory "}) {
        size_t first = piped.err.find(line);
        EXPECT_NE(first, std::string::npos) << line << "\n" << piped.err;
        EXPECT_EQ(piped.err.find(line, first + 1), std::string::npos) << line << " twice:\n" << piped.err;
    }
    EXPECT_FALSE(contains(piped.err, "\033[K")) << "a progress line went to a file";

#ifndef _WIN32
    if (!qxtest::terminalAvailable()) GTEST_SKIP() << "no script(1) for a terminal";
    ShadeloomRun shown = qxtest::runShadeloomOnTerminal(run, scratch.file("terminal.txt"));
    ASSERT_EQ(shown.exitCode, 0) << shown.out;
    const std::string& terminal = shown.out;
    EXPECT_TRUE(std::regex_search(terminal, std::regex("\rbatch: [0-9.]+ s, file 3 of 3, 100% done")))
        << terminal;
    for (const std::string& text : {std::string("object \""), std::string("saved as")})
        for (size_t at = terminal.find(text); at != std::string::npos; at = terminal.find(text, at + 1)) {
            // What the terminal shows of the line: the text after its last
            // return, where a wiped progress line has left nothing.
            size_t lineStart = terminal.find_last_of("\r\n", at);
            std::string shown = terminal.substr(lineStart == std::string::npos ? 0 : lineStart + 1, at - lineStart);
            EXPECT_FALSE(contains(shown, "batch:")) << "an object's line after the progress line: " << shown;
        }
#endif
}

#ifndef _WIN32

// Ctrl+C reaches the whole process group; `kill PID` only the batch, which
// passes it on. Either way the batch ends by the signal once its children
// have, every result there is whole, and no scratch file is left.
TEST(CliJobs, AStopSignalLeavesOnlyWholeResultsAndNoScratchFile) {
    qxtest::ScratchFolder scratch;
    const int objects = 8;
    std::vector<std::string> arguments{qxtest::shadeloomPath(), "run", "QX_UpdateVNorms"};
    for (int index = 0; index < objects; ++index) {
        arguments.push_back(scratch.file("grid" + std::to_string(index) + ".obj"));
        qxtest::writeGridObj(arguments.back(), 200);
    }
    ASSERT_EQ(qxtest::runShadeloom("run QX_UpdateVNorms " + inQuotes(arguments[3]) + " -o " +
                                       inQuotes(scratch.file("whole.obj")) + " --quiet",
                                   "cli_jobs_")
                  .exitCode,
              0);
    const std::string whole = fileText(scratch.file("whole.obj"));
    const std::string out = scratch.file("out");
    for (const std::string& option :
         std::vector<std::string>{"--output-dir", out, "--jobs", "3", "--quiet", "--plugin", qxtest::pluginPath()})
        arguments.push_back(option);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    for (bool wholeGroup : {true, false}) {
        SCOPED_TRACE(wholeGroup ? "Ctrl+C to the process group" : "a signal to the batch alone");
        fs::remove_all(out);
        fs::create_directory(out);
        pid_t batch = fork();
        if (batch == 0) {
            setpgid(0, 0);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_GT(batch, 0);
        // Once the first object is saved, the next ones are under way.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!fs::exists(out + "/grid0.obj") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(wholeGroup ? -batch : batch, SIGINT);
        int status = 0;
        waitpid(batch, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGINT);
        std::vector<std::string> saved;
        for (const auto& entry : fs::directory_iterator(out)) {
            saved.push_back(entry.path().filename().string());
            EXPECT_NE(saved.back()[0], '.') << "a scratch file is left: " << saved.back();
            EXPECT_EQ(fileText(entry.path().string()), whole) << saved.back();
        }
        EXPECT_LT(saved.size(), size_t(objects)) << "the batch ended before the signal";
    }
}

#endif

}  // namespace

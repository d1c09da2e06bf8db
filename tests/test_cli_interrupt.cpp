// A run stopped by SIGINT, SIGTERM or SIGHUP before its outputs are put in
// place leaves every output path as it was and no temporary file beside it;
// once they are being put in place the run finishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "modeler/saving/scratch_files.h"
#include "support/bin_dir.h"
#include "support/run_shadeloom.h"
#include "support/scratch_folder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using qxtest::fileText;

// The stop handler's table has no fixed size and no fixed path length: a
// run with more outputs than any slot table would hold, in a folder whose
// path is longer than a fixed buffer, is cleaned up in full.
TEST(ScratchFiles, CleanUpRemovesEveryGuardedFileHoweverManyAndLong) {
    qxtest::ScratchFolder scratch;
#ifdef _WIN32
    const size_t length = 200;  // paths there stop at 260 characters
#else
    const size_t length = 1100;
#endif
    fs::path deep = scratch.path;
    while (deep.string().size() < length) deep /= std::string(length > 200 ? 100 : 20, 'd');
    fs::create_directories(deep);
    std::vector<modeler::ScratchEntry*> entries;
    for (int index = 0; index < 40; ++index) {
        std::string path = (deep / (".snapshot" + std::to_string(index) + ".png.tmp")).string();
        qxtest::writeFileBytes(path, "half a picture");
        entries.push_back(modeler::reserveScratchEntry(path.size()));
        modeler::guardScratchFile(entries.back(), path);
    }
    // Finished files: one no longer guarded, one whose entry went back.
    const std::string finished = (deep / "finished.png").string(), released = (deep / "released.png").string();
    qxtest::writeFileBytes(finished, "done");
    qxtest::writeFileBytes(released, "done");
    modeler::unguardScratchFile(entries[0]);
    fs::rename((deep / ".snapshot0.png.tmp"), finished);
    modeler::ScratchEntry* other = modeler::reserveScratchEntry(released.size());
    modeler::guardScratchFile(other, released);
    modeler::unguardScratchFile(other);
    modeler::releaseScratchEntry(other);

    modeler::cleanUpScratchFiles();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(deep)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"finished.png", "released.png"}));
    // The entries guard nothing now: a second clean-up touches no file.
    const std::string again = (deep / ".snapshot1.png.tmp").string();
    qxtest::writeFileBytes(again, "another file of that name");
    modeler::cleanUpScratchFiles();
    EXPECT_EQ(fileText(again), "another file of that name");
    for (modeler::ScratchEntry* entry : entries) modeler::releaseScratchEntry(entry);
}

#ifndef _WIN32

// The save's temporary file beside `target`.
bool temporaryFileExists(const qxtest::ScratchFolder& scratch, const std::string& target) {
    for (const std::string& name : scratch.names())
        if (name.rfind("." + target + ".shadeloom-", 0) == 0) return true;
    return false;
}

// shadeloom started with `arguments`, its standard output a pipe that the
// test reads only if it wants to (a run writing its object there blocks
// once the pipe is full), its standard error discarded.
struct Started {
    pid_t pid = -1;
    int output = -1;  // the pipe's reading end
};

// With `ignoringInterrupt` it starts as a script's background job does: in
// a process group of its own (for the test to signal as a terminal's Ctrl+C
// would) with SIGINT ignored.
Started startShadeloom(std::vector<std::string> arguments, bool ignoringInterrupt = false) {
    std::string program = qxtest::shadeloomPath(), plugin = qxtest::pluginPath();
    arguments.insert(arguments.begin(), program);
    arguments.insert(arguments.end(), {"--plugin", plugin});
    int pipeEnds[2];
    Started started;
    if (pipe(pipeEnds) != 0) return started;
    started.pid = fork();
    if (started.pid == 0) {
        dup2(pipeEnds[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(pipeEnds[0]);
        if (ignoringInterrupt) {
            setpgid(0, 0);
            signal(SIGINT, SIG_IGN);
        }
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    started.output = pipeEnds[0];
    return started;
}

// Waits (two minutes at most) until `ready` holds or the child has ended;
// true when `ready` held first.
template <typename Ready>
bool waitFor(pid_t child, int* status, Ready ready) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) return true;
        if (waitpid(child, status, WNOHANG) == child) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ADD_FAILURE() << "the run neither got there nor ended";
    kill(child, SIGKILL);
    waitpid(child, status, 0);
    return false;
}

std::vector<std::string> runOnGrid(const qxtest::ScratchFolder& scratch, std::vector<std::string> outputs) {
    std::vector<std::string> arguments{"run", "QX_UpdateVNorms", scratch.file("grid.obj"), "--quiet"};
    arguments.insert(arguments.end(), outputs.begin(), outputs.end());
    return arguments;
}

// A stop signal while the outputs are being written ends the run by that
// signal and leaves the targets as they were; one that comes once they are
// being put in place lets the run finish with exit code 0 and every output
// in place. Either way the exit code and the files agree, and nothing is
// left beside them.
TEST(InterruptedSave, TheExitCodeAndTheFilesAgreeWheneverTheSignalComes) {
    const std::string before = "# the bytes before the run\n";
    int stopped = 0, finished = 0;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        for (bool outputExisted : {true, false}) {
            SCOPED_TRACE(std::string(strsignal(signalNumber)) + (outputExisted ? ", output existed" : ", new output"));
            qxtest::ScratchFolder scratch;
            qxtest::writeGridObj(scratch.file("grid.obj"), 300);
            const std::string gridBytes = fileText(scratch.file("grid.obj"));
            if (outputExisted) qxtest::writeFileBytes(scratch.file("out.obj"), before);
            Started run = startShadeloom(runOnGrid(scratch, {"-o", scratch.file("out.obj")}));
            ASSERT_GT(run.pid, 0);
            close(run.output);
            int status = 0;
            if (waitFor(run.pid, &status, [&] { return temporaryFileExists(scratch, "out.obj"); })) {
                kill(run.pid, signalNumber);
                waitpid(run.pid, &status, 0);
            }
            std::vector<std::string> expected{"grid.obj"};
            if (outputExisted || WIFEXITED(status)) expected.push_back("out.obj");
            EXPECT_EQ(scratch.names(), expected);
            EXPECT_EQ(fileText(scratch.file("grid.obj")), gridBytes);
            if (WIFSIGNALED(status)) {
                ++stopped;
                EXPECT_EQ(WTERMSIG(status), signalNumber);
                if (outputExisted) {
                    EXPECT_EQ(fileText(scratch.file("out.obj")), before);
                }
            } else {
                ++finished;
                ASSERT_TRUE(WIFEXITED(status));
                EXPECT_EQ(WEXITSTATUS(status), 0);
                EXPECT_NE(fileText(scratch.file("out.obj")).find("\nf "), std::string::npos);
            }
        }
    EXPECT_GT(stopped, 0) << "every save finished before its signal; the grid is too small to interrupt";

    // A signal sent as soon as the output is in place comes during the
    // commit or after it: the run still ends with 0.
    for (int signalNumber : {SIGINT, SIGTERM}) {
        qxtest::ScratchFolder scratch;
        qxtest::writeGridObj(scratch.file("grid.obj"), 300);
        qxtest::writeFileBytes(scratch.file("out.obj"), before);
        Started run = startShadeloom(runOnGrid(scratch, {"-o", scratch.file("out.obj")}));
        ASSERT_GT(run.pid, 0);
        close(run.output);
        int status = 0;
        if (waitFor(run.pid, &status, [&] { return fileText(scratch.file("out.obj")) != before; })) {
            kill(run.pid, signalNumber);
            waitpid(run.pid, &status, 0);
        }
        ASSERT_TRUE(WIFEXITED(status)) << strsignal(signalNumber) << " ended a run whose output was in place";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(scratch.names(), (std::vector<std::string>{"grid.obj", "out.obj"}));
    }
}

// A batch started with SIGINT ignored keeps it ignored in its children: a
// Ctrl+C that reaches the whole process group while they save stops none.
TEST(InterruptedSave, ABatchStartedWithInterruptIgnoredPassesItOnToItsChildren) {
    qxtest::ScratchFolder scratch;
    fs::create_directory(scratch.file("out"));
    for (const char* name : {"a.obj", "b.obj"}) qxtest::writeGridObj(scratch.file(name), 300);
    Started batch = startShadeloom({"run", "QX_UpdateVNorms", scratch.file("a.obj"), scratch.file("b.obj"), "--output-dir",
                                    scratch.file("out"), "--jobs", "2"},
                                   true);
    ASSERT_GT(batch.pid, 0);
    auto saving = [&] {
        for (const auto& entry : fs::directory_iterator(scratch.file("out")))
            if (entry.path().filename().string()[0] == '.') return true;
        return false;
    };
    int status = 0;
    bool signalled = waitFor(batch.pid, &status, saving);
    if (signalled) kill(-batch.pid, SIGINT);
    std::string printed;
    char buffer[4096];
    for (ssize_t got; (got = read(batch.output, buffer, sizeof buffer)) > 0;) printed.append(buffer, size_t(got));
    close(batch.output);
    if (signalled) waitpid(batch.pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << printed;
    EXPECT_NE(printed.find("a.obj: saved as"), std::string::npos) << printed;
    EXPECT_NE(printed.find("b.obj: saved as"), std::string::npos) << printed;
    std::vector<std::string> saved;
    for (const auto& entry : fs::directory_iterator(scratch.file("out"))) saved.push_back(entry.path().filename().string());
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (std::vector<std::string>{"a.obj", "b.obj"}));
}

// Two runs save one file. B has written its picture and is stuck writing
// its object to a pipe when A saves the same picture and succeeds; then B
// fails (its pipe closes) or is stopped. A's picture stays, and B leaves
// no file of its own.
TEST(ConcurrentRuns, ARunThatFailsLaterNeverUndoesAnotherRunsSave) {
    for (bool stopB : {false, true}) {
        SCOPED_TRACE(stopB ? "B stopped by SIGINT" : "B's output closed");
        qxtest::ScratchFolder scratch;
        qxtest::writeGridObj(scratch.file("grid.obj"), 300);
        qxtest::writeFileBytes(scratch.file("t.png"), "the picture before either run\n");
        Started b = startShadeloom(
            runOnGrid(scratch, {"--render", scratch.file("t.png"), "-o", "-", "--output-format", "obj"}));
        ASSERT_GT(b.pid, 0);
        int status = 0;
        ASSERT_TRUE(waitFor(b.pid, &status, [&] { return temporaryFileExists(scratch, "t.png"); }));

        qxtest::ShadeloomRun a = qxtest::runShadeloom(
            "render " + qxtest::inQuotes(qxtest::examplePath("cylinder.json")) + " -o " +
                qxtest::inQuotes(scratch.file("t.png")) + " --size 64x48",
            "concurrent_");
        ASSERT_EQ(a.exitCode, 0) << a.err;
        const std::string saved = fileText(scratch.file("t.png"));
        ASSERT_EQ(saved.substr(1, 3), "PNG");

        if (stopB) kill(b.pid, SIGINT);
        close(b.output);
        waitpid(b.pid, &status, 0);
        if (stopB) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), SIGINT);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 2);
        }
        EXPECT_EQ(fileText(scratch.file("t.png")), saved);
        EXPECT_EQ(scratch.names(), (std::vector<std::string>{"grid.obj", "t.png"}));
    }
}

// A save's temporary file is its own for as long as the save runs, even to
// a save that cannot see its process: B writes its picture and is held up
// writing its object to a pipe while A, in a PID namespace of its own where
// B's process ID names no process, saves the same picture. A leaves B's
// file alone, and B then puts its picture in place.
TEST(ConcurrentRuns, ASaveFromAnotherPidNamespaceLeavesARunningSavesFileAlone) {
    std::string unshare;
    for (const char* command : {"unshare --pid --fork", "unshare --user --map-root-user --pid --fork"})
        if (std::system((std::string(command) + " true >/dev/null 2>&1").c_str()) == 0) {
            unshare = command;
            break;
        }
    if (unshare.empty()) GTEST_SKIP() << "this user may not make a PID namespace (unshare --pid)";
    qxtest::ScratchFolder scratch;
    qxtest::writeGridObj(scratch.file("grid.obj"), 300);
    Started b = startShadeloom(runOnGrid(scratch, {"--render", scratch.file("t.png"), "-o", "-", "--output-format", "obj"}));
    ASSERT_GT(b.pid, 0);
    int status = 0;
    ASSERT_TRUE(waitFor(b.pid, &status, [&] { return temporaryFileExists(scratch, "t.png"); }));
    qxtest::ShadeloomRun a = qxtest::runShadeloomUnder(
        unshare, "render " + qxtest::inQuotes(qxtest::examplePath("cylinder.json")) + " -o " +
                     qxtest::inQuotes(scratch.file("t.png")) + " --size 64x48",
        "namespace_");
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(a.err.find("removed"), std::string::npos) << a.err;
    char buffer[1 << 16];
    while (read(b.output, buffer, sizeof buffer) > 0) {
    }
    close(b.output);
    waitpid(b.pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "B's temporary file was taken from it";
    EXPECT_EQ(fileText(scratch.file("t.png")).substr(1, 3), "PNG");
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"grid.obj", "t.png"}));
}

#endif

}  // namespace

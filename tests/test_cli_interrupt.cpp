// A save stopped by SIGINT, SIGTERM or SIGHUP leaves the output path as it
// was and no temporary or kept-aside file beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "modeler/scratch_files.h"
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
using qxtest::fileText;

TEST(ScratchFiles, CleanUpRemovesScratchAndPutsKeptFilesBack) {
    qxtest::ScratchFolder scratch;
    const std::string temporary = scratch.file(".out.obj.tmp"), released = scratch.file("released.obj");
    const std::string replaced = scratch.file("replaced.obj"), replacedAside = scratch.file(".replaced.obj.kept");
    const std::string untouched = scratch.file("untouched.obj"), untouchedAside = scratch.file(".untouched.obj.kept");
    qxtest::writeFileBytes(temporary, "half a file");
    qxtest::writeFileBytes(released, "finished");
    // One output already replaced by the new file, its old bytes kept aside;
    // one never replaced, whose kept name is a second link to it.
    qxtest::writeFileBytes(replaced, "new bytes");
    qxtest::writeFileBytes(replacedAside, "old bytes");
    qxtest::writeFileBytes(untouched, "old bytes too");
    fs::create_hard_link(untouched, untouchedAside);

    modeler::ScratchSlot done = modeler::guardScratchFile(released);
    ASSERT_GE(done, 0);
    ASSERT_GE(modeler::guardScratchFile(temporary), 0);
    ASSERT_GE(modeler::guardKeptAside(replacedAside, replaced), 0);
    ASSERT_GE(modeler::guardKeptAside(untouchedAside, untouched), 0);
    modeler::releaseScratchSlot(done);
    modeler::cleanUpScratchFiles();

    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"released.obj", "replaced.obj", "untouched.obj"}));
    EXPECT_EQ(fileText(replaced), "old bytes");
    EXPECT_EQ(fileText(untouched), "old bytes too");
    // The table is empty again: a second clean-up touches nothing.
    qxtest::writeFileBytes(temporary, "another file of that name");
    modeler::cleanUpScratchFiles();
    EXPECT_EQ(fileText(temporary), "another file of that name");
}

TEST(ScratchFiles, PathsTooLongForTheTableAreNotGuarded) {
    EXPECT_EQ(modeler::guardScratchFile(std::string(5000, 'x')), -1);
    EXPECT_EQ(modeler::guardScratchFile(""), -1);
    modeler::releaseScratchSlot(-1);
}

#ifndef _WIN32

// The save's temporary file: a hidden name beside the output that is not
// the command line's kept-aside name.
bool temporaryFileExists(const qxtest::ScratchFolder& scratch) {
    for (const std::string& name : scratch.names())
        if (name.rfind(".out.obj.", 0) == 0 && name.find(".shadeloom-") == std::string::npos) return true;
    return false;
}

enum class Outcome { Stopped, FinishedFirst, NeverSaved };

// Runs shadeloom on the grid, sends `signalNumber` as soon as the temporary
// file of the save is there, and waits for the program to end.
Outcome interruptSave(const qxtest::ScratchFolder& scratch, int signalNumber, int* status) {
    std::string program = qxtest::shadeloomPath(), plugin = qxtest::pluginPath();
    std::string input = scratch.file("grid.obj"), output = scratch.file("out.obj");
    pid_t child = fork();
    if (child == 0) {
        execl(program.c_str(), program.c_str(), "run", "QX_UpdateVNorms", input.c_str(), "-o", output.c_str(),
              "--plugin", plugin.c_str(), "--quiet", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) return Outcome::NeverSaved;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(child, status, WNOHANG) == child) return Outcome::FinishedFirst;
        if (temporaryFileExists(scratch)) {
            kill(child, signalNumber);
            waitpid(child, status, 0);
            return Outcome::Stopped;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child, SIGKILL);
    waitpid(child, status, 0);
    return Outcome::NeverSaved;
}

TEST(InterruptedSave, LeavesTheOutputAsItWasAndNoFileBehind) {
    const std::string before = "# the bytes before the run\n";
    int stopped = 0;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        for (bool outputExisted : {true, false}) {
            SCOPED_TRACE(std::string(strsignal(signalNumber)) + (outputExisted ? ", output existed" : ", new output"));
            qxtest::ScratchFolder scratch;
            qxtest::writeGridObj(scratch.file("grid.obj"), 300);
            const std::string gridBytes = fileText(scratch.file("grid.obj"));
            if (outputExisted) qxtest::writeFileBytes(scratch.file("out.obj"), before);
            int status = 0;
            Outcome outcome = interruptSave(scratch, signalNumber, &status);
            ASSERT_NE(outcome, Outcome::NeverSaved) << "the save never started";
            // A save that beat the signal is a finished one, and says nothing
            // about interruption; it is rare enough that the others decide.
            if (outcome == Outcome::FinishedFirst) continue;
            ++stopped;
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
            EXPECT_EQ(WTERMSIG(status), signalNumber);
            std::vector<std::string> expected{"grid.obj"};
            if (outputExisted) expected.push_back("out.obj");
            EXPECT_EQ(scratch.names(), expected);
            if (outputExisted) {
                EXPECT_EQ(fileText(scratch.file("out.obj")), before);
            }
            EXPECT_EQ(fileText(scratch.file("grid.obj")), gridBytes);
        }
    EXPECT_GT(stopped, 0) << "every save finished before its signal; the grid is too small to interrupt";
}

#endif

}  // namespace

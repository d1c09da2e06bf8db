// Saving is atomic: a save that fails for any reason leaves the destination
// byte for byte as it was, no temporary file behind, and says why.
#include <gtest/gtest.h>

#include <filesystem>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include "modeler/formats/object_files.h"
#include "modeler/pictures/png_writer.h"
#include "modeler/saving/atomic_file.h"
#include "modeler/saving/save_group.h"
#include "modeler/saving/file_attributes.h"
#include "modeler/saving/save_calls.h"
#include "modeler/saving/temporary_lock.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using qxtest::ScratchFolder;

void writeFile(const std::string& path, const std::string& text) { qxtest::writeFileBytes(path, text); }

modeler::SinkWriter writing(const std::string& text) {
    return [text](modeler::OutputSink* sink, std::string*) { return modeler::writeBytes(sink, text); };
}

TEST(AtomicSave, ReplacesTheFileWholeAndLeavesNothingElse) {
    ScratchFolder folder;
    std::string path = folder.file("out.obj");
    writeFile(path, "old");
    std::string error;
    ASSERT_TRUE(modeler::writeFileAtomically(path, writing("new text"), &error)) << error;
    EXPECT_EQ(qxtest::fileText(path), "new text");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"out.obj"});
    // An empty result replaces the file too.
    ASSERT_TRUE(modeler::writeFileAtomically(path, writing(""), &error)) << error;
    EXPECT_EQ(qxtest::fileText(path), "");
}

TEST(AtomicSave, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    ScratchFolder folder;
    std::string path = folder.file("kept.json");
    writeFile(path, "precious");
    std::string error;

    // The saver gives up half-way.
    auto halfThenFail = [](modeler::OutputSink* sink, std::string* reason) {
        modeler::writeBytes(sink, "partial");
        *reason = "the object has no layers";
        return false;
    };
    EXPECT_FALSE(modeler::writeFileAtomically(path, halfThenFail, &error));
    EXPECT_NE(error.find("the object has no layers"), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;

    // A folder that is not there, and a folder in place of the file.
    EXPECT_FALSE(modeler::writeFileAtomically(folder.file("missing/x.json"), writing("x"), &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    fs::create_directories(folder.file("a_folder.json"));
    EXPECT_FALSE(modeler::writeFileAtomically(folder.file("a_folder.json"), writing("x"), &error));
    EXPECT_FALSE(modeler::writeFileAtomically("", writing("x"), &error));

    // Memory runs out half-way, alone and in a group: the exception goes on
    // to the caller, the temporary file goes.
    auto halfThenOutOfMemory = [](modeler::OutputSink* sink, std::string*) -> bool {
        modeler::writeBytes(sink, "partial");
        throw std::bad_alloc();
    };
    EXPECT_THROW(modeler::writeFileAtomically(path, halfThenOutOfMemory, &error), std::bad_alloc);
    {
        modeler::SaveGroup group({path}, {});
        EXPECT_THROW(modeler::writeFileAtomically(path, halfThenOutOfMemory, &group, &error), std::bad_alloc);
    }

    EXPECT_EQ(qxtest::fileText(path), "precious");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a_folder.json", "kept.json"}));
}

#ifndef _WIN32
TEST(AtomicSave, AFileSizeLimitFailsTheSaveInsteadOfCuttingTheFile) {
    ScratchFolder folder;
    std::string path = folder.file("big.obj");
    writeFile(path, "small original");
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 100 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string error;
    bool saved = modeler::writeFileAtomically(path, writing(std::string(1 << 20, 'v')), &error);
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(saved);
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(qxtest::fileText(path), "small original");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"big.obj"});
}

// The whole mode, the set-user-ID, set-group-ID and sticky bits among it;
// a new file's is what the umask leaves of 0666.
TEST(AtomicSave, TheSavedFileKeepsTheModeOfTheOneItReplaces) {
    for (mode_t mode : {0640, 04755, 02750, 01604, 07777}) {
        SCOPED_TRACE(mode);
        ScratchFolder folder;
        std::string path = folder.file("mode.json");
        writeFile(path, "x");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        std::string error;
        ASSERT_TRUE(modeler::writeFileAtomically(path, writing("y"), &error)) << error;
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
    for (mode_t mask : {022, 027, 077, 0}) {
        SCOPED_TRACE(mask);
        ScratchFolder folder;
        mode_t before = umask(mask);
        std::string error;
        bool saved = modeler::writeFileAtomically(folder.file("new.json"), writing("y"), &error);
        umask(before);
        ASSERT_TRUE(saved) << error;
        struct stat info {};
        ASSERT_EQ(stat(folder.file("new.json").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
    }
}
#endif

#ifdef __linux__
// What cannot be set on the new file is named, with the system's reason:
// here a file system (/proc) that keeps no extended attributes.
TEST(AtomicSave, AttributesThatCannotBeKeptAreNamed) {
    ScratchFolder folder;
    std::string path = folder.file("tagged.obj");
    writeFile(path, "x");
    if (setxattr(path.c_str(), "user.origin", "studio", 6, 0) != 0)
        GTEST_SKIP() << "the file system keeps no user. attributes: " << std::strerror(errno);
    int elsewhere = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(elsewhere, 0);
    std::string reason;
    EXPECT_FALSE(modeler::copyExtendedAttributes(path, elsewhere, &reason));
    close(elsewhere);
    EXPECT_EQ(reason, "user.origin: " + std::string(std::strerror(EOPNOTSUPP)));
}
#endif

TEST(AtomicSave, EveryFormatAndPicturesSaveThroughIt) {
    ScratchFolder folder;
    modeler::Object object = qxtest::ObjectBuilder().cube().build();
    std::string error;
    for (const char* name : {"a.json", "a.obj"}) {
        std::string path = folder.file(name);
        ASSERT_TRUE(modeler::saveObjectFile(path, object, {}, &error)) << error;
        modeler::Object back;
        EXPECT_TRUE(modeler::loadObjectFile(path, {}, &back, &error)) << error;
        EXPECT_EQ(back.polygonCount(), object.polygonCount()) << name;
        // Into a folder that is not there: the reason, and nothing made.
        EXPECT_FALSE(modeler::saveObjectFile(folder.file(std::string("none/") + name), object, {}, &error));
        EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    }
    modeler::Raster raster;
    raster.width = 2;
    raster.height = 1;
    raster.pixels = {0xFF0000u, 0x00FF00u};
    ASSERT_TRUE(modeler::writePng(raster, folder.file("p.png"), &error)) << error;
    EXPECT_EQ(qxtest::fileText(folder.file("p.png")).substr(1, 3), "PNG");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a.json", "a.obj", "p.png"}));
}

// A temporary file is removed only once no save holds its lock, which
// outlives the descriptor the file was written through.
TEST(AtomicSave, ALockedTemporaryFileStaysUntilItsLockGoes) {
    ScratchFolder folder;
    const std::string path = folder.file(".t.obj.shadeloom-1-a1B2c3");
#ifdef _WIN32
    int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
#endif
    ASSERT_GE(fd, 0);
    modeler::TemporaryLock lock;
    EXPECT_EQ(modeler::lockNewTemporary(fd, path, &lock), modeler::LockOutcome::Locked);
#ifdef _WIN32
    _close(fd);
#else
    close(fd);
#endif
    EXPECT_FALSE(modeler::removeUnlockedTemporary(path));
    EXPECT_TRUE(fs::exists(path));
    modeler::releaseTemporaryLock(&lock);
    EXPECT_TRUE(modeler::removeUnlockedTemporary(path));
    EXPECT_FALSE(fs::exists(path));
}

TEST(StreamSave, WritesTheSameBytesAsAFile) {
    ScratchFolder folder;
    modeler::Object object = qxtest::ObjectBuilder().cube().build();
    std::string error;
    for (const char* extension : {".json", ".obj"}) {
        std::string path = folder.file(std::string("file") + extension);
        ASSERT_TRUE(modeler::saveObjectFile(path, object, {}, &error)) << error;
        std::string streamed = folder.file(std::string("stream") + extension);
        std::FILE* stream = std::fopen(streamed.c_str(), "wb");
        ASSERT_TRUE(stream);
        EXPECT_TRUE(modeler::writeObjectToStream(stream, extension, object, {}, &error)) << error;
        std::fclose(stream);
        EXPECT_EQ(qxtest::fileText(streamed), qxtest::fileText(path)) << extension;
        modeler::Object back;
        std::string bytes = qxtest::fileText(path);
        EXPECT_TRUE(modeler::loadObjectFromBytes("-", bytes, extension, {}, &back, &error)) << error;
        EXPECT_EQ(back.polygonCount(), object.polygonCount());
    }
    modeler::Object untouched;
    EXPECT_FALSE(modeler::loadObjectFromBytes("-", "v 0 0 0", ".xyz", {}, &untouched, &error));
    EXPECT_FALSE(modeler::writeObjectToStream(stdout, ".xyz", object, {}, &error));
    EXPECT_NE(error.find("cannot write this kind of file"), std::string::npos) << error;
}

// The save's calls to the disk, recorded in order; the one named
// `failing` fails with `failure` instead of reaching the disk (a close still
// closes, as a close that reports an error does). `beforeRename` runs ahead
// of every rename.
struct RecordedDisk {
    std::vector<std::string> calls;
    std::string failing;
    int failure = 0;
    int renamesBeforeFailing = 0;  // the rename that fails: after this many
    std::function<void()> beforeRename;

    RecordedDisk() {
        const modeler::SaveCalls& system = modeler::systemSaveCalls();
        modeler::setSaveCalls(modeler::SaveCalls{
            [this, system](int fd) {
                calls.push_back("flush");
                return failing == "flush" ? failure : system.flush(fd);
            },
            [this, system](std::FILE* file) {
                calls.push_back("close");
                int code = system.close(file);
                return failing == "close" ? failure : code;
            },
            [this, system](const std::string& from, const std::string& to, bool* keptOld) {
                calls.push_back("rename to " + fs::path(to).filename().string());
                if (beforeRename) beforeRename();
                *keptOld = false;
                if (failing == "rename" && renamesBeforeFailing-- == 0) return failure;
                return system.rename(from, to, keptOld);
            },
            [this, system](const std::string& folder) {
                calls.push_back("flush folder");
                return system.flushFolder(folder);
            }});
    }
    ~RecordedDisk() { modeler::setSaveCalls(modeler::systemSaveCalls()); }
};

// A fault at any step fails the save with the system's reason, and leaves
// the target's bytes and no temporary file; the bytes reach the disk before
// the file is put in place.
TEST(DiskFaults, AFailedFlushCloseOrRenameKeepsTheTargetAndSaysWhy) {
    const struct {
        const char* failing;
        int failure;
    } faults[] = {{"flush", EIO}, {"close", ENOSPC}, {"rename", EACCES}};
    for (const auto& fault : faults)
        for (bool existed : {true, false}) {
            SCOPED_TRACE(std::string(fault.failing) + (existed ? ", onto a file" : ", a new file"));
            ScratchFolder folder;
            std::string path = folder.file("out.obj");
            if (existed) writeFile(path, "the bytes before");
            RecordedDisk disk;
            disk.failing = fault.failing;
            disk.failure = fault.failure;
            std::string error;
            EXPECT_FALSE(modeler::writeFileAtomically(path, writing("new bytes"), &error));
            EXPECT_NE(error.find(std::strerror(fault.failure)), std::string::npos) << error;
            EXPECT_NE(error.find(path), std::string::npos) << error;
            EXPECT_EQ(folder.names(), existed ? std::vector<std::string>{"out.obj"} : std::vector<std::string>{});
            if (existed) {
                EXPECT_EQ(qxtest::fileText(path), "the bytes before");
            }
        }

    ScratchFolder folder;
    RecordedDisk disk;
    std::string error;
    ASSERT_TRUE(modeler::writeFileAtomically(folder.file("out.obj"), writing("new bytes"), &error)) << error;
    EXPECT_EQ(disk.calls, (std::vector<std::string>{"flush", "close", "rename to out.obj", "flush folder"}));
}

#ifndef _WIN32
// The calls the seam stands for reach the system: a flush of a closed
// descriptor fails as the system says, and so does a folder's flush of a
// folder that is not there. (Windows' runtime takes a closed descriptor
// for a fault of the program's own, not for a failure to report.)
TEST(DiskFaults, TheSystemsCallsReallyFlush) {
    ScratchFolder folder;
    int fd = open(folder.file("closed.obj").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    const modeler::SaveCalls& system = modeler::systemSaveCalls();
    EXPECT_EQ(system.flush(fd), EBADF);
    EXPECT_EQ(system.flushFolder(folder.path), 0);
    EXPECT_EQ(system.flushFolder(folder.file("missing")), ENOENT);
}
#endif

// A group writes and flushes every file before it puts the first in place,
// and until its commit no target changes.
TEST(SaveGroups, EveryFileIsOnTheDiskBeforeAnyTargetChanges) {
    ScratchFolder folder;
    const std::string a = folder.file("a.json"), b = folder.file("b.png");
    writeFile(a, "old a");
    RecordedDisk disk;
    std::string error;
    {
        modeler::SaveGroup group({a, b}, {});
        ASSERT_TRUE(modeler::writeFileAtomically(a, writing("new a"), &group, &error)) << error;
        ASSERT_TRUE(modeler::writeFileAtomically(b, writing("new b"), &group, &error)) << error;
        EXPECT_EQ(qxtest::fileText(a), "old a");
        EXPECT_FALSE(fs::exists(b));
        ASSERT_TRUE(group.commit(&error)) << error;
    }
    modeler::releaseStopSignals();
    EXPECT_EQ(disk.calls, (std::vector<std::string>{"flush", "close", "flush", "close", "rename to a.json",
                                                    "rename to b.png", "flush folder"}));
    EXPECT_EQ(qxtest::fileText(a), "new a");
    EXPECT_EQ(qxtest::fileText(b), "new b");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a.json", "b.png"}));

    // A group given up before its commit leaves nothing.
    {
        modeler::SaveGroup group({a, b}, {});
        ASSERT_TRUE(modeler::writeFileAtomically(a, writing("newer a"), &group, &error)) << error;
        auto fail = [](modeler::OutputSink*, std::string* reason) {
            *reason = "the picture is empty";
            return false;
        };
        EXPECT_FALSE(modeler::writeFileAtomically(b, fail, &group, &error));
    }
    EXPECT_EQ(qxtest::fileText(a), "new a");
    EXPECT_EQ(qxtest::fileText(b), "new b");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a.json", "b.png"}));
}

// When a rename in the commit fails, the files already put in place are
// taken back, but only where the target still holds this run's file: a
// file another process saved there meanwhile stays.
TEST(SaveGroups, ARollbackTakesBackOnlyThisRunsFiles) {
    for (bool othersSaveMeanwhile : {false, true}) {
        SCOPED_TRACE(othersSaveMeanwhile ? "another run saves a.json meanwhile" : "alone");
        ScratchFolder folder;
        const std::string a = folder.file("a.json"), fresh = folder.file("fresh.json"), c = folder.file("c.json");
        writeFile(c, "old c");
#ifdef __linux__
        // Where the system can exchange two names, an existing file comes back too.
        writeFile(a, "old a");
#endif
        const bool aExisted = fs::exists(a);
        RecordedDisk disk;
        disk.failing = "rename";
        disk.failure = ENOSPC;
        disk.renamesBeforeFailing = 2;
        if (othersSaveMeanwhile)
            disk.beforeRename = [&] {
                if (disk.calls.size() != 9) return;  // just before the failing rename
                writeFile(folder.file("other"), "another run's a");
                fs::rename(folder.file("other"), a);
                writeFile(folder.file("other"), "another run's fresh");
                fs::rename(folder.file("other"), fresh);
            };
        std::string error;
        {
            modeler::SaveGroup group({a, fresh, c}, {});
            for (const std::string& path : {a, fresh, c})
                ASSERT_TRUE(modeler::writeFileAtomically(path, writing("this run"), &group, &error)) << error;
            EXPECT_FALSE(group.commit(&error));
        }
        EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
        EXPECT_NE(error.find("c.json"), std::string::npos) << error;
        EXPECT_EQ(qxtest::fileText(c), "old c");
        std::vector<std::string> names{"a.json", "c.json", "fresh.json"};
        if (othersSaveMeanwhile) {
            EXPECT_EQ(qxtest::fileText(a), "another run's a");
            EXPECT_EQ(qxtest::fileText(fresh), "another run's fresh");
        } else {
            if (aExisted) {
                EXPECT_EQ(qxtest::fileText(a), "old a");
            } else {
                names.erase(names.begin());
            }
            names.pop_back();  // fresh.json was new: it goes again
        }
        EXPECT_EQ(folder.names(), names);
    }
}

#ifndef _WIN32
// A stop signal while the files are written ends the process by it with
// every target as it was; one during the commit or after it is held, and
// the process finishes with every file in place.
TEST(SaveGroups, AStopSignalEndsTheRunOnlyBeforeTheCommit) {
    enum Moment { WhileWriting, DuringCommit, AfterCommit };
    for (Moment moment : {WhileWriting, DuringCommit, AfterCommit}) {
        SCOPED_TRACE(moment == WhileWriting   ? "while writing"
                     : moment == DuringCommit ? "during the commit"
                                              : "after it");
        ScratchFolder folder;
        const std::string a = folder.file("a.obj"), b = folder.file("b.png");
        writeFile(a, "old a");
        pid_t child = fork();
        if (child == 0) {
            RecordedDisk disk;
            if (moment == DuringCommit) disk.beforeRename = [] { kill(getpid(), SIGINT); };
            auto write = [moment](modeler::OutputSink* sink, std::string*) {
                modeler::writeBytes(sink, "new, half");
                if (moment == WhileWriting) kill(getpid(), SIGTERM);
                return modeler::writeBytes(sink, " and whole");
            };
            std::string error;
            modeler::SaveGroup group({a, b}, {});
            bool ok = modeler::writeFileAtomically(b, write, &group, &error) &&
                      modeler::writeFileAtomically(a, write, &group, &error) && group.commit(&error);
            if (moment == AfterCommit) kill(getpid(), SIGTERM);
            _exit(ok ? 0 : 3);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (moment == WhileWriting) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), SIGTERM);
            EXPECT_EQ(folder.names(), std::vector<std::string>{"a.obj"});
            EXPECT_EQ(qxtest::fileText(a), "old a");
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(folder.names(), (std::vector<std::string>{"a.obj", "b.png"}));
            EXPECT_EQ(qxtest::fileText(a), "new, half and whole");
        }
    }
}
#endif

}  // namespace

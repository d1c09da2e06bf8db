#include "modeler/atomic_file.h"

#include "modeler/save_group.h"
#include "modeler/scratch_files.h"
#include "modeler/staged_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace modeler {

namespace {

// Large blocks: the savers hand over a few bytes at a time.
constexpr size_t kBufferSize = size_t(1) << 20;
// How much a file being saved gets ahead of the disk before its pages are
// handed over.
constexpr size_t kWritebackStep = size_t(16) << 20;

// Starts writing the file's pages out without waiting for them. Only a
// hint: where the system has no such call, the final flush does it all.
void submitToDisk(OutputSink* sink) {
    sink->unsubmitted = 0;
#ifdef __linux__
    if (std::fflush(sink->file) != 0) sink->failure = errno != 0 ? errno : EIO;
    else sync_file_range(fileno(sink->file), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

std::string failed(const char* what, const std::string& path, const std::string& reason) {
    return std::string(what) + " \"" + path + "\"" + (reason.empty() ? "" : ": " + reason);
}

#ifdef _WIN32

int errnoOf(DWORD code) {
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
    }
}

void takeOver(int, const SaveTarget&) {}

FileIdentity identityOfOpen(int fd) {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &info)) {
        identity.device = info.dwVolumeSerialNumber;
        identity.inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        identity.known = true;
    }
    return identity;
}

int systemFlush(int fd) { return _commit(fd) == 0 ? 0 : errno; }

int systemRename(const std::string& from, const std::string& to, bool* keptOld) {
    *keptOld = false;
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    return errnoOf(GetLastError());
}

int openExclusive(const std::string& name) {
    return _open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
}

std::FILE* openStream(int fd) { return _fdopen(fd, "wb"); }
void closeDescriptor(int fd) { _close(fd); }

struct FileSizeSignalGuard {};

#else

// The saved file gets the mode, owner and
// group of the file it replaces (as far as the process may set them), or
// the mode a plain create would give it. The owner first: changing it
// clears the set-user-ID bits that the mode then restores.
void takeOver(int fd, const SaveTarget& target) {
    mode_t mode;
    if (target.exists) {
        // Where neither is permitted, the file stays the process's own.
        if (fchown(fd, uid_t(target.owner), gid_t(target.group)) != 0) fchown(fd, uid_t(-1), gid_t(target.group));
        mode = mode_t(target.mode);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
}

FileIdentity identityOfOpen(int fd) {
    FileIdentity identity;
    struct stat info {};
    if (fstat(fd, &info) == 0) {
        identity.device = uint64_t(info.st_dev);
        identity.inode = uint64_t(info.st_ino);
        identity.known = true;
    }
    return identity;
}

int systemFlush(int fd) { return fsync(fd) == 0 ? 0 : errno; }

// Where the system can, the two names are exchanged, so that the old file
// stays at hand until the whole commit has succeeded.
int systemRename(const std::string& from, const std::string& to, bool* keptOld) {
    *keptOld = false;
#ifdef __linux__
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        *keptOld = true;
        return 0;
    }
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int openExclusive(const std::string& name) {
    return open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
}

std::FILE* openStream(int fd) { return fdopen(fd, "wb"); }
void closeDescriptor(int fd) { close(fd); }

// Past a file-size limit (ulimit -f) the system ends the process with
// SIGXFSZ unless it is ignored; ignored, the write fails with EFBIG and the
// save can clean up and say why.
struct FileSizeSignalGuard {
    struct sigaction previous {};
    FileSizeSignalGuard() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &previous);
    }
    ~FileSizeSignalGuard() { sigaction(SIGXFSZ, &previous, nullptr); }
    FileSizeSignalGuard(const FileSizeSignalGuard&) = delete;
    FileSizeSignalGuard& operator=(const FileSizeSignalGuard&) = delete;
};

#endif

// Runs `write` into `sink` and flushes; the reason of the first failure in
// *reason.
bool writeAndFlush(OutputSink* sink, const SinkWriter& write, std::string* reason) {
    std::string written;
    bool ok = write(sink, &written);
    if (ok && sink->failure == 0 && std::fflush(sink->file) != 0) sink->failure = errno;
    if (sink->failure != 0) {
        *reason = systemReason(sink->failure);
        return false;
    }
    if (!ok) *reason = written.empty() ? "the saver failed" : written;
    return ok;
}

// A fresh file under the template's name, its last six characters made
// unique. The name is guarded before the file exists, so that a stop signal
// at any moment finds it: the name holds this process's id, so whatever file
// bears it is this process's own. O_EXCL, so that no other file is ever
// opened in its place.
int createTemporary(std::string* name, ScratchEntry* guard) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<uint64_t> counter{uint64_t(std::chrono::steady_clock::now().time_since_epoch().count())};
    size_t unique = name->size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // splitmix64 of a counter: names that differ from the last ones.
        uint64_t bits = counter.fetch_add(0x9E3779B97F4A7C15ull);
        bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ull;
        bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBull;
        bits ^= bits >> 31;
        for (size_t i = 0; i < 6; ++i, bits /= 62) (*name)[unique + i] = kLetters[bits % 62];
        guardScratchFile(guard, *name);
        int fd = openExclusive(*name);
        if (fd >= 0) return fd;
        int code = errno;
        unguardScratchFile(guard);
        errno = code;
        if (code != EEXIST) return -1;
    }
    return -1;
}

SaveCalls& calls() {
    static SaveCalls current = systemSaveCalls();
    return current;
}

// Writes the whole file under staged->temporary (its template filled in)
// and flushes it to the disk; on failure the temporary file is gone and
// *reason is the full message.
bool writeTemporary(const SaveTarget& target, const SinkWriter& write, StagedFile* staged, std::string* reason) {
    [[maybe_unused]] FileSizeSignalGuard guard;
    const std::string& path = staged->given;
    int fd = createTemporary(&staged->temporary, staged->guard);
    if (fd < 0) {
        *reason = failed("cannot open", path, systemReason(errno)) + " (for writing)";
        return false;
    }
    takeOver(fd, target);
    std::FILE* file = openStream(fd);
    if (!file) {
        int code = errno;
        closeDescriptor(fd);
        discardStagedFile(*staged);
        *reason = failed("cannot write", path, systemReason(code));
        return false;
    }
    std::setvbuf(file, nullptr, _IOFBF, kBufferSize);
    OutputSink sink{file, 0};
    sink.earlyWriteback = true;
    std::string why;
    bool ok = false;
    try {
        ok = writeAndFlush(&sink, write, &why);
    } catch (...) {
        // Out of memory while writing, say: the half-written file goes.
        saveCalls().close(file);
        discardStagedFile(*staged);
        throw;
    }
    // Nothing is put in place before its bytes are on the disk.
    if (ok)
        if (int code = saveCalls().flush(fd); code != 0) {
            ok = false;
            why = systemReason(code);
        }
    staged->written = identityOfOpen(fd);
    if (int code = saveCalls().close(file); code != 0 && ok) {
        ok = false;
        why = systemReason(code);
    }
    if (!ok) {
        discardStagedFile(*staged);
        *reason = failed("cannot write", path, why);
    }
    return ok;
}

}  // namespace

const SaveCalls& systemSaveCalls() {
    static const SaveCalls system{systemFlush, [](std::FILE* file) { return std::fclose(file) == 0 ? 0 : errno; },
                                  systemRename};
    return system;
}

void setSaveCalls(const SaveCalls& replacement) { calls() = replacement; }

const SaveCalls& saveCalls() { return calls(); }

std::string systemReason(int errorNumber) {
    const char* text = std::strerror(errorNumber);
    return text ? text : "error " + std::to_string(errorNumber);
}

bool writeBytes(OutputSink* sink, const void* data, size_t size) {
    if (sink->failure != 0) return false;
    if (size == 0) return true;
    errno = 0;
    if (std::fwrite(data, 1, size, sink->file) != size) {
        sink->failure = errno != 0 ? errno : EIO;
        return false;
    }
    if (sink->earlyWriteback && (sink->unsubmitted += size) >= kWritebackStep) submitToDisk(sink);
    return true;
}

bool writeFileAtomically(const std::string& path, const SinkWriter& write, std::string* error) {
    SaveGroup* group = currentSaveGroup();
    SaveTarget target;
    std::string reason;
    if (!resolveSaveTarget(path, group ? group->options() : SaveOptions{}, &target, &reason)) {
        if (error)
            *error = path.empty() ? "cannot write a file with an empty name" : failed("cannot write", path, reason);
        return false;
    }
    StagedFile staged;
    staged.given = path;
    staged.target = target.path;
    staged.targetExisted = target.exists;
    staged.temporary = temporaryNameTemplate(target.path);
    staged.guard = group ? group->entryFor(staged.temporary.size()) : reserveScratchEntry(staged.temporary.size());
    bool written = false;
    try {
        written = writeTemporary(target, write, &staged, &reason);
        if (written && group) group->stage(staged);
    } catch (...) {
        if (written) discardStagedFile(staged);
        releaseScratchEntry(staged.guard);
        throw;
    }
    if (!written) {
        releaseScratchEntry(staged.guard);
        if (error) *error = reason;
        return false;
    }
    if (group) return true;
    // Alone, the save holds the stop signals only while it renames.
    std::vector<StagedFile> alone{staged};
    bool heldBefore = stopSignalsHeld();
    bool held = holdStopSignals();
    bool ok = held && commitStagedFiles(alone, true, &reason);
    if (held) endCommitStep();
    else discardStagedFile(staged);
    if (!heldBefore) releaseStopSignals();
    releaseScratchEntry(staged.guard);
    if (!ok && error) *error = held ? reason : failed("cannot write", path, "stopped");
    return ok;
}

bool writeToStream(std::FILE* stream, const std::string& streamName, const SinkWriter& write, std::string* error) {
    OutputSink sink{stream, 0};
    std::string reason;
    if (writeAndFlush(&sink, write, &reason)) return true;
    if (error) *error = "cannot write to " + streamName + ": " + reason;
    return false;
}

}  // namespace modeler

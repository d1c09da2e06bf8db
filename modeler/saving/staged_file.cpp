#include "modeler/saving/staged_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "modeler/saving/atomic_file.h"
#include "modeler/saving/file_attributes.h"
#include "modeler/saving/save_calls.h"

namespace modeler {

namespace {

// Large blocks: the savers hand over a few bytes at a time.
constexpr size_t kBufferSize = size_t(1) << 20;

// A fresh file under the template's name, its last six characters made
// unique, and locked (temporary_lock.h). The name is guarded before the file
// exists, so that a stop signal at any moment finds it: the name holds this
// process's id, so whatever file bears it is this process's own. O_EXCL, so
// that no other file is ever opened in its place. A file that another
// process took between its creation and its lock is that process's to
// remove: the save takes another name.
int createTemporary(std::string* name, ScratchEntry* guard, TemporaryLock* lock) {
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
        if (fd >= 0) {
            if (lockNewTemporary(fd, *name, lock) != LockOutcome::Taken) return fd;
            closeDescriptor(fd);
            unguardScratchFile(guard);
            continue;
        }
        int code = errno;
        unguardScratchFile(guard);
        errno = code;
        if (code != EEXIST) return -1;
    }
    return -1;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

void flushFoldersOf(const std::vector<StagedFile>& files) {
    std::vector<std::string> targets;
    for (const StagedFile& file : files) targets.push_back(file.target);
    flushFolders(targets);
}

// Takes one placed file back, only where the target still holds it: a file
// another process has saved there since stays.
// Gives false when the target keeps this run's file.
bool takeBack(StagedFile& file) {
    bool ours = identityOf(file.target) == file.written;
    bool undone = true;
    if (file.keptOld) {
        // Swaps the names back: the old file returns to the target, this
        // process's file to the temporary name.
        if (ours && !exchangeNames(file.temporary, file.target)) undone = false;
        removeFile(file.temporary.c_str());
    } else if (ours) {
        if (file.targetExisted) undone = false;  // the old file is gone; the new one stays
        else removeFile(file.target.c_str());
    }
    return undone;
}

}  // namespace

bool writeStagedFile(const SaveTarget& target, const SinkWriter& write, StagedFile* staged, std::string* reason) {
    [[maybe_unused]] FileSizeSignalGuard guard;
    const std::string& path = staged->given;
    int fd = createTemporary(&staged->temporary, staged->guard, &staged->lock);
    if (fd < 0) {
        *reason = saveFailure("cannot open", path, systemReason(errno)) + " (for writing)";
        return false;
    }
    std::string lost;
    if (target.exists && !copyExtendedAttributes(target.path, fd, &lost))
        staged->warning = "\"" + path + "\" is saved without extended attributes of the file it replaced (" + lost + ")";
    takeOver(fd, target);
    std::FILE* file = openStream(fd);
    if (!file) {
        int code = errno;
        closeDescriptor(fd);
        discardStagedFile(*staged);
        *reason = saveFailure("cannot write", path, systemReason(code));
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
        *reason = saveFailure("cannot write", path, why);
    }
    return ok;
}

std::string saveFailure(const char* what, const std::string& path, const std::string& reason) {
    return std::string(what) + " \"" + path + "\"" + (reason.empty() ? "" : ": " + reason);
}

void discardStagedFile(StagedFile& file) {
    removeFile(file.temporary.c_str());
    releaseTemporaryLock(&file.lock);
    if (file.guard) unguardScratchFile(file.guard);
}

// The renames reach the disk with their folders' entries.
void flushFolders(const std::vector<std::string>& targets) {
    std::vector<std::string> folders;
    for (const std::string& target : targets) {
        std::string folder = folderOf(target);
        if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
        folders.push_back(folder);
        saveCalls().flushFolder(folder);
    }
}

bool commitStagedFiles(std::vector<StagedFile>& files, bool flushFolders, std::string* error) {
    size_t placed = 0;
    int code = 0;
    for (; placed < files.size(); ++placed) {
        StagedFile& file = files[placed];
        code = saveCalls().rename(file.temporary, file.target, &file.keptOld);
        if (code != 0) break;
        file.placed = true;
        // The file bears the target's name now: its lock has done its work,
        // and on Windows would keep another save from replacing it.
        releaseTemporaryLock(&file.lock);
    }
    if (placed == files.size()) {
        for (StagedFile& file : files) {
            if (file.keptOld) removeFile(file.temporary.c_str());  // the old file
            unguardScratchFile(file.guard);
            if (!file.warning.empty()) noteSaveWarning(file.warning);
        }
        if (flushFolders) flushFoldersOf(files);
        return true;
    }
    std::string kept;
    for (size_t index = placed; index-- > 0;) {
        if (!takeBack(files[index])) kept += (kept.empty() ? "" : ", ") + ("\"" + files[index].given + "\"");
        unguardScratchFile(files[index].guard);
    }
    for (size_t index = placed; index < files.size(); ++index) discardStagedFile(files[index]);
    flushFoldersOf(files);
    *error = "cannot write \"" + files[placed].given + "\": " + systemReason(code);
    if (!kept.empty()) *error += " (" + kept + " already held the new file and could not be put back)";
    return false;
}

}  // namespace modeler

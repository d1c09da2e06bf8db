#include "modeler/save_group.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "modeler/atomic_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace modeler {

namespace {

thread_local SaveGroup* openGroup = nullptr;

// Files only: a name that came to hold a folder is left alone.
void removeFile(const std::string& path) {
#ifdef _WIN32
    DeleteFileA(path.c_str());
#else
    unlink(path.c_str());
#endif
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

// Swaps the names back: the old file returns to the target, this process's
// file to the temporary name.
bool exchangeBack(const StagedFile& file) {
#ifdef __linux__
    return renameat2(AT_FDCWD, file.temporary.c_str(), AT_FDCWD, file.target.c_str(), RENAME_EXCHANGE) == 0;
#else
    (void)file;
    return false;
#endif
}

// Takes one placed file back, only where the target still holds it: a file
// another process has saved there since stays.
// Gives false when the target keeps this run's file.
bool takeBack(StagedFile& file) {
    bool ours = identityOf(file.target) == file.written;
    bool undone = true;
    if (file.keptOld) {
        if (ours && !exchangeBack(file)) undone = false;
        removeFile(file.temporary);
    } else if (ours) {
        if (file.targetExisted) undone = false;  // the old file is gone; the new one stays
        else removeFile(file.target);
    }
    return undone;
}

}  // namespace

FileIdentity identityOf(const std::string& path) {
    FileIdentity identity;
#ifdef _WIN32
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info)) {
        identity.device = info.dwVolumeSerialNumber;
        identity.inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        identity.known = true;
    }
    CloseHandle(handle);
#else
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        identity.device = uint64_t(info.st_dev);
        identity.inode = uint64_t(info.st_ino);
        identity.known = true;
    }
#endif
    return identity;
}

void discardStagedFile(StagedFile& file) {
    removeFile(file.temporary);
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
            if (file.keptOld) removeFile(file.temporary);  // the old file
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

SaveGroup::SaveGroup(const std::vector<std::string>& targets, const SaveOptions& options)
    : options_(options), outer_(openGroup) {
    for (const std::string& path : targets) {
        SaveTarget target;
        std::string ignored;
        // A target refused now is refused again by its save, with the reason.
        if (!resolveSaveTarget(path, options_, &target, &ignored)) continue;
        spare_.push_back(reserveScratchEntry(temporaryNameTemplate(target.path).size()));
    }
    openGroup = this;
}

SaveGroup::~SaveGroup() {
    for (StagedFile& file : staged_) {
        discardStagedFile(file);
        releaseScratchEntry(file.guard);
    }
    for (ScratchEntry* entry : spare_) releaseScratchEntry(entry);
    openGroup = outer_;
}

ScratchEntry* SaveGroup::entryFor(size_t temporaryLength) {
    for (auto entry = spare_.begin(); entry != spare_.end(); ++entry) {
        if (scratchEntryRoom(*entry) < temporaryLength) continue;
        ScratchEntry* taken = *entry;
        spare_.erase(entry);
        return taken;
    }
    return reserveScratchEntry(temporaryLength);
}

void SaveGroup::stage(StagedFile file) {
    // A second save of one target replaces the first.
    for (StagedFile& earlier : staged_)
        if (earlier.target == file.target) {
            discardStagedFile(earlier);
            releaseScratchEntry(earlier.guard);
            earlier = std::move(file);
            return;
        }
    staged_.push_back(std::move(file));
}

bool SaveGroup::commit(std::string* error) {
    if (!holdStopSignals()) {
        *error = "stopped before the outputs were put in place";
        return false;
    }
    bool ok = commitStagedFiles(staged_, !options_.callerFlushesFolders, error);
    endCommitStep();
    if (!ok) releaseStopSignals();
    for (StagedFile& file : staged_) releaseScratchEntry(file.guard);
    staged_.clear();
    return ok;
}

SaveGroup* currentSaveGroup() { return openGroup; }

}  // namespace modeler

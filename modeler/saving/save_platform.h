// What saving asks of the operating system, one file per platform:
// save_platform_posix.cpp and save_platform_windows.cpp. The rest of saving
// is the same everywhere and calls only these.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace modeler {

struct SaveOptions;
struct SaveTarget;

// Which file a name stands for, so that a rollback touches only the file
// this process wrote.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool known = false;
    bool operator==(const FileIdentity& other) const {
        return known && other.known && device == other.device && inode == other.inode;
    }
};

// The file a path names now (a link itself, not what it names); unknown
// when there is none.
FileIdentity identityOf(const std::string& path);
// The file open as `fd`.
FileIdentity identityOfOpen(int fd);

// --- Files being saved.

// A new file `name`, opened for writing only if it did not exist (O_EXCL),
// readable by its owner only until takeOver; -1 with errno set otherwise.
int openExclusive(const std::string& name);
// The saved file gets the mode, owner and group of the file it replaces (as
// far as the process may set them), or the mode a plain create would give it:
// the whole mode, set-ID and sticky bits included, set last, so that an ACL
// copied before (file_attributes.h) has the old mode's group bits as its mask.
void takeOver(int fd, const SaveTarget& target);
std::FILE* openStream(int fd);
void closeDescriptor(int fd);
// Starts writing the stream's pages out without waiting for them: 0, or the
// errno value of a failed flush of the stream's buffer. Only a hint: where
// the system has no such call it does nothing, and the final flush does it all.
int startWriteback(std::FILE* file);
// Hands the file's bytes to the disk and waits for them: 0 or an errno value.
int systemFlush(int fd);
// Puts `from` in place of `to`: 0 or an errno value. Where the system can,
// the two names are exchanged (*keptOld set), so that the old file stays at
// hand until the whole commit has succeeded.
int systemRename(const std::string& from, const std::string& to, bool* keptOld);
// Exchanges the files of two names; false where the system cannot.
bool exchangeNames(const std::string& first, const std::string& second);
// Removes a file (never a folder). Async-signal-safe, for the stop handler.
void removeFile(const char* path);
// Flushes the folder's entries to the disk, so that new names in it stay
// after a crash: 0 or an errno value; nothing (0) where the system keeps
// them with the files.
int flushFolder(const std::string& folder);

// Past a file-size limit (ulimit -f) a POSIX system ends the process with
// SIGXFSZ unless it is ignored; while a guard lives it is, so the write fails
// with EFBIG and the save can clean up and say why.
class FileSizeSignalGuard {
public:
    FileSizeSignalGuard();
    ~FileSizeSignalGuard();
    FileSizeSignalGuard(const FileSizeSignalGuard&) = delete;
    FileSizeSignalGuard& operator=(const FileSizeSignalGuard&) = delete;

private:
    struct Previous;
    std::unique_ptr<Previous> previous_;
};

// --- Targets.

// The separator the system's paths use.
char pathSeparator();
// Whether the existing file (links followed) at `path` may be replaced: a
// regular file the user may write, theirs where the system has owners, with
// no other hard links unless options.breakLinks. True with *target's
// `exists`, mode (and owner, group) filled when there is such a file, true
// and untouched when there is none; false with the reason in *reason.
bool checkExistingTarget(const std::string& path, const SaveOptions& options, SaveTarget* target,
                         std::string* reason);
// This process's id, as temporary names hold it.
long currentProcessId();
// Whether the process of that id may still run (true when it cannot be told).
bool processRuns(long id);

// --- Stop signals (Ctrl+C, SIGTERM, SIGHUP; the console's close on Windows).

// Installs the handler once: it calls `stopping` with the signal and, when
// that gives true, ends the process as the signal would; when it gives
// false the process goes on.
void installStopHandler(bool (*stopping)(int signalNumber));
// Ends the process by a stop signal that was held.
void endProcessBySignal(int signalNumber);
// Blocks the stop signals on the calling thread; with `untilRestored`, the
// thread's mask before is kept for restoreStopSignalsOnThisThread.
void blockStopSignalsOnThisThread(bool untilRestored);
void restoreStopSignalsOnThisThread();

}  // namespace modeler

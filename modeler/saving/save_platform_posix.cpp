// What saving asks of a POSIX system (Linux above all: it exchanges names
// and hands pages to the disk early where others only rename and flush).
#ifndef _WIN32

#include "modeler/saving/save_platform.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "modeler/saving/save_calls.h"
#include "modeler/saving/save_target.h"

namespace modeler {

FileIdentity identityOf(const std::string& path) {
    FileIdentity identity;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        identity.device = uint64_t(info.st_dev);
        identity.inode = uint64_t(info.st_ino);
        identity.known = true;
    }
    return identity;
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

int openExclusive(const std::string& name) {
    // O_CLOEXEC keeps the descriptor out of programs the process starts meanwhile.
    return open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
}

// The owner first: changing it clears the set-user-ID bits that the mode
// then restores.
void takeOver(int fd, const SaveTarget& target) {
    mode_t mode;
    if (target.exists) {
        // Where neither is permitted, the file stays the process's own.
        if (fchown(fd, uid_t(target.owner), gid_t(target.group)) != 0) fchown(fd, uid_t(-1), gid_t(target.group));
        mode = mode_t(target.mode);
    } else {
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // 0666 & ~022 = 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Replaces the 0600 of openExclusive; unlike open, fchmod does not apply the process's mask.
    fchmod(fd, mode);
}

std::FILE* openStream(int fd) { return fdopen(fd, "wb"); }

void closeDescriptor(int fd) { close(fd); }

int startWriteback(std::FILE* file) {
#ifdef __linux__
    // The stream's own buffer must reach the kernel first, as sync_file_range sees only the
    // kernel's pages. EIO stands in for an unset errno, because 0 would read as success.
    if (std::fflush(file) != 0) return errno != 0 ? errno : EIO;
    // Offset 0 with length 0 covers the file from its start to its end. The result is dropped:
    // this call makes nothing durable, the later fsync does.
    sync_file_range(fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
#endif
    return 0;
}

int systemFlush(int fd) { return fsync(fd) == 0 ? 0 : errno; }

int systemRename(const std::string& from, const std::string& to, bool* keptOld) {
    *keptOld = false;
#ifdef __linux__
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        *keptOld = true;
        return 0;
    }
    // ENOENT is the usual answer for a new target, since an exchange needs both names to exist;
    // the other three are how a kernel or file system without the exchange answers. These go on to
    // the plain rename, and any other error is final.
    if (errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool exchangeNames(const std::string& first, const std::string& second) {
#ifdef __linux__
    return renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0;
#else
    (void)first;
    (void)second;
    return false;
#endif
}

void removeFile(const char* path) { unlink(path); }

int flushFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0) return errno;
    // The result is taken before close, which may change errno.
    int code = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return code;
}

struct FileSizeSignalGuard::Previous {
    struct sigaction action {};
};

FileSizeSignalGuard::FileSizeSignalGuard() : previous_(std::make_unique<Previous>()) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // A signal's disposition belongs to the whole process, so nested guards must end in the
    // reverse order of their creation for the first one's saved action to come back last.
    sigaction(SIGXFSZ, &ignore, &previous_->action);
}

FileSizeSignalGuard::~FileSizeSignalGuard() { sigaction(SIGXFSZ, &previous_->action, nullptr); }

char pathSeparator() { return '/'; }

bool checkExistingTarget(const std::string& path, const SaveOptions& options, SaveTarget* target,
                         std::string* reason) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return true;
        *reason = systemReason(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        *reason = "it is a folder";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *reason = "it is not a regular file";
        return false;
    }
    if (access(path.c_str(), W_OK) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    // The new file is the process's own; only a process that may give files
    // away keeps another user's file theirs.
    if (geteuid() != 0 && info.st_uid != geteuid()) {
        *reason = "it belongs to another user, and the saved file would be yours";
        return false;
    }
    // The count includes the name being saved to: 1 is a file without other links, and 3 is
    // reported as 2 others.
    if (info.st_nlink > 1 && !options.breakLinks) {
        *reason = otherLinksReason(uint64_t(info.st_nlink));
        return false;
    }
    // Filled only after every refusal has been passed, so takeOver can rely on mode, owner and
    // group whenever exists is set.
    target->exists = true;
    // Drops the file type and keeps the permission, set-ID and sticky bits: 0100644 becomes 0644.
    target->mode = uint32_t(info.st_mode & 07777);
    target->owner = int64_t(info.st_uid);
    target->group = int64_t(info.st_gid);
    return true;
}

long currentProcessId() { return long(getpid()); }

// Signal 0 sends nothing and only checks the process. EPERM means that it exists under another
// user, so ESRCH alone counts as gone.
bool processRuns(long id) { return kill(pid_t(id), 0) == 0 || errno != ESRCH; }

namespace {

bool (*stopping)(int signalNumber) = nullptr;

void stopHandler(int signalNumber) {
    if (!stopping(signalNumber)) return;
    // The signal is blocked while its handler runs, so the raised one arrives on return and meets
    // the default action; the parent process then sees a death by that signal.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signalNumber);
    return set;
}

// One per thread, because pthread_sigmask changes only the calling thread's mask.
thread_local sigset_t maskBeforeCommit;

}  // namespace

// A signal the process was told to ignore (nohup) stays ignored. Held
// signals return to what was under way, so calls are restarted.
void installStopHandler(bool (*onStop)(int signalNumber)) {
    // Set before any handler is installed, since a signal may arrive at once and stopHandler calls
    // through this pointer without a check.
    stopping = onStop;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        sigaction(signalNumber, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = stopHandler;
        handler.sa_flags = SA_RESTART;
        sigemptyset(&handler.sa_mask);
        sigaction(signalNumber, &handler, nullptr);
    }
}

void endProcessBySignal(int signalNumber) { raise(signalNumber); }

void blockStopSignalsOnThisThread(bool untilRestored) {
    sigset_t block = stopSignals();
    pthread_sigmask(SIG_BLOCK, &block, untilRestored ? &maskBeforeCommit : nullptr);
}

// Needs an earlier blockStopSignalsOnThisThread(true) on the same thread. The whole earlier mask
// returns, so a signal that was already blocked then stays blocked.
void restoreStopSignalsOnThisThread() { pthread_sigmask(SIG_SETMASK, &maskBeforeCommit, nullptr); }

}  // namespace modeler

#endif

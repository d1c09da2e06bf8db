// Temporary-file locks on POSIX systems.
#ifndef _WIN32

#include "modeler/saving/temporary_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace modeler {

namespace {

// An open-file-description lock belongs to the open file, not to the
// process: it holds while any descriptor of that open file does, so the
// written stream can be closed, and it conflicts with another open of the
// file in this process too. Where the system has none, flock does the same.
// A writer takes the exclusive lock; a remover the shared one, which needs
// only read access to the file.
int takeLock(int fd, bool exclusive) {
#ifdef F_OFD_SETLK
    struct flock range {};
    range.l_type = exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &range) == 0) return 0;
    return errno == EACCES ? EAGAIN : errno;
#else
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
    return errno == EWOULDBLOCK ? EAGAIN : errno;
#endif
}

}  // namespace

LockOutcome lockNewTemporary(int fd, const std::string&, TemporaryLock* lock) {
    lock->handle = -1;
    int code = takeLock(fd, true);
    if (code == EAGAIN) return LockOutcome::Taken;
    if (code != 0) return LockOutcome::Unsupported;
    // A remover that took the lock first removes the name before it lets the
    // lock go: a file that has lost its name is given up.
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_nlink == 0) return LockOutcome::Taken;
    int kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) return LockOutcome::Unsupported;  // the stream's descriptor holds it until its close
    lock->handle = kept;
    return LockOutcome::Locked;
}

void releaseTemporaryLock(TemporaryLock* lock) {
    if (lock->handle >= 0) close(int(lock->handle));
    lock->handle = -1;
}

bool removeUnlockedTemporary(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat opened {}, named {};
    bool removed = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && takeLock(fd, false) == 0 &&
                   lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
                   named.st_ino == opened.st_ino && unlink(path.c_str()) == 0;
    close(fd);  // after the unlink: a writer that locks the file now finds it without a name
    return removed;
}

}  // namespace modeler

#endif

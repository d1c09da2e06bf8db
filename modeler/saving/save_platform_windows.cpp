// What saving asks of Windows: MoveFileEx with write-through in place of an
// exchange of names, _commit for fsync, and the console's control handler in
// place of signals. Folders need no flush, and files no owner.
#ifdef _WIN32

#include "modeler/saving/save_platform.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include "modeler/saving/save_calls.h"
#include "modeler/saving/save_target.h"
#include "modeler/saving/scratch_files.h"

namespace modeler {

namespace {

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

FileIdentity identityOfHandle(HANDLE handle) {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info)) {
        identity.device = info.dwVolumeSerialNumber;
        identity.inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        identity.known = true;
    }
    return identity;
}

// The number of names of a file; 1 where it cannot be told.
uint64_t linkCount(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 1;
    BY_HANDLE_FILE_INFORMATION info;
    uint64_t links = GetFileInformationByHandle(handle, &info) ? info.nNumberOfLinks : 1;
    CloseHandle(handle);
    return links;
}

}  // namespace

FileIdentity identityOf(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FileIdentity{};
    FileIdentity identity = identityOfHandle(handle);
    CloseHandle(handle);
    return identity;
}

FileIdentity identityOfOpen(int fd) { return identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd))); }

int openExclusive(const std::string& name) {
    return _open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
}

void takeOver(int, const SaveTarget&) {}

std::FILE* openStream(int fd) { return _fdopen(fd, "wb"); }

void closeDescriptor(int fd) { _close(fd); }

int startWriteback(std::FILE*) { return 0; }

int systemFlush(int fd) { return _commit(fd) == 0 ? 0 : errno; }

int systemRename(const std::string& from, const std::string& to, bool* keptOld) {
    *keptOld = false;
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    return errnoOf(GetLastError());
}

bool exchangeNames(const std::string&, const std::string&) { return false; }

void removeFile(const char* path) { DeleteFileA(path); }

int flushFolder(const std::string&) { return 0; }

struct FileSizeSignalGuard::Previous {};

FileSizeSignalGuard::FileSizeSignalGuard() = default;
FileSizeSignalGuard::~FileSizeSignalGuard() = default;

char pathSeparator() { return '\\'; }

bool checkExistingTarget(const std::string& path, const SaveOptions& options, SaveTarget* target,
                         std::string* reason) {
    struct _stat64 info {};
    if (_stat64(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return true;
        *reason = systemReason(errno);
        return false;
    }
    if (info.st_mode & _S_IFDIR) {
        *reason = "it is a folder";
        return false;
    }
    if (!(info.st_mode & _S_IFREG)) {
        *reason = "it is not a regular file";
        return false;
    }
    if (_access(path.c_str(), 2) != 0) {
        *reason = systemReason(errno);
        return false;
    }
    if (uint64_t links = linkCount(path); links > 1 && !options.breakLinks) {
        *reason = otherLinksReason(links);
        return false;
    }
    target->exists = true;
    target->mode = uint32_t(info.st_mode);
    return true;
}

long currentProcessId() { return long(_getpid()); }

bool processRuns(long id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(id));
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    bool runs = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

namespace {

constexpr int kConsoleStop = 1;

bool (*stopping)(int signalNumber) = nullptr;

// Runs on a thread of its own while the save goes on; a temporary file still
// open for writing cannot be deleted there, so only files already closed are
// certain to go.
BOOL WINAPI stopHandler(DWORD) {
    if (!stopping(kConsoleStop)) return TRUE;  // handled: the process goes on
    return FALSE;  // the default handler then ends the process
}

}  // namespace

void installStopHandler(bool (*onStop)(int signalNumber)) {
    stopping = onStop;
    SetConsoleCtrlHandler(stopHandler, TRUE);
}

void endProcessBySignal(int) {
    cleanUpScratchFiles();
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// The console's handler runs on a thread of its own: no mask to set.
void blockStopSignalsOnThisThread(bool) {}
void restoreStopSignalsOnThisThread() {}

}  // namespace modeler

#endif

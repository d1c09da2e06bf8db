// Temporary-file locks on Windows: a byte-range lock far past any data,
// taken through a handle of its own that lets the file be renamed and
// deleted, so that the writer's reads and writes never meet it.
#ifdef _WIN32

#include "modeler/saving/temporary_lock.h"

#include <io.h>
#include <windows.h>

namespace modeler {

namespace {

bool lockFar(HANDLE handle) {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFFu;
    at.OffsetHigh = 0x7FFFFFFFu;
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

}  // namespace

// While the writer's own descriptor is open, its handle shares no delete
// access: no remover can open the file to delete it before the lock is
// taken, and none can delete it while the lock is held.
LockOutcome lockNewTemporary(int, const std::string& path, TemporaryLock* lock) {
    lock->handle = -1;
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LockOutcome::Unsupported;
    if (!lockFar(handle)) {
        DWORD code = GetLastError();
        CloseHandle(handle);
        return code == ERROR_LOCK_VIOLATION ? LockOutcome::Taken : LockOutcome::Unsupported;
    }
    lock->handle = reinterpret_cast<intptr_t>(handle);
    return LockOutcome::Locked;
}

void releaseTemporaryLock(TemporaryLock* lock) {
    if (lock->handle != -1) CloseHandle(reinterpret_cast<HANDLE>(lock->handle));
    lock->handle = -1;
}

bool removeUnlockedTemporary(const std::string& path) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    FILE_DISPOSITION_INFO gone{TRUE};
    bool removed = GetFileInformationByHandle(handle, &info) &&
                   !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                   lockFar(handle) && SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone);
    CloseHandle(handle);
    return removed;
}

}  // namespace modeler

#endif

// The lock a save holds on its temporary file for as long as the file bears
// its temporary name, which is what tells a live save's file from one a
// killed process left behind. A process ID cannot tell them apart: a save
// in another PID namespace (a container sharing the folder) or on another
// machine (a network folder) has an ID this process cannot look up, or one
// that names some other process here. The system drops a lock when its
// holder dies, however it dies, and the locks used reach the file server of
// a network folder: open-file-description locks on Linux, flock elsewhere
// on POSIX systems, LockFileEx on Windows.
#pragma once

#include <cstdint>
#include <string>

namespace modeler {

struct TemporaryLock {
    intptr_t handle = -1;  // the descriptor (or HANDLE) that holds the lock, -1 for none
};

enum class LockOutcome {
    Locked,       // the file is this process's and locked until released
    Taken,        // another process holds the file: it is removing it, and the save takes another name
    Unsupported,  // the file system keeps no locks: the save goes on without one
};

// Locks the temporary file just created as `fd` (still open for writing) at
// `path`. Taken also when the file has lost its name meanwhile.
LockOutcome lockNewTemporary(int fd, const std::string& path, TemporaryLock* lock);

// Lets the lock go; nothing when there is none. The file's name must be
// gone (or be the target's) by then.
void releaseTemporaryLock(TemporaryLock* lock);

// Removes the temporary file `path` when it is a regular file whose lock
// this process can take, which proves that no save holds it; true when it
// was removed. A file that cannot be opened or locked stays.
bool removeUnlockedTemporary(const std::string& path);

}  // namespace modeler
